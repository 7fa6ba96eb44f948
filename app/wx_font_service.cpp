// The wx font service: face names of the program's Windows fonts mapped to the families of this
// system, the symbol font Wingdings drawn with Unicode shapes, and metrics measured once per font
// on the UI thread.
#include "app/wx_font_service.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <wx/dcscreen.h>
#include <wx/fontenum.h>

#include "app/cairo_canvas.h"
#include "platform/codepage.h"
#include "platform/wx/font_pixel_height.h"
#include "platform/wx/wx_text.h"

namespace platform {

namespace {

// Bounds on the em size that any description can ask for, so that a style sheet with a giant
// font cannot make the toolkit render gigantic glyphs.
constexpr int kMinEm = 1;
constexpr int kMaxEm = 1000;
// What a default height (0) stands for.
constexpr int kDefaultEm = 13;

// Wingdings codes 0x20-0xFF as the Unicode shapes they show. Where the exact shape lies beyond
// what common fonts hold, a close shape of the basic plane stands in, so that a bullet is never
// shown as a letter.
constexpr std::array<std::uint32_t, 224> kWingdings = {
    0x0020,  0x1F589, 0x2702,  0x2701,  0x1F453, 0x1F56D, 0x1F56E, 0x1F56F,  // 20
    0x1F57F, 0x2706,  0x1F582, 0x1F583, 0x1F4EA, 0x1F4EB, 0x1F4EC, 0x1F4ED,  // 28
    0x1F4C1, 0x1F4C2, 0x1F4C4, 0x1F5CF, 0x1F5D0, 0x1F5C4, 0x231B,  0x1F5AE,  // 30
    0x1F5B0, 0x1F5B2, 0x1F5B3, 0x1F5B4, 0x1F5AB, 0x1F5AC, 0x2707,  0x270D,   // 38
    0x1F58E, 0x270C,  0x1F44C, 0x1F44D, 0x1F44E, 0x261C,  0x261E,  0x261D,   // 40
    0x261F,  0x1F590, 0x263A,  0x1F610, 0x2639,  0x1F4A3, 0x2620,  0x1F3F3,  // 48
    0x1F3F1, 0x2708,  0x263C,  0x1F4A7, 0x2744,  0x1F546, 0x271E,  0x1F548,  // 50
    0x2720,  0x2721,  0x262A,  0x262F,  0x0950,  0x2638,  0x2648,  0x2649,   // 58
    0x264A,  0x264B,  0x264C,  0x264D,  0x264E,  0x264F,  0x2650,  0x2651,   // 60
    0x2652,  0x2653,  0x1F670, 0x1F675, 0x25CF,  0x274D,  0x25A0,  0x25A1,   // 68
    0x25FB,  0x2751,  0x2752,  0x2B27,  0x29EB,  0x25C6,  0x2756,  0x2B25,   // 70
    0x2327,  0x2353,  0x2318,  0x2740,  0x273F,  0x275D,  0x275E,  0x25AF,   // 78
    0x24EA,  0x2460,  0x2461,  0x2462,  0x2463,  0x2464,  0x2465,  0x2466,   // 80
    0x2467,  0x2468,  0x2469,  0x24FF,  0x2776,  0x2777,  0x2778,  0x2779,   // 88
    0x277A,  0x277B,  0x277C,  0x277D,  0x277E,  0x277F,  0x1F662, 0x1F660,  // 90
    0x1F661, 0x1F663, 0x1F65E, 0x1F65C, 0x1F65D, 0x1F65F, 0x00B7,  0x2022,   // 98
    0x25AA,  0x25CB,  0x25EF,  0x2B55,  0x25C9,  0x25CE,  0x274D,  0x25AA,   // A0
    0x25FB,  0x25B4,  0x2726,  0x2605,  0x2736,  0x2734,  0x2739,  0x2735,   // A8
    0x2BD0,  0x2316,  0x27E1,  0x2311,  0x2BD1,  0x272A,  0x2730,  0x1F550,  // B0
    0x1F551, 0x1F552, 0x1F553, 0x1F554, 0x1F555, 0x1F556, 0x1F557, 0x1F558,  // B8
    0x1F559, 0x1F55A, 0x1F55B, 0x2BB0,  0x2BB1,  0x2BB2,  0x2BB3,  0x2BB4,   // C0
    0x2BB5,  0x2BB6,  0x2BB7,  0x1F66A, 0x1F66B, 0x1F655, 0x1F654, 0x1F657,  // C8
    0x1F656, 0x1F650, 0x1F651, 0x1F652, 0x1F653, 0x232B,  0x2326,  0x2B98,   // D0
    0x27A4,  0x2B99,  0x2B9B,  0x2B88,  0x2B8A,  0x2B89,  0x2B8B,  0x1F868,  // D8
    0x1F86A, 0x1F869, 0x1F86B, 0x1F86C, 0x1F86D, 0x1F86F, 0x1F86E, 0x1F878,  // E0
    0x1F87A, 0x1F879, 0x1F87B, 0x1F87C, 0x1F87D, 0x1F87F, 0x1F87E, 0x21E6,   // E8
    0x21E8,  0x21E7,  0x21E9,  0x2B04,  0x21F3,  0x2B00,  0x2B01,  0x2B03,   // F0
    0x2B02,  0x1F8AC, 0x1F8AD, 0x2717,  0x2714,  0x2612,  0x2611,  0x229E,   // F8
};

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The first face of the list that this system has; empty when none.
wxString FirstInstalled(std::initializer_list<const char*> faces) {
    for (const char* f : faces)
        if (wxFontEnumerator::IsValidFacename(f)) return f;
    return wxString();
}

struct FaceChoice {
    wxFontFamily family = wxFONTFAMILY_SWISS;
    wxString face;
};

// The Windows faces the program names map to families; the metric-compatible faces are taken
// when installed, so that pages keep the widths they were written for.
FaceChoice ChooseFace(const FontDesc& desc) {
    static std::mutex s_mutex;
    static std::map<std::pair<std::string, int>, FaceChoice> s_cache;
    const std::string name = Lower(desc.faceName);
    const auto key = std::make_pair(name, int{desc.pitchAndFamily});
    std::lock_guard<std::mutex> lock(s_mutex);
    auto it = s_cache.find(key);
    if (it != s_cache.end()) return it->second;

    FaceChoice c;
    if (name == "arial" || name == "helv" || name == "ms sans serif" || name == "helvetica") {
        c.family = wxFONTFAMILY_SWISS;
        c.face = FirstInstalled({"Liberation Sans", "Arimo", "DejaVu Sans"});
    } else if (name == "times new roman" || name == "times" || name == "tms rmn") {
        c.family = wxFONTFAMILY_ROMAN;
        c.face = FirstInstalled({"Liberation Serif", "Tinos", "DejaVu Serif"});
    } else if (name == "courier new" || name == "courier") {
        c.family = wxFONTFAMILY_TELETYPE;
        c.face = FirstInstalled({"Liberation Mono", "Cousine", "DejaVu Sans Mono"});
    } else if (name == "wingdings") {
        // The shapes come from the Unicode text; a face with wide symbol coverage draws them.
        c.family = wxFONTFAMILY_SWISS;
        c.face = FirstInstalled({"DejaVu Sans", "Noto Sans Symbols2", "Symbola"});
    } else {
        if (!desc.faceName.empty() && wxFontEnumerator::IsValidFacename(ToWx(desc.faceName)))
            c.face = ToWx(desc.faceName);
        switch (desc.pitchAndFamily & 0xF0) {
            case kFamilyRoman:
                c.family = wxFONTFAMILY_ROMAN;
                break;
            case kFamilyModern:
                c.family = wxFONTFAMILY_TELETYPE;
                break;
            case kFamilyScript:
                c.family = wxFONTFAMILY_SCRIPT;
                break;
            case kFamilyDecorative:
                c.family = wxFONTFAMILY_DECORATIVE;
                break;
            default:
                c.family = (desc.pitchAndFamily & 3) == kFixedPitch ? wxFONTFAMILY_TELETYPE
                                                                    : wxFONTFAMILY_SWISS;
        }
    }
    s_cache.emplace(key, c);
    return c;
}

int EmFor(int height) {
    long em = height == 0 ? kDefaultEm : std::labs(static_cast<long>(height));
    return static_cast<int>(std::clamp<long>(em, kMinEm, kMaxEm));
}

// The resolution at which the toolkit turns points into pixels.
double ScreenPpi() {
    static const double ppi = [] {
        int y = wxScreenDC().GetPPI().y;
        return y > 0 ? double(y) : 96.0;
    }();
    return ppi;
}

// A negative height is the em in pixels, which the toolkit takes as a (fractional) point size; a
// positive one is the cell height, which is what wx's pixel size means.
wxFont FontForHeight(const FontDesc& desc) {
    FaceChoice c = ChooseFace(desc);
    const int em = EmFor(desc.height);
    wxFontInfo info = desc.height > 0 ? wxFontInfo() : wxFontInfo(double(em) * 72.0 / ScreenPpi());
    info.Family(c.family);
    if (!c.face.empty()) info.FaceName(c.face);
    info.Italic(desc.italic != 0)
        .Underlined(desc.underline != 0)
        .Strikethrough(desc.strikeOut != 0);
    int weight = desc.weight <= 0 ? 400 : std::clamp(desc.weight, 1, 1000);
    info.Weight(weight);
    wxFont font(info);
    if (desc.height > 0) FitPixelHeight(font, em);
    return font;
}

// Metrics without a toolkit, for a worker whose request could not be served: proportions of a
// common sans-serif face.
FontMetrics Estimate(const FontDesc& desc) {
    FontMetrics m;
    int em = EmFor(desc.height);
    m.height = em + (em + 4) / 6;
    m.ascent = m.height * 4 / 5;
    m.descent = m.height - m.ascent;
    m.internalLeading = m.height - em;
    m.aveCharWidth = std::max(1, em / 2);
    m.maxCharWidth = m.aveCharWidth;
    m.widths.fill(m.aveCharWidth);
    return m;
}

bool IsControlCode(unsigned c) {
    return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

}  // namespace

class WxFontService::Target : public MessageTarget {
public:
    explicit Target(WxFontService* owner) : m_owner(owner) {}
    LResult OnMessage(const Message& msg) override;

private:
    WxFontService* m_owner;
};

struct WxFontService::Request {
    const FontDesc* desc = nullptr;
    std::shared_ptr<const FontMetrics> result;
};

// Characters to measure late, each with the width it has alone.
struct WxFontService::CharRequest {
    const FontDesc* desc = nullptr;
    const unsigned char* codes = nullptr;
    int count = 0;
    int* widths = nullptr;
};

// What a late table needs of its service; the service clears it when it goes, on the UI thread.
struct WxFontService::Link {
    std::mutex mutex;
    WxFontService* service = nullptr;
};

// The widths from the record's lateFrom up, each measured on the UI thread the first time any
// thread asks for it. A width is the same whoever measures it, so two threads that measure
// the same character at once store the same value.
class WxFontService::LateWidths : public ILateWidths {
public:
    LateWidths(const FontDesc& desc, std::shared_ptr<Link> link, int fallback, unsigned from)
        : m_desc(desc), m_link(std::move(link)), m_fallback(fallback), m_from(from) {
        for (auto& w : m_widths) w.store(-1, std::memory_order_relaxed);
    }
    // For the codes that are not measured (control codes).
    void Preset(unsigned char code, int width) {
        m_widths[code].store(width, std::memory_order_relaxed);
    }

    int Width(unsigned char code) const override {
        std::atomic<int>& slot = m_widths[code];
        int w = slot.load(std::memory_order_acquire);
        if (w >= 0) return w;
        if (!Measure(&code, 1, &w)) w = -1;
        // A service that is gone (or a program that is quitting) leaves a plausible width,
        // which is not kept.
        if (w < 0) return m_fallback;
        slot.store(w, std::memory_order_release);
        return w;
    }

    void Prepare(std::string_view text) const override {
        std::array<bool, 256> seen{};
        std::array<unsigned char, 256> codes{};
        int count = 0;
        for (char ch : text) {
            const auto code = static_cast<unsigned char>(ch);
            if (code < m_from || seen[code]) continue;
            seen[code] = true;
            if (m_widths[code].load(std::memory_order_acquire) < 0) codes[count++] = code;
        }
        // One alone is left to Width.
        if (count < 2) return;
        std::array<int, 256> widths{};
        if (!Measure(codes.data(), count, widths.data())) return;
        for (int i = 0; i < count; ++i)
            if (widths[i] >= 0) m_widths[codes[i]].store(widths[i], std::memory_order_release);
    }

private:
    // False when the service is gone.
    bool Measure(const unsigned char* codes, int count, int* widths) const {
        std::unique_lock<std::mutex> lock(m_link->mutex);
        WxFontService* service = m_link->service;
        if (!service) return false;
        MessageBus& bus = MessageBus::Instance();
        // The UI thread is the one that would clear the link, so the service stays meanwhile.
        if (bus.IsUiThread()) {
            service->MeasureLateOnUi(m_desc, codes, count, widths);
            return true;
        }
        const TargetHandle target = service->m_target->Handle();
        const MsgId id = service->m_msgMeasure;
        // Never held across the Send: the UI thread may be taking the service down and waiting
        // for the lock; a Send to a target that is gone returns 0.
        lock.unlock();
        CharRequest req;
        req.desc = &m_desc;
        req.codes = codes;
        req.count = count;
        req.widths = widths;
        return bus.Send(target, id, 1, reinterpret_cast<LParam>(&req)) != 0;
    }

    const FontDesc m_desc;
    const std::shared_ptr<Link> m_link;
    const int m_fallback;
    // The record's lateFrom.
    const unsigned m_from;
    // By code; the codes below the record's lateFrom are never asked for here.
    mutable std::array<std::atomic<int>, 256> m_widths;
};

LResult WxFontService::Target::OnMessage(const Message& msg) {
    if (msg.id != m_owner->m_msgMeasure || msg.lParam == 0) return 0;
    // The worker blocks in Send until this returns, so its request lives until then.
    if (msg.wParam == 1) {
        auto* req = reinterpret_cast<CharRequest*>(msg.lParam);
        m_owner->MeasureLateOnUi(*req->desc, req->codes, req->count, req->widths);
        return 1;
    }
    auto* req = reinterpret_cast<Request*>(msg.lParam);
    req->result = m_owner->MeasureOnUi(*req->desc);
    return 1;
}

WxFontService::WxFontService(int dpiX, int dpiY, bool lateWidths)
    : m_dpiX(dpiX), m_dpiY(dpiY), m_lateWidths(lateWidths), m_link(std::make_shared<Link>()) {
    if (m_dpiX <= 0 || m_dpiY <= 0) {
        wxSize ppi = wxScreenDC().GetPPI();
        m_dpiX = ppi.x > 0 ? ppi.x : 96;
        m_dpiY = ppi.y > 0 ? ppi.y : 96;
    }
    m_msgMeasure = RegisterMessage("QornetFontServiceMeasure");
    m_target = std::make_unique<Target>(this);
    m_link->service = this;
}

WxFontService::~WxFontService() {
    // The target goes first, so that no Send can reach a service being torn down; the late
    // tables measure nothing more.
    m_target.reset();
    {
        std::lock_guard<std::mutex> lock(m_link->mutex);
        m_link->service = nullptr;
    }
    m_dc.reset();
    m_bitmap.reset();
}

bool WxFontService::IsSymbolFont(const FontDesc& desc) {
    return Lower(desc.faceName) == "wingdings";
}

wchar_t WxFontService::SymbolChar(unsigned char code) {
    if (code < 0x20) return L' ';
    return static_cast<wchar_t>(kWingdings[code - 0x20]);
}

wxString WxFontService::DisplayText(const FontDesc& desc, std::string_view text) {
    if (!IsSymbolFont(desc)) return ToWx(std::string(text));
    wxString out;
    for (char ch : text) out += SymbolChar(static_cast<unsigned char>(ch));
    return out;
}

wxFont WxFontService::MakeFont(const FontDesc& desc) {
    return FontForHeight(desc);
}

const wxFont& WxFontService::GetWxFont(const FontDesc& desc) {
    auto it = m_fonts.find(desc);
    if (it == m_fonts.end()) it = m_fonts.emplace(desc, MakeFont(desc)).first;
    return it->second;
}

wxMemoryDC& WxFontService::MeasuringDc() {
    if (!m_dc) {
        m_bitmap = std::make_unique<wxBitmap>(8, 8);
        m_dc = std::make_unique<wxMemoryDC>(*m_bitmap);
        ShapeAsOnScreen(*m_dc);
    }
    return *m_dc;
}

void WxFontService::MeasureChars(const FontDesc& desc, const unsigned char* codes, int count,
                                 int* widths) {
    wxMemoryDC& dc = MeasuringDc();
    dc.SetFont(GetWxFont(desc));
    const double stretch = double(m_dpiX) / double(m_dpiY);
    std::array<int, 256> measured{};
    CairoCanvas canvas(dc);
    if (canvas.IsOk()) {
        // In one text, each with the width it would have alone.
        const wxString text = DisplayText(
            desc, std::string_view(reinterpret_cast<const char*>(codes), size_t(count)));
        const wxScopedCharBuffer utf8 = text.utf8_str();
        canvas.CharWidths(dc.GetFont(), std::string_view(utf8.data(), utf8.length()),
                          measured.data(), count);
    } else {
        for (int i = 0; i < count; ++i) {
            const char byte = static_cast<char>(codes[i]);
            wxCoord cw = 0, ch = 0;
            dc.GetTextExtent(DisplayText(desc, std::string_view(&byte, 1)), &cw, &ch);
            measured[i] = cw;
        }
    }
    for (int i = 0; i < count; ++i) widths[i] = static_cast<int>(std::lround(measured[i] * stretch));
}

void WxFontService::MeasureLateOnUi(const FontDesc& desc, const unsigned char* codes, int count,
                                    int* widths) {
    MeasureChars(desc, codes, count, widths);
    m_lateMeasured.fetch_add(count, std::memory_order_relaxed);
    m_lateRounds.fetch_add(1, std::memory_order_relaxed);
}

FontMetrics WxFontService::Measure(const FontDesc& desc) {
    wxMemoryDC& dc = MeasuringDc();
    dc.SetFont(GetWxFont(desc));
    FontMetrics m;
    wxCoord w = 0, h = 0, descent = 0, leading = 0;
    dc.GetTextExtent("Xg", &w, &h, &descent, &leading);
    m.height = h;
    m.descent = descent;
    m.ascent = h - descent;
    m.externalLeading = leading;
    int em = EmFor(desc.height);
    m.internalLeading = desc.height < 0 && h > em ? h - em : 0;

    const bool symbol = IsSymbolFont(desc);
    // A symbol font's pictures lie mostly outside the face that draws them, and each costs the
    // toolkit a search for a face that has it; a page uses a bullet or two of them.
    const unsigned measuredUpTo =
        !m_lateWidths ? 256 : symbol ? FontMetrics::kSymbolLateFrom : FontMetrics::kLateFrom;
    auto isControl = [symbol](unsigned c) { return IsControlCode(c) && !(symbol && c >= 0x20); };
    // Every character that has a width of its own is measured in one text (the space among
    // them); control codes are as wide as a space.
    std::array<unsigned char, 256> codes{};
    int count = 0;
    for (unsigned c = 0; c < measuredUpTo; ++c)
        if (!isControl(c)) codes[count++] = static_cast<unsigned char>(c);
    std::array<int, 256> measured{};
    MeasureChars(desc, codes.data(), count, measured.data());
    for (int i = 0; i < count; ++i) m.widths[codes[i]] = measured[i];
    const int spaceWidth = m.widths[' '];
    for (unsigned c = 0; c < measuredUpTo; ++c)
        if (isControl(c)) m.widths[c] = spaceWidth;
    if (measuredUpTo > 'z') {
        // The average as Windows computes it for text fonts: the mean width of the Latin
        // letters.
        long sum = 0;
        for (char c = 'a'; c <= 'z'; ++c) sum += m.widths[static_cast<unsigned char>(c)];
        for (char c = 'A'; c <= 'Z'; ++c) sum += m.widths[static_cast<unsigned char>(c)];
        m.aveCharWidth = static_cast<int>((sum + 26) / 52);
    } else {
        // A symbol font's pictures, not yet measured, are about an em wide.
        m.aveCharWidth = em;
    }
    if (m.aveCharWidth < 1) m.aveCharWidth = 1;
    m.maxCharWidth = *std::max_element(m.widths.begin(), m.widths.begin() + measuredUpTo);
    if (m_lateWidths) {
        m.lateFrom = measuredUpTo;
        auto late = std::make_shared<LateWidths>(desc, m_link, m.aveCharWidth, measuredUpTo);
        for (unsigned c = measuredUpTo; c < 256; ++c)
            if (isControl(c)) late->Preset(static_cast<unsigned char>(c), spaceWidth);
        m.late = std::move(late);
    }
    return m;
}

std::shared_ptr<const FontMetrics> WxFontService::MeasureOnUi(const FontDesc& desc) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_metrics.find(desc);
        if (it != m_metrics.end()) return it->second;
    }
    std::shared_ptr<const FontMetrics> rec;
    if (desc.underline != 0 || desc.strikeOut != 0) {
        // A line under or through the text changes none of its sizes: a link's font shares the
        // measures of the plain font beside it, which a page nearly always has measured already.
        FontDesc plain = desc;
        plain.underline = 0;
        plain.strikeOut = 0;
        rec = MeasureOnUi(plain);
    } else {
        rec = std::make_shared<const FontMetrics>(Measure(desc));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the UI thread inserts, so nothing can have come in meanwhile.
    return m_metrics.emplace(desc, rec).first->second;
}

std::shared_ptr<const FontMetrics> WxFontService::GetMetrics(const FontDesc& desc) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_metrics.find(desc);
        if (it != m_metrics.end()) return it->second;
    }
    MessageBus& bus = MessageBus::Instance();
    if (bus.IsUiThread()) return MeasureOnUi(desc);
    Request req;
    req.desc = &desc;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_remoteRequests;
    }
    if (bus.Send(m_target->Handle(), m_msgMeasure, 0, reinterpret_cast<LParam>(&req)) && req.result)
        return req.result;
    // The application is quitting (or the service is going): the worker still gets plausible
    // metrics, which are not kept.
    return std::make_shared<const FontMetrics>(Estimate(desc));
}

int WxFontService::RemoteRequests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_remoteRequests;
}

int WxFontService::LateMeasured() const {
    return m_lateMeasured.load(std::memory_order_relaxed);
}

int WxFontService::LateRounds() const {
    return m_lateRounds.load(std::memory_order_relaxed);
}

}  // namespace platform

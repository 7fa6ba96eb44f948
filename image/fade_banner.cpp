// The fade banner's bitmap checks, palettes and steps. The bitmap comes from the program's own
// resources, but it is checked as if it came from anywhere: every size is validated before a
// byte is read, and a pixel outside the palette is drawn with entry 0.
#include "image/fade_banner.h"

#include <algorithm>

#include "image/bmp_writer.h"
#include "image/dib_types.h"
#include "image/szdd_expander.h"

namespace {

// Expands a compressed bitmap, checks it and fades it by changing palette entries while its pixels
// stay as they are. OnTimer drives the sequence: the first tick loads the picture and works out
// the increments, later ticks move m_current one step at a time, and RenderRgb looks every pixel
// up in m_current. A positive m_width is the sign of a usable picture; it is cleared before the
// checks and set only after all of them pass. m_n, m_source and m_target must be filled before the
// palette or the increments are made.
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kFileHeaderSize = 14;

// Callers have checked that the bytes are there.
std::uint32_t U32(std::string_view d, std::size_t at) {
    return DibGetU32(reinterpret_cast<const std::uint8_t*>(d.data()) + at);
}

std::uint16_t U16(std::string_view d, std::size_t at) {
    return DibGetU16(reinterpret_cast<const std::uint8_t*>(d.data()) + at);
}

// Fewer than 4 bytes give 0, which can't match the expected header size, so such data are refused.
std::size_t HeaderSize(std::string_view packed) {
    return packed.size() < 4 ? 0 : U32(packed, 0);
}

const std::uint8_t* Bytes(std::string_view packed) {
    return reinterpret_cast<const std::uint8_t*>(packed.data());
}

}  // namespace

void SizeFadeWindow(int bitmapWidth, int bitmapHeight, const FadeMetrics& m, int* width,
                    int* height) {
    int w = bitmapWidth + 2 * m.frameX + m.vscrollX - 1;
    w = std::max(w, 200);
    // The screen limit comes after the minimum of 200, so a narrower screen wins. A screen measure
    // of 0 sets no limit.
    if (m.screenX > 0) w = std::min(w, m.screenX);
    int h = bitmapHeight + 2 * m.frameY + m.menuY + m.captionY;
    if (m.screenY > 0) h = std::min(h, m.screenY);
    *width = w;
    *height = h;
}

std::optional<std::string> CFadeBanner::ExpandFadeResource(std::string_view resource) {
    std::optional<std::string> file = ExpandSzdd(resource, kFadeMaxBitmapBytes);
    // The size is tested first, so the erase below always has a whole file header to remove.
    if (!file || file->size() < kFileHeaderSize || file->compare(0, 2, "BM") != 0)
        return std::nullopt;
    file->erase(0, kFileHeaderSize);
    return file;
}

bool CFadeBanner::PrepareFadeDib(std::string packed) {
    // Cleared before any check, so each early return leaves no picture, even if one was loaded
    // before.
    m_width = m_height = 0;
    m_packed.clear();
    // Only the 40-byte header of an uncompressed 8-bit bitmap is shown.
    if (packed.size() < kInfoHeaderSize || HeaderSize(packed) != kInfoHeaderSize) return false;
    if (U16(packed, 14) != 8 || U32(packed, 16) != 0) return false;
    const auto width = static_cast<std::int32_t>(U32(packed, 4));
    const auto height = static_cast<std::int32_t>(U32(packed, 8));
    // A negative height means rows stored top-down. The bounds also keep the negation and the size
    // products below from overflowing.
    if (width <= 0 || width > kFadeMaxSide || height == 0 || height < -kFadeMaxSide ||
        height > kFadeMaxSide)
        return false;
    // The count is checked before the table's size is worked out from it.
    const int colors = GetDibColorCount(Bytes(packed), packed.size());
    if (colors < 0 || colors > 256) return false;
    const std::size_t table =
        static_cast<std::size_t>(GetDibPaletteBytes(Bytes(packed), packed.size()));
    // The 256 two-byte indices written below take 512 bytes in place of the table, so a smaller
    // one would let them run into the pixels. This also covers the up to 32 four-byte colours read
    // first.
    if (table < 512) return false;
    const std::size_t bits = kInfoHeaderSize + table;
    // Rows are padded to a multiple of 4 bytes: width 10 gives 12.
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    const std::size_t rows = static_cast<std::size_t>(height < 0 ? -height : height);
    // Testing bits first keeps the unsigned subtraction from wrapping.
    if (bits > packed.size() || stride * rows > packed.size() - bits) return false;

    // n = 15 only when the bitmap says so; otherwise 16, and the bitmap is told.
    const std::uint32_t important = U32(packed, 36);
    m_n = important == 15 ? 15 : 16;
    if (m_n == 16) {
        packed[36] = 16;
        packed[37] = packed[38] = packed[39] = 0;
    }
    // The first n table entries are source colours, the next n targets: for n = 15, 0 to 14 and 15
    // to 29. They are stored blue first, and must be read before the table is overwritten below.
    for (int i = 0; i < 2 * m_n; ++i) {
        const std::size_t at = kInfoHeaderSize + static_cast<std::size_t>(i) * 4;
        FadeColor c{static_cast<std::uint8_t>(packed[at + 2]),
                    static_cast<std::uint8_t>(packed[at + 1]),
                    static_cast<std::uint8_t>(packed[at]), kFadeReserved};
        (i < m_n ? m_source[static_cast<std::size_t>(i)]
                 : m_target[static_cast<std::size_t>(i - m_n)]) = c;
    }
    MakeCrossFadePalette();
    // The bitmap refers to palette entries by index from here on.
    for (unsigned k = 0; k < 256; ++k) {
        const std::size_t at = kInfoHeaderSize + k * 2;
        packed[at] = static_cast<char>(k & 0xFF);
        packed[at + 1] = 0;
    }
    m_packed = std::move(packed);
    m_width = width;
    // The height is kept positive; its sign lives on in m_bottomUp.
    m_height = static_cast<int>(rows);
    m_bottomUp = height > 0;
    m_bits = bits;
    m_stride = stride;
    return true;
}

// Entry i * n + j starts as source i whatever j is. With n = 16, entry 37 is i = 2, j = 5: it
// shows source 2 now and target 5 at the end. With n = 15, entries from 225 up stay black.
void CFadeBanner::MakeCrossFadePalette() {
    m_palette.fill(FadeColor{});
    for (int i = 0; i < m_n; ++i) {
        for (int j = 0; j < m_n; ++j) {
            const int e = i * m_n + j;
            FadeColor c = m_source[static_cast<std::size_t>(i)];
            c.flags = Animated(e) ? kFadeReserved : 0;
            m_palette[static_cast<std::size_t>(e)] = c;
        }
    }
    // The fade changes m_current only; m_palette keeps the starting colours.
    m_current = m_palette;
}

void CFadeBanner::ComputeFadeSteps() {
    m_lastStep = 0;
    for (int i = 0; i < m_n; ++i) {
        for (int j = 0; j < m_n; ++j) {
            const FadeColor& s = m_source[static_cast<std::size_t>(i)];
            const FadeColor& t = m_target[static_cast<std::size_t>(j)];
            // Floating point, truncated towards zero.
            const auto inc = [](int from, int to) {
                // From 0 to 255 gives 4 a step, which reaches 240 after 60 steps; SetAnimated
                // closes the gap. A difference below 60 gives 0, so that channel changes only at
                // the last step.
                return static_cast<int>(static_cast<double>(to - from) / kFadeStepCount);
            };
            m_inc[static_cast<std::size_t>(i * m_n + j)] = {
                inc(s.red, t.red), inc(s.green, t.green), inc(s.blue, t.blue)};
        }
    }
}

bool CFadeBanner::Animated(int entry) const {
    // With 16 colours the first and the last entry stay as they are.
    if (m_n == 15) return entry >= 0 && entry <= 224;
    return entry >= 1 && entry <= 254;
}

// Sets exact end colours, removing the rounding left by the truncated increments.
void CFadeBanner::SetAnimated(bool toTargets) {
    for (int i = 0; i < m_n; ++i) {
        for (int j = 0; j < m_n; ++j) {
            const int e = i * m_n + j;
            if (!Animated(e)) continue;
            FadeColor c = toTargets ? m_target[static_cast<std::size_t>(j)]
                                    : m_source[static_cast<std::size_t>(i)];
            c.flags = kFadeReserved;
            m_current[static_cast<std::size_t>(e)] = c;
        }
    }
}

bool CFadeBanner::FadeStep(int step) {
    if (!HasPicture() || step == m_lastStep) return false;
    // The distance is taken as a signed byte, so going from step 60 back to 0 gives -60 and runs
    // the increments backwards.
    const int d = static_cast<std::int8_t>(static_cast<std::uint8_t>(step - m_lastStep));
    for (int e = 0; e < m_n * m_n; ++e) {
        if (!Animated(e)) continue;
        FadeColor& c = m_current[static_cast<std::size_t>(e)];
        const auto& inc = m_inc[static_cast<std::size_t>(e)];
        c.red = static_cast<std::uint8_t>(c.red + d * inc[0]);
        c.green = static_cast<std::uint8_t>(c.green + d * inc[1]);
        c.blue = static_cast<std::uint8_t>(c.blue + d * inc[2]);
    }
    m_lastStep = step;
    if (step == kFadeStepCount) SetAnimated(true);
    if (step == 0) SetAnimated(false);
    return true;
}

bool CFadeBanner::LoadFadeImage(std::string_view resource) {
    std::optional<std::string> packed = ExpandFadeResource(resource);
    if (!packed || !PrepareFadeDib(std::move(*packed))) {
        // PrepareFadeDib isn't reached when the expansion fails, so an older picture has to be
        // dropped here.
        m_width = m_height = 0;
        m_packed.clear();
        return false;
    }
    // This also sets m_lastStep to 0, matching the source colours just put into m_current.
    ComputeFadeSteps();
    m_step = 0;
    return true;
}

CFadeBanner::Tick CFadeBanner::OnTimer(std::string_view resource) {
    Tick tick;
    switch (m_timerState) {
        case 0:
            tick.loaded = LoadFadeImage(resource);
            tick.painted = tick.loaded;
            // The state moves on even when loading failed; the next tick then finds no picture and
            // goes to state 2.
            m_timerState = 1;
            break;
        case 1:
            if (HasPicture() && m_step < kFadeStepCount) {
                ++m_step;
                tick.painted = FadeStep(m_step);
                tick.nextMs = kFadeStepMs;
            }
            // Tested after the step, so the tick that reaches step 60 also leaves the fade state.
            // Without a picture the slow pace is used.
            if (!HasPicture() || m_step >= kFadeStepCount) {
                m_timerState = 2;
                tick.nextMs = HasPicture() ? kFadeStepMs : kFadeTickMs;
            }
            break;
        case 10:
            tick.destroy = true;
            break;
        default:
            // States 2 to 9 only count ticks, eight in all, before state 10 asks for the window to
            // be closed.
            ++m_timerState;
            break;
    }
    return tick;
}

std::vector<std::uint8_t> CFadeBanner::RenderRgb() const {
    std::vector<std::uint8_t> rgb;
    if (!HasPicture()) return rgb;
    rgb.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 3);
    const int entries = m_n * m_n;
    std::uint8_t* out = rgb.data();
    for (int y = 0; y < m_height; ++y) {
        // Output runs from the top, so a bottom-up bitmap is read from its last stored row.
        const int row = m_bottomUp ? m_height - 1 - y : y;
        const auto* src = reinterpret_cast<const std::uint8_t*>(m_packed.data()) + m_bits +
                          static_cast<std::size_t>(row) * m_stride;
        for (int x = 0; x < m_width; ++x) {
            // With n = 15 there are 225 entries, so pixel values 225 to 255 take entry 0.
            const int v = src[x] < entries ? src[x] : 0;
            const FadeColor& c = m_current[static_cast<std::size_t>(v)];
            *out++ = c.red;
            *out++ = c.green;
            *out++ = c.blue;
        }
    }
    return rgb;
}

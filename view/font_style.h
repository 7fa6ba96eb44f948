// The text styles: the character format CFontStyle (font, colour, case transform) and the
// paragraph format CParaStyle (indents, leading, space above and below), the 24 named styles and
// their entries in the section "Styles" of the settings.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/live_registry.h"
#include "view/font_service.h"

// The named styles.
constexpr int kStyleStandard = 1000;
constexpr int kStyleH1 = 1001;
constexpr int kStyleH2 = 1002;
constexpr int kStyleH3 = 1003;
constexpr int kStyleH4 = 1004;
constexpr int kStyleH5 = 1005;
constexpr int kStyleH6 = 1006;
constexpr int kStyleHR = 1007;
constexpr int kStyleDL = 1008;
constexpr int kStyleUL = 1009;
constexpr int kStyleOL = 1010;
constexpr int kStyleWingdings = 1011;
constexpr int kStyleTT = 1012;
constexpr int kStyleEM = 1013;
constexpr int kStyleSTRONG = 1014;
constexpr int kStyleSAMP = 1015;
constexpr int kStyleKBD = 1016;
constexpr int kStyleVAR = 1017;
constexpr int kStyleDFN = 1018;
constexpr int kStyleCITE = 1019;
constexpr int kStylePRE = 1020;
constexpr int kStyleADDRESS = 1021;
constexpr int kStyleBLOCKQUOTE = 1022;
constexpr int kStyleNOTE = 1023;
constexpr int kFirstStyleId = 1000;
constexpr int kLastStyleId = 1023;
constexpr int kStyleCount = 24;

constexpr const char* kStylesSection = "Styles";
// The largest font height (pixels, either sign) that size steps lead to.
constexpr int kMaxFontHeight = 1000;

// Transform flags of a character format (applied to the text by the parser).
constexpr int kTransformSmallCaps = 1;
constexpr int kTransformCapitalize = 2;
constexpr int kTransformUpperCase = 4;
constexpr int kTransformLowerCase = 8;

// The colour of a format that has none of its own (the view's text or link colour is used).
constexpr std::int32_t kNoColour = -1;

// The id of a style name (exact, case-sensitive comparison; the part before the first full stop
// names the style: "H1.intro" is H1). 0 when unknown.
int StyleIdFromName(const std::string& name);
// The name of a named id; "" for others.
std::string StyleNameFromId(int id);

// Ad-hoc ids for formats without a name: two counters that start at 2147483647 and wrap, so they
// never meet the named ids.
int NewFontStyleId();
int NewParaStyleId();

class CFontStyle : public platform::QorTagged {
public:
    CFontStyle();
    CFontStyle(const CFontStyle& other);
    CFontStyle& operator=(const CFontStyle& other);
    // By name: the id of the name's first part, the whole name kept, the "Styles" entry read.
    explicit CFontStyle(const std::string& name);
    explicit CFontStyle(const char* name) : CFontStyle(std::string(name ? name : "")) {}
    // By id: the entry of the id read; ids that are not positive get an ad-hoc id.
    explicit CFontStyle(int id);
    ~CFontStyle();

    // Copies logical font, colour, name, measuring service, transform flags and metrics; the
    // target gets a new ad-hoc id and no font. A null or dead source changes nothing.
    void CopyFrom(const CFontStyle* other);

    void SetLogFont(const FontDesc& font);
    // Copies the logical font out; returns the length of the face name plus one.
    int GetLogFont(FontDesc* font) const;
    const FontDesc& LogFont() const { return m_logFont; }
    // Takes at most 31 characters of the name and sets pitch and family to 0.
    void SetFaceName(const std::string& face);
    void SetWeight(int weight);
    int GetWeight() const { return m_logFont.weight; }
    void SetHeight(int height);
    int GetHeight() const { return m_logFont.height; }
    void SetWidth(int width);
    // On (non-zero) or off: 1 or 0 in the byte.
    void SetItalic(int on);
    void SetUnderline(int on);
    void SetStrikeOut(int on);
    // Step 1 to 8; 4 is the style's own size, each step above multiplies the height by 1.2, each
    // step below by 0.8.
    void SetSizeStep(int step);

    void SetSmallCaps(int on);
    void SetCapitalize(int on);
    void SetUpperCase(int on);
    void SetLowerCase(int on);
    bool IsSmallCaps() const { return (m_transform & kTransformSmallCaps) != 0; }
    bool IsCapitalize() const { return (m_transform & kTransformCapitalize) != 0; }
    bool IsUpperCase() const { return (m_transform & kTransformUpperCase) != 0; }
    bool IsLowerCase() const { return (m_transform & kTransformLowerCase) != 0; }
    int GetTransform() const { return m_transform; }
    void SetTransform(int flags) { m_transform = flags; }

    std::int32_t GetColour() const { return m_colour; }
    void SetColour(std::int32_t colour) { m_colour = colour; }

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }

    // The measuring service (not owned): the screen's, or the printer's while printing.
    void SetMeasure(IFontService* service) { m_measure = service; }
    IFontService* GetMeasure() const { return m_measure; }

    // Makes the font of the logical font; with a measuring service the metrics are read anew.
    // Interned records are shared by the parsers of several views, so the font and the metrics
    // are guarded: any thread may make the font and read them.
    void CreateFont();
    // The font made by CreateFont, or null after a change of the logical font. Two styles of the
    // same font on the same service have the same handle (compare, do not read through it).
    const FontMetrics* GetFontHandle() const;
    bool HasFont() const { return GetFontHandle() != nullptr; }
    // The metrics last read (all zero before the first CreateFont with a service); never null.
    std::shared_ptr<const FontMetrics> GetMetricsRecord() const;
    // The same by value, for callers that want a few fields.
    FontMetrics GetTextMetrics() const { return *GetMetricsRecord(); }

private:
    void DropFont();
    void SetTransformBit(int bit, int on);

    FontDesc m_logFont;
    // The font handle: the service's record of the font (or, without a service, a record of
    // its own so that handles still differ); dropped by every change of the logical font.
    std::shared_ptr<const FontMetrics> m_font;
    std::int32_t m_colour = kNoColour;
    std::shared_ptr<const FontMetrics> m_metrics;
    mutable std::mutex m_fontMutex;  // guards m_font and m_metrics
    IFontService* m_measure = nullptr;
    int m_transform = 0;
    std::string m_name;
    int m_id = 0;
};

// A paragraph format. A plain record: the parser and the style sheet set its values directly.
class CParaStyle : public platform::QorTagged {
public:
    CParaStyle();
    CParaStyle(const CParaStyle& other);
    CParaStyle& operator=(const CParaStyle& other);
    explicit CParaStyle(int id);
    explicit CParaStyle(const std::string& name);
    explicit CParaStyle(const char* name) : CParaStyle(std::string(name ? name : "")) {}
    ~CParaStyle();

    // Copies the six values, the phrase flag and the name; the target gets a new ad-hoc id. A
    // null or dead source changes nothing.
    void CopyFrom(const CParaStyle* other);

    int m_leftIndent = 0;
    int m_rightIndent = 0;
    int m_firstIndent = 0;  // added to the left indent on a paragraph's first line
    int m_leading = 0;      // extra space at a forced line break
    int m_spaceAbove = 0;
    int m_spaceBelow = 0;
    std::uint8_t m_phrase = 0;
    std::string m_name;
    int m_id = 0;
};

// Reads the "Styles" entry of the id into either or both formats (null to skip one). A missing
// key takes the string resource of the id (of 1000 when the id is not positive or has none).
// Fields after an item that does not parse keep the values of the resource default.
void ReadStyleEntry(int id, CParaStyle* para, CFontStyle* font);
// Parses one entry over the given formats; returns the number of items read (22 for a complete
// entry). The fields after a failing item are left alone.
int ParseStyleEntry(const std::string& value, CParaStyle* para, CFontStyle* font);
// The entry text of the two formats, cut to 79 characters; a colour of 0 is written as -1.
std::string FormatStyleEntry(const CParaStyle& para, const CFontStyle& font);
// Writes the entry under the key of the paragraph format's id. False when it could not be
// written.
bool WriteStyleEntry(const CParaStyle& para, const CFontStyle& font);

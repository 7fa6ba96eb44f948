// A page's own style sheet: lines of "selectors: property=value, ..." parsed into character
// formats, paragraph formats and alignments per selector, kept in a pair of style tables of the
// sheet's own. The tag handlers of headings, phrases, lists and blocks ask it by tag name (and
// ".CLASS") for the formats to use instead of the global named styles.
//
// The sheet is built once from its text on the parser thread and afterwards only read. Elements
// of the page point into its tables, so its owner keeps it until the page is reset.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/live_registry.h"

class CFontStyle;
class CParaStyle;
class CFontStyleTable;
class CParaStyleTable;
class IFontService;

// Sets the colour (0x00BBGGRR) from a hexadecimal colour value with or without "#": six digits,
// or fewer standing for the last positions; a longer value leaves the colour as it is.
void ParseHexColor(const char* text, std::uint32_t* colour);

// The installed face a style sheet's family name stands for ("times new roman"), or an empty
// text for a name that is not known. The font-name map answers once it exists; until one is set
// no name is known and font-family changes nothing.
using FaceNameLookup = std::string (*)(const std::string& family);
void SetFaceNameLookup(FaceNameLookup lookup);
std::string FindStyleFaceName(const std::string& family);

// One named colour of the text-color property.
struct StyleColor {
    const char* name;
    std::uint8_t red, green, blue;
};
// The 41 colour names, compared exactly with the lower-cased value.
const StyleColor* StyleColorTable(std::size_t* count);

// The text routines of the sheet's line format.
//
// Blanks, tabs and carriage returns removed at both ends.
std::string TrimBlanks(std::string_view text);
// False for an empty list; else the item is the trimmed text before the first "," (or the whole
// list) and the list keeps the trimmed rest.
bool PopListItem(std::string* list, std::string* item);
// The trimmed name before the first "=" and value after it; without "=" the name is empty and
// the value the whole (trimmed) text.
void SplitNameValue(std::string_view text, std::string* name, std::string* value);
// The line cut before its first "--", then before its first "!".
std::string StripStyleComment(std::string_view line);
// An optional sign and decimal digits (saturating at the int range), then after optional blanks
// a unit word of at most kStyleUnitMax characters (longer ones are cut). False when the value
// does not begin with a number; then nothing is written.
constexpr std::size_t kStyleUnitMax = 15;
bool ParseStyleNumber(std::string_view value, int* number, std::string* unit);
// A colour name, "#rgb" (each digit d giving d x 17), another "#" value, three decimal integers
// (each modulo 256) or three fractions (each times 255); anything else is black. 0x00BBGGRR.
std::uint32_t ParseStyleColor(std::string_view value);

// The alignment a selector gives the tag handler: 0 left, 1 centre, 2 right, 3 justify.
class CTagAlign : public platform::QorTagged {
public:
    explicit CTagAlign(std::string name) : m_name(std::move(name)) {}
    ~CTagAlign() { m_tag = 0; }
    std::string m_name;
    std::int32_t m_align = 0;
};

class CStyleSheet : public platform::QorTagged {
public:
    // A sheet has at most this many selectors beyond the named styles, and applies at most this
    // many selector-property pairs ("*" and "HTML" count once for every record they change);
    // the text after either bound is ignored.
    static constexpr int kMaxSelectors = 1000;
    static constexpr long kMaxPairs = 100000;

    // Copies the text (up to a zero byte), makes the two tables loaded with the named styles and
    // parses the text. measure is the service the sheet's character formats are measured in
    // (null: none); it also gives the metrics that "font-leading" with "%" needs.
    CStyleSheet(const char* text, std::size_t length, IFontService* measure = nullptr);
    ~CStyleSheet();
    CStyleSheet(const CStyleSheet&) = delete;
    CStyleSheet& operator=(const CStyleSheet&) = delete;

    // The formats of the sheet's tables named exactly so (null where the sheet has none) and the
    // alignment of the name's record (left as it was when there is none). False when the sheet
    // knows nothing of the name.
    bool GetTagStyle(const std::string& name, CFontStyle** font, CParaStyle** para,
                     int* alignment) const;

    const std::string& Text() const { return m_text; }
    // The tables shared, so that a view may keep them alive as long as elements point into them.
    const std::shared_ptr<CFontStyleTable>& FontStyles() const { return m_fonts; }
    const std::shared_ptr<CParaStyleTable>& ParaStyles() const { return m_paras; }
    // The alignment record of the exact name, or null.
    const CTagAlign* FindTagAlign(const std::string& name) const;
    int AlignmentCount() const { return int(m_aligns.size()); }
    // The selectors that made records of their own, and the pairs applied.
    int OwnSelectors() const { return m_ownSelectors; }
    long PairsApplied() const { return m_pairs; }

private:
    struct Entry {
        CFontStyle* font = nullptr;
        CParaStyle* para = nullptr;
        CTagAlign* align = nullptr;
    };

    void Parse();
    // False when a bound was reached: the rest of the text is ignored.
    bool ApplyProperty(const std::string& selector, const std::string& property);
    bool IsEverything(const std::string& selector) const {
        return selector == "HTML" || selector == "*";
    }
    // The selector's entry with all three records made (null when the selector bound is
    // reached). A new selector gets records copied from the named style of its first part and
    // an alignment of 0.
    Entry* Select(const std::string& selector);
    void ApplyFontSetter(const std::string& selector, void (CFontStyle::*setter)(int), int value);
    void ApplyFontSetter(const std::string& selector,
                         void (CFontStyle::*setter)(const std::string&), const std::string& value);
    void SetColour(const std::string& selector, std::uint32_t colour);
    void SetParaValue(const std::string& selector, int which, int value);
    void SetAlign(const std::string& selector, int align);
    void SetLeadingPercent(const std::string& selector, int percent);
    // The cost of the pair for the selector against the pair bound.
    long PairCost(const std::string& selector) const;

    std::string m_text;
    IFontService* m_measure = nullptr;
    std::shared_ptr<CFontStyleTable> m_fonts;
    std::shared_ptr<CParaStyleTable> m_paras;
    // The named styles as loaded, which new selectors start from.
    std::unique_ptr<CFontStyleTable> m_loadedFonts;
    std::unique_ptr<CParaStyleTable> m_loadedParas;
    std::vector<std::unique_ptr<CTagAlign>> m_aligns;
    std::unordered_map<std::string, Entry> m_index;
    int m_ownSelectors = 0;
    long m_pairs = 0;
    bool m_full = false;
};

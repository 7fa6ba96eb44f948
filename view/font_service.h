// The font service: how the parser and the layout, on their own threads, learn the size of text.
// A font is described by the fields of a Windows logical font; its metrics are measured once and
// kept in an immutable record that every thread may read without locking.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// Windows pitch-and-family values the styles use.
constexpr std::uint8_t kFixedPitch = 1;
constexpr std::uint8_t kVariablePitch = 2;
constexpr std::uint8_t kFamilyRoman = 0x10;
constexpr std::uint8_t kFamilySwiss = 0x20;
constexpr std::uint8_t kFamilyModern = 0x30;
constexpr std::uint8_t kFamilyScript = 0x40;
constexpr std::uint8_t kFamilyDecorative = 0x50;
constexpr std::uint8_t kSymbolCharSet = 2;
// A face name holds at most this many characters (the logical font's 32 with the terminator).
constexpr std::size_t kFaceNameMax = 31;

// The Windows logical font, field for field. Height is in device pixels: negative for the
// character height (em), positive for the cell height, 0 for a default size.
struct FontDesc {
    int height = -13;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 400;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 0;
    std::uint8_t outPrecision = 3;
    std::uint8_t clipPrecision = 2;
    std::uint8_t quality = 1;
    std::uint8_t pitchAndFamily = 34;
    std::string faceName = "Arial";  // at most kFaceNameMax characters

    bool operator==(const FontDesc&) const = default;
};

struct FontDescHash {
    std::size_t operator()(const FontDesc& d) const {
        std::size_t h = std::hash<std::string>()(d.faceName);
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(static_cast<std::size_t>(static_cast<unsigned>(d.height)));
        mix(static_cast<std::size_t>(static_cast<unsigned>(d.width)));
        mix(static_cast<std::size_t>(static_cast<unsigned>(d.escapement)));
        mix(static_cast<std::size_t>(static_cast<unsigned>(d.orientation)));
        mix(static_cast<std::size_t>(static_cast<unsigned>(d.weight)));
        mix((std::size_t{d.italic} << 0) | (std::size_t{d.underline} << 8) |
            (std::size_t{d.strikeOut} << 16) | (std::size_t{d.charSet} << 24));
        mix((std::size_t{d.outPrecision} << 0) | (std::size_t{d.clipPrecision} << 8) |
            (std::size_t{d.quality} << 16) | (std::size_t{d.pitchAndFamily} << 24));
        return h;
    }
};

// The widths of the characters of a font that are measured when they are first asked for, from
// any thread.
class ILateWidths {
public:
    virtual ~ILateWidths() = default;
    virtual int Width(unsigned char code) const = 0;
    // Measures together the widths of the text's late codes that are not known yet, so that
    // a word with several costs one measurement rather than one each; Width then has them.
    virtual void Prepare(std::string_view text) const { (void)text; }
};

// The text metrics of one font on one device, in that device's pixels. Ascent + descent is the
// height; internal leading is the part of the height above the em (accents).
struct FontMetrics {
    // The first code whose width may be measured late in a text font. A symbol font's codes
    // are all pictures, most of them beyond what its face holds: only the space and the control
    // codes below it are measured up front.
    static constexpr unsigned kLateFrom = 0x80;
    static constexpr unsigned kSymbolLateFrom = 0x21;

    int height = 0;
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    // The widest of the characters measured up front.
    int maxCharWidth = 0;
    // With late widths, the first code that is not in the table (kLateFrom, or kSymbolLateFrom
    // for a symbol font).
    unsigned lateFrom = kLateFrom;
    // Advance width of every Windows-1252 character code; with late widths, only those below
    // lateFrom are filled in: read widths through Width().
    std::array<int, 256> widths{};
    // Most pages use few of the characters above ASCII, and each costs the toolkit a glyph to
    // load and hint; null when every width is in the table.
    std::shared_ptr<const ILateWidths> late;

    int Width(unsigned char code) const {
        return code < lateFrom || !late ? widths[code] : late->Width(code);
    }
};

// The width of a run of Windows-1252 text: the sum of the widths of its characters.
int TextWidth(const FontMetrics& metrics, std::string_view text);

// Gives the metrics of a font. Thread-safe; the same description always yields the same record,
// so a record's address can stand for the font (the paint cache compares them).
class IFontService {
public:
    virtual ~IFontService() = default;
    // Never null: a font that cannot be made still gets plausible metrics.
    virtual std::shared_ptr<const FontMetrics> GetMetrics(const FontDesc& desc) = 0;
};

// The fake of the tests and of headless runs: every character of a font is equally wide, so
// layouts come out the same everywhere. Cell height = |height|, average width = height / 2
// (at least 1), ascent = 80 % of the height (rounded down), no leading. Bold adds one pixel to
// every width so that weights can be told apart.
class FixedWidthFontService : public IFontService {
public:
    std::shared_ptr<const FontMetrics> GetMetrics(const FontDesc& desc) override;
    // The record the service would make, without caching it.
    static FontMetrics Measure(const FontDesc& desc);
    // How many different descriptions have been measured.
    int MeasuredCount() const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<FontDesc, std::shared_ptr<const FontMetrics>, FontDescHash> m_cache;
};

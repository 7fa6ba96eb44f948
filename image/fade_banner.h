// The start-up fade banner's picture and its emulated palette animation, apart from any window.
// The picture is an 8-bit bitmap whose pixel v stands for source colour v / n at the start and
// target colour v % n at the end; each step moves the n * n palette entries a sixtieth of the way
// (in byte arithmetic, as palette animation did) and the picture is rendered again through them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kFadeStepCount = 60;
// The banner's timer: a tick of the states, and the pace of the fade's steps.
inline constexpr int kFadeTickMs = 1000;
inline constexpr int kFadeStepMs = 150;
// The expanded picture may not be larger than this.
inline constexpr std::size_t kFadeMaxBitmapBytes = 16u << 20;
// The largest side of a picture the banner shows.
inline constexpr int kFadeMaxSide = 4096;

// A palette entry: red, green, blue and the flags byte.
struct FadeColor {
    std::uint8_t red = 0, green = 0, blue = 0, flags = 0;
    bool operator==(const FadeColor&) const = default;
};
// The flag that marks an entry as one the animation changes.
inline constexpr std::uint8_t kFadeReserved = 0x01;

// The size of the banner window for a picture, from the screen's measures.
struct FadeMetrics {
    int frameX = 0, frameY = 0;  // the width and height of a sizing frame
    int vscrollX = 0;            // the width of a vertical scroll bar
    int menuY = 0, captionY = 0;
    int screenX = 0, screenY = 0;
};
void SizeFadeWindow(int bitmapWidth, int bitmapHeight, const FadeMetrics& m, int* width,
                    int* height);

class CFadeBanner {
public:
    // The resource's bytes expanded and the file header dropped: the packed bitmap, or nothing
    // when the data do not expand to a "BM" file.
    static std::optional<std::string> ExpandFadeResource(std::string_view resource);

    // Takes a packed bitmap: checks it, fixes n, takes the source and target colours, makes the
    // cross-fade palette and points the colour table at the palette entries. False (and no
    // picture) when the bitmap is refused.
    bool PrepareFadeDib(std::string packed);
    // ExpandFadeResource, PrepareFadeDib, ComputeFadeSteps and step 0: the first timer tick.
    bool LoadFadeImage(std::string_view resource);

    void MakeCrossFadePalette();
    void ComputeFadeSteps();
    // Moves the animated entries to the given step; nothing when it is the last step animated.
    // True when the colours were animated.
    bool FadeStep(int step);

    // What the window does after a tick of its timer.
    struct Tick {
        bool loaded = false;       // the picture was just loaded (size the window)
        bool painted = false;      // the colours changed (paint again)
        bool destroy = false;      // close the window
        int nextMs = kFadeTickMs;  // the next tick, in units of the test clock's scale
    };
    // One tick of the window's timer: states 0 (load) and 1 (fade, one step per tick at the
    // step pace), 2 to 9 shown, 10 destroy.
    Tick OnTimer(std::string_view resource);

    bool HasPicture() const { return m_width > 0; }
    int N() const { return m_n; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int TimerState() const { return m_timerState; }
    int CurrentStep() const { return m_step; }
    int LastStep() const { return m_lastStep; }
    int PaletteSize() const { return m_n * m_n; }
    const FadeColor& Current(int entry) const { return m_current[static_cast<std::size_t>(entry)]; }
    const FadeColor& Source(int i) const { return m_source[static_cast<std::size_t>(i)]; }
    const FadeColor& Target(int j) const { return m_target[static_cast<std::size_t>(j)]; }
    const FadeColor& PaletteEntry(int entry) const {
        return m_palette[static_cast<std::size_t>(entry)];
    }
    // The per-step increments of an entry: red, green, blue.
    std::array<int, 3> Increments(int entry) const {
        return m_inc[static_cast<std::size_t>(entry)];
    }
    // The packed bitmap as prepared (colour table replaced by palette indices).
    const std::string& Packed() const { return m_packed; }

    // The picture through the current colours: top row first, three bytes per pixel. A pixel
    // value beyond the palette is drawn as entry 0.
    std::vector<std::uint8_t> RenderRgb() const;

private:
    bool Animated(int entry) const;
    void SetAnimated(bool toTargets);

    std::string m_packed;
    int m_n = 16;
    int m_width = 0, m_height = 0;
    bool m_bottomUp = true;
    std::size_t m_bits = 0;    // offset of the bits in m_packed
    std::size_t m_stride = 0;  // bytes per row
    std::array<FadeColor, 16> m_source{}, m_target{};
    std::array<FadeColor, 256> m_palette{}, m_current{};
    std::array<std::array<int, 3>, 256> m_inc{};
    int m_step = 0;
    int m_lastStep = 0;
    int m_timerState = 0;
};

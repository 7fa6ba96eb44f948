// What the screen can show: its depth and whether it is a palette device. The bitmap code asks
// this record instead of a device context; the program's screen is a 24-bit true-colour one, and
// tests put other screens in its place.
#pragma once

namespace platform {

struct DisplayCaps {
    int bitsPerPixel = 24;
    // A palette device (a screen whose colours come from a hardware palette).
    bool hasPalette = false;
    // The colours a palette device reports (only asked when hasPalette is set).
    int numColors = 256;
    // Palette animation is emulated by drawing a picture again through the changed colours (the
    // fade banner uses it); a screen without a palette and without this shows no animation.
    bool emulatesPaletteAnimation = true;
    bool operator==(const DisplayCaps&) const = default;
};

// The record in use; 24 bits, no palette until somebody sets another one.
DisplayCaps GetDisplayCaps();
void SetDisplayCaps(const DisplayCaps& caps);

// Puts a screen in place for the life of the object and gives the previous one back after it,
// for tests.
class ScopedDisplayCaps {
public:
    explicit ScopedDisplayCaps(const DisplayCaps& caps) : m_saved(GetDisplayCaps()) {
        SetDisplayCaps(caps);
    }
    ~ScopedDisplayCaps() { SetDisplayCaps(m_saved); }
    ScopedDisplayCaps(const ScopedDisplayCaps&) = delete;
    ScopedDisplayCaps& operator=(const ScopedDisplayCaps&) = delete;

private:
    DisplayCaps m_saved;
};

}  // namespace platform

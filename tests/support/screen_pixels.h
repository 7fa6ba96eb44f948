// What the screen shows, read from the display itself (a toolkit's own screen reading may hand
// back an earlier picture): one 0xRRGGBB value per pixel of a rectangle of the root window, row
// by row; empty when the display cannot be opened.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace testsupport {

inline std::vector<unsigned long> RootPixels(int x, int y, int width, int height) {
    std::vector<unsigned long> pixels;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return pixels;
    if (width < 0 || height < 0) {
        const Screen* screen = DefaultScreenOfDisplay(display);
        width = WidthOfScreen(screen);
        height = HeightOfScreen(screen);
    }
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image) {
        pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) pixels.push_back(XGetPixel(image, col, row));
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

// The whole screen.
inline std::vector<unsigned long> ScreenPixels() {
    return RootPixels(0, 0, -1, -1);
}

}  // namespace testsupport

// Pictures read back from the window, and PNG files of them for failure reports.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    std::uint8_t red, green, blue;
    // Black is what the X server shows of a window no one has drawn, or of its part off the screen;
    // the viewer's own background is background() below.
    bool isBlack() const { return red == 0 && green == 0 && blue == 0; }
};
bool operator==(Rgb a, Rgb b);
inline bool operator!=(Rgb a, Rgb b) { return !(a == b); }

// A colour of the model (red, green, blue in [0, 1]) as the window's 8-bit channels hold it: GL
// stores a channel c as the nearest of the 256 steps, round(c × 255).
Rgb asPixel(const std::array<float, 3>& colour);
// The viewer's background: the model's clear colour as a pixel.
Rgb background();
bool isBackground(Rgb pixel);

// Pixels row by row from the top of the window down, as a person sees it.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    std::size_t indexOf(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
    Rgb at(int x, int y) const { return pixels[indexOf(x, y)]; }
    // The part read from the screen, right and bottom exclusive (-1: the picture's edge): of a window
    // partly off the screen only the rest is read, and that is black, as the server shows it.
    int readLeft = 0, readTop = 0, readRight = -1, readBottom = -1;
    bool wasRead(int x, int y) const {
        return x >= readLeft && y >= readTop && x < (readRight < 0 ? width : readRight) &&
               y < (readBottom < 0 ? height : readBottom);
    }
};

// Whether every pixel is the viewer's background: nothing of the axes is drawn.
bool onlyBackground(const Picture& picture);

// Writes an RGB PNG; returns false if the file could not be written.
bool writePng(const std::string& path, const Picture& picture);

// Window read-back over the X protocol, PNG output through libpng.
#include "harness/picture/picture.h"
#include "harness/picture/x_picture.h"

#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "harness/model/viewer_model.h"

namespace {
// Gives the right shift that brings a channel mask down to bit 0: 0xFF0000 yields 16. A zero mask
// yields 0; without that test the loop would never end.
int lowestSetBit(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}
}  // namespace

bool operator==(Rgb a, Rgb b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

Rgb asPixel(const std::array<float, 3>& colour) {
    const auto channel = [](float c) {
        // Clamping first keeps the rounded value within 0 to 255, so the cast cannot wrap; 0.5
        // becomes 127.5 and rounds up to 128.
        return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
    };
    return {channel(colour[0]), channel(colour[1]), channel(colour[2])};
}

Rgb background() { return asPixel(model::clearColour); }

bool isBackground(Rgb pixel) { return pixel == background(); }

// Also true for a picture without pixels, which is what readDrawable returns when the read fails.
bool onlyBackground(const Picture& picture) {
    return std::all_of(picture.pixels.begin(), picture.pixels.end(), isBackground);
}

Picture readDrawable(Display* display, Drawable drawable, int x, int y, int width, int height) {
    XImage* image = XGetImage(display, drawable, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    Picture picture{width, height,
                    std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
    const int redShift = lowestSetBit(image->red_mask);
    const int greenShift = lowestSetBit(image->green_mask);
    const int blueShift = lowestSetBit(image->blue_mask);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            // Masking isolates a channel and the shift moves it to the low byte: pixel 0x123456
            // with green mask 0xFF00 gives 0x3400, then 0x34.
            picture.pixels[picture.indexOf(column, row)] = {
                static_cast<std::uint8_t>((pixel & image->red_mask) >> redShift),
                static_cast<std::uint8_t>((pixel & image->green_mask) >> greenShift),
                static_cast<std::uint8_t>((pixel & image->blue_mask) >> blueShift)};
        }
    }
    // Frees the image data along with the structure; the pixels have already been copied into the
    // picture.
    XDestroyImage(image);
    return picture;
}

bool writePng(const std::string& path, const Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports an error by jumping back here with a nonzero
    // value, so this must precede the writing calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        // The cast relies on Rgb being exactly three bytes in red, green, blue order; another
        // field there would corrupt the rows.
        png_write_row(png, reinterpret_cast<png_const_bytep>(&picture.pixels[picture.indexOf(0, y)]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a full disk may only show up here.
    return std::fclose(file) == 0;
}

// Window read-back over the X protocol, PNG output through libpng.
#include "support/picture.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>

// Reads the current GL drawable from its upper left corner, rows running downwards as X counts
// them. XGetImage needs the whole rectangle to lie inside a viewable window, else X raises an
// error.
Picture readWindow(int width, int height) {
    // GL's drawing has to be finished and the X requests processed before the image is fetched, or
    // it could show an older frame.
    glFinish();
    Display* display = glXGetCurrentDisplay();
    XSync(display, False);
    XImage* image = XGetImage(display, glXGetCurrentDrawable(), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    Picture picture{width, height, std::vector<Rgb>(static_cast<std::size_t>(width) * height)};
    // A failed read still gives a picture of the full size, its pixels left as they were
    // value-initialised.
    if (image == nullptr) {
        return picture;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // The shifts presume eight bits a channel with red on top: 0x336699 gives 0x33, 0x66
            // and 0x99.
            picture.pixels[static_cast<std::size_t>(y) * width + x] = {
                static_cast<std::uint8_t>((pixel & image->red_mask) >> 16),
                static_cast<std::uint8_t>((pixel & image->green_mask) >> 8),
                static_cast<std::uint8_t>(pixel & image->blue_mask)};
        }
    }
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
    // libpng reports an error by jumping back here with a non-zero value, so this must come before
    // the first call that writes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        // Hands the pixels over as raw bytes, so Rgb must be exactly red, green, blue without
        // padding. At width 600, row 2 starts at pixel 1200.
        png_write_row(png, reinterpret_cast<png_const_bytep>(
                               &picture.pixels[static_cast<std::size_t>(y) * picture.width]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a failed write may only show here.
    return std::fclose(file) == 0;
}

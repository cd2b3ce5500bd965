// Pictures read over the X protocol from any drawable the caller's connection can see.
#pragma once

#include <X11/Xlib.h>

#include "harness/picture/picture.h"

// The rectangle (x, y, width, height) of `drawable` as the X server holds it, for any TrueColor
// channel layout; an empty picture when the server cannot give it.
Picture readDrawable(Display* display, Drawable drawable, int x, int y, int width, int height);

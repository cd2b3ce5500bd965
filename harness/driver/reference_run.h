// Runs the reference drawing (harness/reference/reference_drawing.cpp) on a running X server, the viewer's
// own, and reads its first frame: the picture the model says the viewer must show for those values and that
// window size, drawn by the same server and GL driver.
#pragma once

#include <cstdint>
#include <string>

#include "harness/model/viewer_model.h"
#include "harness/picture/picture.h"

struct ReferenceRequest {
    model::Values values;
    int width = model::windowWidth, height = model::windowHeight;
    // The dotted halves' stipple; the model's unless a test of the judge asks for another.
    std::uint16_t pattern = model::stipplePattern;
    int factor = model::stippleFactor;
    // Drawn now even where a picture of the same request is kept (reference_memo.h): for a caller
    // that times the drawing.
    bool drawnNow = false;
};

// The reference's window opens at the right-hand edge of the screen (of the size given), so that
// it does not overlap a viewer window at the left of a screen twice its width. Waits (bounded by
// `timeoutSeconds`) for its first frame and ends it; on failure returns an empty picture and says
// why in `failure`.
Picture drawReference(const std::string& displayName, int screenWidth, int screenHeight,
                      const ReferenceRequest& request, double timeoutSeconds, std::string* failure = nullptr);

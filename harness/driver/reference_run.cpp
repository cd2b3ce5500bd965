// The reference drawing run by the driver as a second program on the viewer's X server, watched
// from its window's creation: it draws its one frame again and again, and the second damage report
// seen on its window is the picture. A picture drawn before in the same run of ctest, for the same
// request on a server of the same configuration, is read back instead (reference_memo.h).
#include "harness/driver/reference_run.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "harness/build_paths.h"
#include "harness/driver/driver.h"
#include "harness/driver/reference_memo.h"

namespace {
std::string exactly(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
    return text;
}

std::vector<std::string> argumentsFor(const ReferenceRequest& r, int screenWidth) {
    std::string values;
    for (const model::ValueField& f : model::valueFields) {
        values += (values.empty() ? "" : ",") + exactly(r.values.*f.field);
    }
    return {"--size",    std::to_string(r.width) + "x" + std::to_string(r.height),
            "--at",      std::to_string(std::max(0, screenWidth - r.width)) + ",0",
            "--values",  values,
            "--stipple", std::to_string(r.pattern) + "," + std::to_string(r.factor)};
}
}  // namespace

Picture drawReference(const std::string& displayName, int screenWidth, int screenHeight,
                      const ReferenceRequest& request, double timeoutSeconds, std::string* failure) {
    ViewerOptions options;
    options.program = build_paths::referenceProgram;
    options.arguments = argumentsFor(request, screenWidth);
    const std::string memoKey = reference_memo::keyFor(displayName, options.arguments);
    if (Picture kept = request.drawnNow ? Picture{} : reference_memo::recall(memoKey); !kept.pixels.empty()) {
        return kept;
    }
    options.arguments.emplace_back("--keep-drawing");
    options.startDisplay = false;
    options.joinDisplay = displayName;
    options.screenWidth = screenWidth;
    options.screenHeight = screenHeight;
    options.watchFromCreation = true;
    options.waitForWindow = false;
    options.timeoutSeconds = timeoutSeconds;
    Viewer reference(options);
    // The second damage report: a frame, whether or not the first was the server's own showing of
    // the window, and however late the watching began.
    if (reference.ok() && waitForFrames(reference, 2, timeoutSeconds)) {
        Picture drawn = readPicture(reference);
        reference_memo::keep(memoKey, drawn);
        return drawn;
    }
    if (failure != nullptr) {
        *failure = "the reference drawing: " +
                   (reference.ok() ? "no frame: " + reference.waitFailure : reference.failure);
        const std::string errors = capturedStderr(reference);
        *failure += errors.empty() ? "" : "\n" + errors;
    }
    return {};
}

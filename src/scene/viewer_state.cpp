// The process-wide viewer state.
#include "scene/viewer_state.h"

namespace {
ViewerState state{};
}

ViewerState& viewerState() { return state; }

void resetViewer() { state = ViewerState{}; }

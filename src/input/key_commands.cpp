// The key bindings as tables, and the two GLUT keyboard callbacks that apply them.
#include "input/key_commands.h"

#include <GL/glut.h>

#include "scene/view.h"
#include "scene/viewer_state.h"

namespace {
constexpr float fineTurn = 0.5f;
constexpr float coarseTurn = 90.0f;
constexpr float eyeStep = 0.2f;
constexpr float translateStep = 0.1f;

// The eye may approach the look-at point only this far, so it never reaches it.
constexpr float lowestEyeZBeforeStep = -14.0f;

// One of the state's values that a key steps.
using SteppedValue = float ViewerState::*;

// Links a key to one signed step on one field. The member pointer lets a single loop serve every
// row, whichever value the row changes.
struct CharacterBinding {
    unsigned char key;
    SteppedValue field;
    float step;
    // True for the eye fields alone: applyView reads only those, while drawScene reads angles and
    // translations afresh on each frame.
    bool rebuildsCamera;
};

constexpr CharacterBinding characterBindings[] = {
    {'x', &ViewerState::angleX, -fineTurn, false},   {'X', &ViewerState::angleX, +fineTurn, false},
    {'y', &ViewerState::angleY, -fineTurn, false},   {'Y', &ViewerState::angleY, +fineTurn, false},
    {'z', &ViewerState::angleZ, -fineTurn, false},   {'Z', &ViewerState::angleZ, +fineTurn, false},
    {'b', &ViewerState::angleX, -coarseTurn, false}, {'B', &ViewerState::angleX, +coarseTurn, false},
    {'n', &ViewerState::angleY, -coarseTurn, false}, {'N', &ViewerState::angleY, +coarseTurn, false},
    {'m', &ViewerState::angleZ, -coarseTurn, false}, {'M', &ViewerState::angleZ, +coarseTurn, false},
    {'j', &ViewerState::eyeX, -eyeStep, true},       {'J', &ViewerState::eyeX, +eyeStep, true},
    {'k', &ViewerState::eyeY, -eyeStep, true},       {'K', &ViewerState::eyeY, +eyeStep, true},
    {'l', &ViewerState::eyeZ, -eyeStep, true},       {'L', &ViewerState::eyeZ, +eyeStep, true},
};

// Needs no camera flag, since its rows step only translations, which drawScene applies itself.
struct SpecialBinding {
    int key;
    SteppedValue field;
    float step;
};

// Page Up moves the unturned axes away from the viewer, Page Down towards it.
constexpr SpecialBinding specialBindings[] = {
    {GLUT_KEY_LEFT, &ViewerState::translateX, -translateStep},
    {GLUT_KEY_UP, &ViewerState::translateY, +translateStep},
    {GLUT_KEY_RIGHT, &ViewerState::translateX, +translateStep},
    {GLUT_KEY_DOWN, &ViewerState::translateY, -translateStep},
    {GLUT_KEY_PAGE_UP, &ViewerState::translateZ, -translateStep},
    {GLUT_KEY_PAGE_DOWN, &ViewerState::translateZ, +translateStep},
};

// Tests the value before the step, so the last accepted press may pass the limit: from -13.9 the
// eye still goes to -14.1, and the next "l" is refused. "L" is never refused, so the eye can
// always back away.
bool isRefused(const ViewerState& state, const CharacterBinding& binding) {
    return binding.key == 'l' && state.eyeZ < lowestEyeZBeforeStep;
}
}  // namespace

bool applyCharacterKey(unsigned char key) {
    // Handled ahead of the table because it sets values instead of stepping them. It returns true
    // because the eye is among the values reset.
    if (key == 'o' || key == 'O') {
        resetViewer();
        return true;
    }
    ViewerState& state = viewerState();
    for (const CharacterBinding& binding : characterBindings) {
        if (binding.key == key) {
            // A refused step leaves the value alone but still reports a camera rebuild, which then
            // reproduces the same view.
            if (!isRefused(state, binding)) {
                state.*binding.field += binding.step;
            }
            return binding.rebuildsCamera;
        }
    }
    return false;
}

void applySpecialKey(int key) {
    ViewerState& state = viewerState();
    for (const SpecialBinding& binding : specialBindings) {
        if (binding.key == key) {
            state.*binding.field += binding.step;
            return;
        }
    }
}

void handleKey(unsigned char key, int, int) {
    // The camera is placed before the redraw is requested, because drawScene builds on the
    // modelview matrix and never reads the eye values. glutPostRedisplay only marks the window;
    // GLUT draws later, from its main loop.
    if (applyCharacterKey(key)) {
        applyView();
    }
    glutPostRedisplay();
}

void handleSpecialKey(int key, int, int) {
    applySpecialKey(key);
    glutPostRedisplay();
}

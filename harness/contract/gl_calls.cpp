// The reading of apitrace's dump and the frame-by-frame check of the calls against the model.
#include "harness/contract/gl_calls.h"

#include <array>
#include <cstdlib>
#include <set>
#include <sstream>

namespace {
// Splits "a = 1, b = {1, 2}, c = \"x, y\"" at the commas outside braces and quotes.
std::vector<std::pair<std::string, std::string>> splitArguments(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> arguments;
    int depth = 0;
    bool quoted = false;
    std::string part;
    // An empty part is dropped, so a call with no arguments gives an empty list. Only the first "
    // = " divides name from value; a part without one keeps its whole text as the value, under an
    // empty name.
    const auto finish = [&] {
        const std::size_t equals = part.find(" = ");
        if (!part.empty()) {
            arguments.emplace_back(equals == std::string::npos ? "" : part.substr(0, equals),
                                   equals == std::string::npos ? part : part.substr(equals + 3));
        }
        part.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        quoted = c == '"' ? !quoted : quoted;
        // Brackets inside quotes don't count. In "a = {1, 2}, b = 3" the first comma is met at
        // depth 1 and stays in the value; the second is met at depth 0 and ends the argument.
        depth += quoted ? 0 : (c == '{' || c == '(') ? 1 : (c == '}' || c == ')') ? -1 : 0;
        if (c == ',' && depth == 0 && !quoted) {
            finish();
            // Steps over the one space after the comma, which would otherwise become the first
            // character of the next name.
            i += i + 1 < text.size() && text[i + 1] == ' ' ? 1u : 0u;
        } else {
            part += c;
        }
    }
    // No comma follows the last argument, so it is still in `part` when the loop ends.
    finish();
    return arguments;
}

// The argument list of a call line: from its first '(' to the matching ')'.
std::string argumentText(const std::string& line, std::size_t open) {
    // `open` is the index of the opening parenthesis itself, so the first turn raises the depth to
    // 1 and the match is where it falls back to 0. Both parentheses are left out of the result.
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = open; i < line.size(); ++i) {
        quoted = line[i] == '"' ? !quoted : quoted;
        if (!quoted && line[i] == '(') {
            ++depth;
        } else if (!quoted && line[i] == ')' && --depth == 0) {
            return line.substr(open + 1, i - open - 1);
        }
    }
    // Without a matching parenthesis on the line, the whole rest of it is taken.
    return line.substr(open + 1);
}
}  // namespace

std::vector<GlCall> parseGlCalls(const std::string& dump) {
    std::vector<GlCall> calls;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        char* end = nullptr;
        const long number = std::strtol(line.c_str(), &end, 10);
        // The index just past the call number, or 0 when the line starts with no number, since
        // strtol then leaves `end` at the start. For "12 glFlush()" it is 2 and `open` is 10, so
        // the name is the 7 characters from index 3.
        const std::size_t nameAt = static_cast<std::size_t>(end - line.c_str());
        const std::size_t open = line.find('(', nameAt);
        // A line counts as a call only if a number, a space and a later '(' are found; other lines
        // of the dump are passed over without a report.
        if (nameAt == 0 || nameAt >= line.size() || line[nameAt] != ' ' || open == std::string::npos ||
            line.find("// fake") != std::string::npos) {
            continue;
        }
        GlCall call;
        call.number = number;
        call.name = line.substr(nameAt + 1, open - nameAt - 1);
        call.arguments = splitArguments(argumentText(line, open));
        call.text = line;
        calls.push_back(call);
    }
    return calls;
}

namespace {
// The GL state the model speaks of, as the calls so far have left it (GL's initial values first).
struct RenderState {
    bool smooth = false, stipple = false, blend = false, depthTest = false;
    std::string smoothHint = "GL_DONT_CARE", shadeModel = "GL_SMOOTH", matrixMode = "GL_MODELVIEW";
    float lineWidth = 1;
    int stippleFactor = 1;
    long stipplePattern = 0xffff;
    std::array<float, 4> clearColour{};
    std::array<float, 3> colour{1, 1, 1};
};

// A missing argument reads as 0, as does a value that is not a number, so callers need no check of
// the argument count.
float number(const GlCall& call, std::size_t i) {
    return i < call.arguments.size() ? std::strtof(call.arguments[i].second.c_str(), nullptr) : 0.0f;
}
std::string word(const GlCall& call, std::size_t i) {
    return i < call.arguments.size() ? call.arguments[i].second : "";
}

// The "glX" prefix takes in glXSwapBuffers too, so the readers of the stream must test for the
// swap before they ask this.
bool isGlxOrQuery(const std::string& name) {
    static const std::set<std::string> plain = {"glFlush", "glFinish", "glGetError"};
    return name.rfind("glX", 0) == 0 || name.rfind("glGet", 0) == 0 || name.rfind("glIs", 0) == 0 ||
           plain.count(name) > 0;
}

// The camera's and the window's calls, made between frames (GLU's gluPerspective and gluLookAt
// come as glMultMatrixd, glMultMatrixf and glTranslated).
bool isCameraCall(const std::string& name) {
    static const std::set<std::string> camera = {"glViewport",    "glMatrixMode",  "glLoadIdentity",
                                                 "glMultMatrixd", "glMultMatrixf", "glTranslated"};
    return camera.count(name) > 0;
}

// Applies a call that sets state the model speaks of; false for any other call.
bool applyState(RenderState& s, const GlCall& call) {
    const std::string& n = call.name;
    if (n == "glEnable" || n == "glDisable") {
        const bool on = n == "glEnable";
        const std::string cap = word(call, 0);
        // Blending and the depth test are followed too, so that a line drawn with them says so;
        // but their calls are none the model's.
        bool* flag = cap == "GL_LINE_SMOOTH"    ? &s.smooth
                     : cap == "GL_LINE_STIPPLE" ? &s.stipple
                     : cap == "GL_BLEND"        ? &s.blend
                     : cap == "GL_DEPTH_TEST"   ? &s.depthTest
                                                : nullptr;
        if (flag != nullptr) {
            *flag = on;
        }
        // For blending and the depth test the flag above is set, yet the result is false: the
        // caller reports the call itself, and stateProblems still sees its effect on the lines
        // drawn later.
        return cap == "GL_LINE_SMOOTH" || cap == "GL_LINE_STIPPLE";
    }
    // A hint for any other target matches no branch of this chain and comes out as false.
    if (n == "glHint" && word(call, 0) == "GL_LINE_SMOOTH_HINT") {
        s.smoothHint = word(call, 1);
    } else if (n == "glShadeModel") {
        s.shadeModel = word(call, 0);
    } else if (n == "glLineWidth") {
        s.lineWidth = number(call, 0);
    } else if (n == "glLineStipple") {
        s.stippleFactor = static_cast<int>(number(call, 0));
        // Base 0 lets strtol read the pattern by its prefix: "0x00ff" gives 255, as "255" does.
        s.stipplePattern = std::strtol(word(call, 1).c_str(), nullptr, 0);
    } else if (n == "glClearColor") {
        s.clearColour = {number(call, 0), number(call, 1), number(call, 2), number(call, 3)};
    } else if (n == "glMatrixMode") {
        s.matrixMode = word(call, 0);
    } else {
        return false;
    }
    return true;
}

// The only state a frame itself sets: the stipple, around the dotted halves.
bool isStippleCall(const GlCall& call) {
    return call.name == "glLineStipple" ||
           ((call.name == "glEnable" || call.name == "glDisable") && word(call, 0) == "GL_LINE_STIPPLE");
}

// What is wrong with the state a half-axis is drawn in.
std::vector<std::string> stateProblems(const RenderState& s, const model::HalfAxis& half) {
    // Collects every mismatch instead of stopping at the first, so one vertex can give several
    // problems.
    std::vector<std::string> p;
    const auto expect = [&](bool holds, const std::string& what) {
        if (!holds) {
            p.push_back(what);
        }
    };
    expect(s.smooth == model::smoothLines, "line smoothing");
    // Compares two truths, not two names: the hint must be GL_NICEST exactly when the model asks
    // for the nicest smoothing, and any other hint counts as not nicest.
    expect((s.smoothHint == "GL_NICEST") == model::nicestSmoothing, "the smoothing hint " + s.smoothHint);
    expect(s.lineWidth == model::lineWidth, "line width " + std::to_string(s.lineWidth));
    expect((s.shadeModel == "GL_FLAT") == model::flatShading, "shading " + s.shadeModel);
    expect(s.blend == model::blending, "blending");
    expect(s.depthTest == model::depthTest, "the depth test");
    expect(s.stipple == half.dotted, half.dotted ? "no stipple" : "a stipple");
    // Factor and pattern matter only while stippling is on, so a solid half passes whatever an
    // earlier dotted one left in them.
    expect(
        !half.dotted ||
            (s.stippleFactor == model::stippleFactor && s.stipplePattern == model::stipplePattern),
        "stipple factor " + std::to_string(s.stippleFactor) + " pattern " + std::to_string(s.stipplePattern));
    return p;
}

// The model's doubles are narrowed to float before the exact comparison, because the call took
// floats: 0.1 as a double is not equal to 0.1f, and would fail unnarrowed.
bool sameVertex(const GlCall& call, const std::array<double, 3>& v) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (number(call, i) != static_cast<float>(v[i])) {
            return false;
        }
    }
    return true;
}

bool sameColour(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Reads one frame from its glClear up to its swap; `at` ends on the swap (or the stream's end).
struct FrameReader {
    const std::vector<GlCall>& calls;
    // Shared with readFrames and with the readers of the other frames, because GL state outlives a
    // swap: what one frame leaves set is what the next one starts with.
    RenderState& state;
    TracedFrame frame;
    // `pushed` and `popped` are never cleared within a frame, so a second push or pop is noticed;
    // `inLines` follows each glBegin and glEnd.
    bool pushed = false, popped = false, inLines = false;
    std::size_t vertices = 0;  // of the half-axes, two each

    void problem(const GlCall& call, const std::string& what) {
        frame.problems.push_back(what + " at " + call.text);
    }

    void vertex(const GlCall& call) {
        // Two vertices make a half, so the running count gives both the half and its end: at count
        // 5 it is the half at index 2 and its second vertex, `to`.
        const std::size_t half = vertices / 2;
        if (half >= model::halfAxes.size()) {
            problem(call, "a vertex after the six half-axes");
        } else {
            const model::HalfAxis& h = model::halfAxes[half];
            if (!sameVertex(call, vertices % 2 == 0 ? h.from : h.to) || !sameColour(state.colour, h.colour)) {
                problem(call, std::string("not the ") + (vertices % 2 == 0 ? "first" : "second") +
                                  " vertex of the " + h.name + " half in its colour");
            }
            // Judged at each vertex, so a wrong state shows up twice for a half, once for each of
            // its ends.
            for (const std::string& p : stateProblems(state, h)) {
                problem(call, std::string("the ") + h.name + " half drawn with " + p);
            }
        }
        // Counts wrong and surplus vertices too: the next vertex is still compared with its own
        // place in the order, and the check at glPopMatrix sees the true total.
        ++vertices;
    }

    void body(const GlCall& call) {
        const std::string& n = call.name;
        // This branch comes first because GL allows few calls between glBegin and glEnd. Anything
        // but a colour, a vertex or the end is reported and not applied to the state, queries
        // included.
        if (inLines) {
            if (n == "glColor3f") {
                state.colour = {number(call, 0), number(call, 1), number(call, 2)};
            } else if (n == "glVertex3f") {
                vertex(call);
            } else if (n == "glEnd") {
                inLines = false;
            } else {
                problem(call, "a call between glBegin and glEnd other than a colour or vertex");
            }
        } else if (n == "glPushMatrix") {
            if (pushed || state.matrixMode != "GL_MODELVIEW") {
                problem(call, "a second push, or one of another matrix than the model-view");
            }
            pushed = true;
        } else if (n == "glRotatef" || n == "glTranslatef") {
            // A turn or move after the first vertex would shift only the lines drawn after it, so
            // all of them must come before any vertex.
            if (!pushed || vertices > 0 || popped) {
                problem(call, "a turn or move outside the push, before the lines");
            }
            // Recorded even when misplaced. The flag tells a turn from a move; a turn fills four
            // numbers, the angle and then the axis, and a move fills three and leaves the last at
            // 0.
            frame.transform.push_back({n == "glRotatef",
                                       {number(call, 0), number(call, 1), number(call, 2),
                                        n == "glRotatef" ? number(call, 3) : 0.0f}});
        } else if (n == "glBegin") {
            if (word(call, 0) != "GL_LINES" || !pushed || popped) {
                problem(call, "lines that are not GL_LINES inside the push");
            }
            // The vertex count is not reset here: it runs on through all the glBegin blocks of the
            // frame.
            inLines = true;
        } else if (n == "glColor3f") {
            // A colour set outside glBegin and glEnd stays current, so it is the one the next
            // vertex is compared in.
            state.colour = {number(call, 0), number(call, 1), number(call, 2)};
        } else if (n == "glPopMatrix") {
            if (!pushed || popped || vertices != 2 * model::halfAxes.size()) {
                problem(call, "a pop without its push, or before the six half-axes");
            }
            popped = true;
        } else if (!isGlxOrQuery(n) && !isStippleCall(call)) {
            // Whatever else it is, it changes state inside the frame; followed all the same.
            problem(call,
                    applyState(state, call) ? "GL state set inside the frame" : "a call no frame makes");
        } else if (!isGlxOrQuery(n)) {
            // Only the stipple calls get this far; they are a frame's own, so they are applied
            // without a problem.
            applyState(state, call);
        }
    }

    // `at` must be the index of a glClear. The clear is judged by the clear colour in force at
    // that moment, without its alpha, and the calls after it go to body() one by one.
    std::size_t read(std::size_t at) {
        const GlCall& clear = calls[at];
        const auto& c = state.clearColour;
        if (word(clear, 0) != "GL_COLOR_BUFFER_BIT" || !sameColour({c[0], c[1], c[2]}, model::clearColour)) {
            problem(clear, "not a clear of the colour buffer alone to the model's colour");
        }
        for (++at; at < calls.size() && calls[at].name != "glXSwapBuffers"; ++at) {
            if (calls[at].name == "glClear") {
                // Reported, but it starts no new frame: the calls after it are still counted
                // towards this one.
                problem(calls[at], "a second clear before the swap");
            } else {
                body(calls[at]);
            }
        }
        // The stream ran out, so `swapCall` stays 0. The index returned is past the last call,
        // which ends the caller's loop as well.
        if (at == calls.size()) {
            frame.problems.push_back("the last frame has no swap");
            return at;
        }
        frame.swapCall = calls[at].number;
        // `popped` alone would miss a glBegin still open at the swap, so both are asked.
        if (!popped || inLines) {
            problem(calls[at], "a swap before the lines were ended and the matrix popped");
        }
        return at;
    }
};
}  // namespace

std::vector<TracedFrame> readFrames(const std::vector<GlCall>& calls, std::vector<std::string>& outside) {
    std::vector<TracedFrame> frames;
    // One state for the whole stream, made before the loop, so settings made ahead of the first
    // frame still hold in the later ones.
    RenderState state;
    for (std::size_t at = 0; at < calls.size(); ++at) {
        const GlCall& call = calls[at];
        if (call.name == "glClear") {
            // A new reader for each frame starts its flags and vertex count afresh, while `state`
            // is passed by reference and carries on.
            FrameReader reader{calls, state, {}};
            // Moves the loop on to the frame's swap; the loop's own step then goes past it, so
            // that swap is not taken for one without a frame.
            at = reader.read(at);
            frames.push_back(reader.frame);
        } else if (call.name == "glXSwapBuffers") {
            outside.push_back("a swap with no frame drawn: " + call.text);
        } else if (!isGlxOrQuery(call.name) && !isCameraCall(call.name) && !applyState(state, call)) {
            outside.push_back("a call that changes state no frame needs: " + call.text);
        }
    }
    return frames;
}

// The reference drawing's pictures kept for the rest of one run of ctest: a picture that the model's
// reference drew for some values, size and stipple on an X server is read back by each later test of
// the same run that asks the same of a server of the same configuration, instead of being drawn
// again (some two thirds of a run's requests repeat one, the start picture most of all, and each
// drawing is a GL program's start). The same program, server and driver would draw the same pixels:
// the key holds the reference's arguments and path, the whole environment it inherits (which
// chooses the GL driver and its settings), and what the X server says of itself (vendor and
// release, depth, size, density). Limits: only under ctest (the parent process named "ctest"),
// since a run of ctest is what keeps the built programs and the machine's libraries as they are;
// each run's pictures are in a directory of their own, which the next run removes once that run
// has ended.
#pragma once

#include <string>
#include <vector>

#include "harness/picture/picture.h"

namespace reference_memo {
// The key of a request: the reference's arguments on the named X server. Empty outside ctest, or
// where the server cannot be asked: nothing is kept then.
std::string keyFor(const std::string& displayName, const std::vector<std::string>& arguments);
// The picture kept for `key`, or an empty one.
Picture recall(const std::string& key);
// Keeps `picture` for `key`, atomically; a failure to keep it is no failure of the drawing.
void keep(const std::string& key, const Picture& picture);
}  // namespace reference_memo

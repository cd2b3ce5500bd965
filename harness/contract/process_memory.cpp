// Reading /proc/PID/status and /proc/PID/smaps.
#include "harness/contract/process_memory.h"

#include <fstream>
#include <sstream>

namespace {
// Matches `key` only at the start of the line and returns -1 otherwise, so a result of 0 or more
// means the field was found. stol skips the padding and stops at the unit: "Threads:\t4" gives 4.
long kibAfter(const std::string& line, const std::string& key) {
    return line.rfind(key, 0) == 0 ? std::stol(line.substr(key.size())) : -1;
}
}  // namespace

ProcessMemory processMemory(pid_t pid) {
    ProcessMemory m;
    const std::string dir = "/proc/" + std::to_string(pid) + "/";
    std::ifstream status(dir + "status");
    for (std::string line; std::getline(status, line);) {
        if (kibAfter(line, "RssAnon:") >= 0) {
            m.residentKiB = kibAfter(line, "RssAnon:");
        } else if (kibAfter(line, "Threads:") >= 0) {
            m.threads = static_cast<int>(kibAfter(line, "Threads:"));
        }
    }
    std::ifstream smaps(dir + "smaps");
    bool inHeap = false;
    for (std::string line; std::getline(smaps, line);) {
        // A mapping's header has a space before its first colon ("55d0-55f1 rw-p 0 00:00 0
        // [heap]"), while a field such as "Size: 132 kB" has the colon first.
        const bool mappingLine = line.find(':') == std::string::npos || line.find(' ') < line.find(':');
        if (mappingLine && line.find('-') < line.find(' ')) {
            // Each header sets this anew, so the fields of later mappings are not taken for the
            // heap's.
            inHeap = line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0;
        } else if (inHeap && kibAfter(line, "Size:") >= 0) {
            m.heapSizeKiB = kibAfter(line, "Size:");
        } else if (inHeap && kibAfter(line, "Rss:") >= 0) {
            m.heapResidentKiB = kibAfter(line, "Rss:");
        }
    }
    // If status can't be opened both stay 0 and this is false; a missing heap doesn't count.
    m.read = m.residentKiB > 0 && m.threads > 0;
    return m;
}

std::string describe(const ProcessMemory& m) {
    std::ostringstream text;
    text << "anonymous resident " << m.residentKiB << " KiB, heap " << m.heapSizeKiB << " KiB ("
         << m.heapResidentKiB << " KiB resident), " << m.threads << " threads";
    return text.str();
}

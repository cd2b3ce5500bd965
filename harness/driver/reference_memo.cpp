// The reference drawing's pictures kept for one run of ctest (see reference_memo.h). Each picture is
// a file named by a hash of its key, holding the key itself (compared whole, so that two keys of one
// hash never share a picture) and the pixels as runs of one colour, which the axes' pictures are
// mostly: a 600 × 600 one takes some tens of kilobytes.
#include "harness/driver/reference_memo.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "harness/build_paths.h"

namespace {
namespace fs = std::filesystem;

// A process as "PID-START": its start time (in clock ticks since boot) tells it from a later
// process given the same number. Empty if it has ended.
std::string processId(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) {
        return "";
    }
    std::istringstream fields(stat.substr(afterName + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {  // field 22 is the start time
    }
    return std::to_string(pid) + "-" + field;
}

std::string commandOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The directory of this run of ctest's pictures, made if need be; when this test makes it, the
// directories of runs that have ended are removed. Empty outside ctest.
std::string runDirectory() {
    const pid_t ctest = getppid();
    if (commandOf(ctest) != "ctest") {
        return "";
    }
    const std::string run = processId(ctest);
    const fs::path top = build_paths::referenceMemo;
    std::error_code error;
    fs::create_directories(top, error);
    if (fs::create_directory(top / run, error)) {
        for (const fs::directory_entry& other : fs::directory_iterator(top, error)) {
            const std::string name = other.path().filename().string();
            const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
            if (name != run && processId(pid) != name) {
                fs::remove_all(other.path(), error);
            }
        }
    }
    return fs::is_directory(top / run, error) ? (top / run).string() : "";
}

std::string serverFacts(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) {
        return "";
    }
    const int screen = XDefaultScreen(display);
    std::ostringstream facts;
    facts << XServerVendor(display) << ' ' << XVendorRelease(display) << " depth "
          << XDefaultDepth(display, screen) << " size " << XDisplayWidth(display, screen) << 'x'
          << XDisplayHeight(display, screen) << " mm " << XDisplayWidthMM(display, screen) << 'x'
          << XDisplayHeightMM(display, screen);
    XCloseDisplay(display);
    return facts.str();
}

std::string environmentText() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    std::sort(entries.begin(), entries.end());
    std::string text;
    for (const std::string& entry : entries) {
        text += entry + '\x1f';
    }
    return text;
}

std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

// A key is its run's directory, then the request, the server and the environment, on one line.
constexpr char fieldEnd = '\x1d';

std::string pathFor(const std::string& key) {
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(key)));
    return key.substr(0, key.find(fieldEnd)) + "/" + name;
}

const char* const header = "quorvane reference picture 1";
}  // namespace

std::string reference_memo::keyFor(const std::string& displayName,
                                   const std::vector<std::string>& arguments) {
    const std::string directory = runDirectory();
    const std::string server = directory.empty() ? "" : serverFacts(displayName);
    if (server.empty()) {
        return "";
    }
    std::string request = build_paths::referenceProgram;
    for (const std::string& argument : arguments) {
        request += '\x1f' + argument;
    }
    std::string key = directory + fieldEnd + request + fieldEnd + server + fieldEnd + environmentText();
    std::replace(key.begin(), key.end(), '\n', '\x1e');
    return key;
}

Picture reference_memo::recall(const std::string& key) {
    if (key.empty()) {
        return {};
    }
    std::ifstream in(pathFor(key), std::ios::binary);
    std::string line, storedKey;
    std::getline(in, line);
    std::getline(in, storedKey);
    if (!in || line != header || storedKey != key) {
        return {};
    }
    Picture picture;
    in >> picture.width >> picture.height >> picture.readLeft >> picture.readTop >> picture.readRight >>
        picture.readBottom;
    in.get();
    const std::size_t size =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    if (!in || picture.width <= 0 || picture.height <= 0) {
        return {};
    }
    picture.pixels.reserve(size);
    std::uint32_t count = 0;
    Rgb colour{};
    while (picture.pixels.size() < size && in.read(reinterpret_cast<char*>(&count), sizeof count) &&
           in.read(reinterpret_cast<char*>(&colour), sizeof colour) &&
           count <= size - picture.pixels.size()) {
        picture.pixels.insert(picture.pixels.end(), count, colour);
    }
    return picture.pixels.size() == size ? picture : Picture{};
}

void reference_memo::keep(const std::string& key, const Picture& picture) {
    if (key.empty() || picture.pixels.empty()) {
        return;
    }
    const std::string path = pathFor(key);
    const std::string part = path + "." + std::to_string(getpid());
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << header << '\n'
            << key << '\n'
            << picture.width << ' ' << picture.height << ' ' << picture.readLeft << ' ' << picture.readTop
            << ' ' << picture.readRight << ' ' << picture.readBottom << '\n';
        for (std::size_t i = 0; i < picture.pixels.size();) {
            std::size_t end = i;
            while (end < picture.pixels.size() && picture.pixels[end] == picture.pixels[i]) {
                ++end;
            }
            const auto count = static_cast<std::uint32_t>(end - i);
            out.write(reinterpret_cast<const char*>(&count), sizeof count);
            out.write(reinterpret_cast<const char*>(&picture.pixels[i]), sizeof picture.pixels[i]);
            i = end;
        }
        if (!out.flush()) {
            std::remove(part.c_str());
            return;
        }
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
    }
}

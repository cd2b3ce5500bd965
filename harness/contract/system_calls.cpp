// Reading strace's files and nm's imports, and the small process and folder helpers beside them.
#include "harness/contract/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

const char* const recordedCalls =
    "open,openat,openat2,creat,mkdir,mkdirat,mknod,mknodat,rename,renameat,renameat2,link,linkat,"
    "symlink,symlinkat,unlink,unlinkat,rmdir,truncate,ftruncate,connect,bind,listen";

namespace {
std::vector<std::string> traceFiles(const std::string& prefix) {
    const std::filesystem::path p(prefix);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(p.parent_path())) {
        if (entry.path().filename().string().rfind(p.filename().string() + ".", 0) == 0) {
            files.push_back(entry.path().string());
        }
    }
    return files;
}

std::string callName(const std::string& line) {
    const std::size_t open = line.find('(');
    return open == std::string::npos ? "" : line.substr(0, open);
}

// The flags of an open: the third argument of openat, the second of open, openat2's flags=.
bool opensForWriting(const std::string& name, const std::string& line) {
    static const std::regex writing("O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND|O_TMPFILE");
    if (name == "creat") {
        return true;
    }
    const std::size_t path = line.find('"');
    const std::size_t afterPath = line.find('"', path == std::string::npos ? 0 : path + 1);
    const std::string flags = afterPath == std::string::npos ? line : line.substr(afterPath);
    return std::regex_search(flags.substr(0, flags.find(')')), writing);
}

// The GL driver's own devices, which Mesa opens for reading and writing (and which may be missing):
// a DRM node, or the kernel's udmabuf for buffers it shares with the X server. Neither is a file.
bool opensTheDriversDevice(const std::string& line) {
    return line.find("\"/dev/dri/") != std::string::npos ||
           line.find("\"/dev/udmabuf\"") != std::string::npos;
}

// A truncation of memory that has no name in any folder (memfd_create's, as Mesa and libxshmfence
// make for what they share with the X server), which strace's -y shows as </memfd:NAME>.
bool truncatesAnonymousMemory(const std::string& line) {
    const std::size_t open = line.find('(');
    return open != std::string::npos && line.find("</memfd:", open) == line.find('<', open) &&
           line.find("</memfd:", open) != std::string::npos;
}

bool connectsToItsXServer(const std::string& line, const std::string& displayName) {
    const std::string number = displayName.substr(displayName.find(':') + 1);
    const std::string socket = "/tmp/.X11-unix/X" + number.substr(0, number.find('.'));
    return line.find("sa_family=AF_UNIX") != std::string::npos &&
           (line.find("sun_path=@\"" + socket + "\"") != std::string::npos ||
            line.find("sun_path=\"" + socket + "\"") != std::string::npos);
}
}  // namespace

std::vector<std::string> forbiddenCalls(const std::string& tracePrefix, const std::string& displayName) {
    std::vector<std::string> found;
    for (const std::string& file : traceFiles(tracePrefix)) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            const std::string name = callName(line);
            if (name.empty()) {
                continue;  // "+++ exited with 0 +++", a signal
            }
            const bool opening = name == "open" || name == "openat" || name == "openat2";
            const bool allowed = opening ? !opensForWriting(name, line) || opensTheDriversDevice(line)
                                 : name == "ftruncate"
                                     ? truncatesAnonymousMemory(line)
                                     : name == "connect" && connectsToItsXServer(line, displayName);
            if (!allowed) {
                found.push_back(file.substr(file.rfind('.') + 1) + ": " + line);
            }
        }
    }
    return found;
}

namespace {
// "23440: connect(5<socket:[1066531]>, ...) = -1 ENOENT" as "connect(<socket:[]>, ...) = -1 ENOENT".
std::string withoutNumbersOfTheRun(const std::string& call) {
    static const std::regex descriptor(R"(\b[0-9]+<)"), inode(R"(\[[0-9]+\])");
    const std::size_t colon = call.find(": ");
    const std::string text = colon == std::string::npos ? call : call.substr(colon + 2);
    return std::regex_replace(std::regex_replace(text, descriptor, "<"), inode, "[]");
}
}  // namespace

std::vector<std::string> callsNotAmong(const std::vector<std::string>& calls,
                                       const std::vector<std::string>& others) {
    std::vector<std::string> othersText;
    for (const std::string& other : others) {
        othersText.push_back(withoutNumbersOfTheRun(other));
    }
    std::vector<std::string> left;
    for (const std::string& call : calls) {
        if (std::find(othersText.begin(), othersText.end(), withoutNumbersOfTheRun(call)) ==
            othersText.end()) {
            left.push_back(call);
        }
    }
    return left;
}

std::size_t recordedCallCount(const std::string& tracePrefix) {
    std::size_t count = 0;
    for (const std::string& file : traceFiles(tracePrefix)) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            count += callName(line).empty() ? 0u : 1u;
        }
    }
    return count;
}

std::vector<std::string> dynamicImports(const std::string& nm, const std::string& executable) {
    int status = -1;
    std::istringstream out(commandOutput({nm, "-D", "--undefined-only", executable}, status));
    std::vector<std::string> names;
    if (status != 0) {
        return names;
    }
    // Each line: "                 U getenv@GLIBC_2.2.5" (weak ones "w").
    for (std::string kind, symbol; out >> kind >> symbol;) {
        names.push_back(symbol.substr(0, symbol.find('@')));
    }
    return names;
}

std::vector<std::string> windowsImports(const std::string& objdump, const std::string& executable) {
    int status = -1;
    std::istringstream out(commandOutput({objdump, "-p", executable}, status));
    std::vector<std::string> names;
    if (status != 0) {
        return names;
    }
    // A table starts "\tDLL Name: OPENGL32.dll", then its heading "\tvma: ...", then one import a
    // line: the vma, the hint and the name ("\tf6c8\t   12  glBegin", binutils 2.40), or the vma,
    // the ordinal (<none> for an import by name), the hint and the name ("\t0000f6c8  <none>  000c
    // glBegin", binutils 2.44); a blank line ends it. A line of any other form in a table (an import
    // by ordinal) is kept whole, so that it is reported too.
    static const std::regex entry(R"(^\t[0-9a-fA-F]+\s+(?:<none>\s+)?[0-9a-fA-F]+\s+(\S+)$)");
    std::string dll;
    for (std::string line; std::getline(out, line);) {
        std::smatch m;
        if (line.rfind("\tDLL Name: ", 0) == 0) {
            dll = line.substr(11);
        } else if (line.empty()) {
            dll.clear();
        } else if (!dll.empty() && line.rfind("\tvma:", 0) != 0) {
            names.push_back(dll + "!" + (std::regex_match(line, m, entry) ? m[1].str() : line));
        }
    }
    return names;
}

std::string commandOutput(const std::vector<std::string>& command, int& status) {
    status = -1;
    int pipeEnds[2];
    if (command.empty() || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return "";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& word : command) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[65536];
    for (ssize_t n = read(pipeEnds[0], buffer, sizeof buffer); n > 0;
         n = read(pipeEnds[0], buffer, sizeof buffer)) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    int raw = 0;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) {
        status = WEXITSTATUS(raw);
    }
    return output;
}

std::string makeScratchDirectory(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorvane-" + name + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

void removeScratchDirectory(const std::string& path) {
    std::error_code ignored;
    if (!path.empty()) {
        std::filesystem::remove_all(path, ignored);
    }
}

std::vector<std::string> directoryEntries(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

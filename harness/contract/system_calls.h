// What strace recorded of a run (`strace -f -ff -o PREFIX`, one file a process) and what an
// executable imports (`nm -D --undefined-only`; a Windows one's, `objdump -p`), read as the contract tests
// check them. Limit: strace's text is read as Debian's strace 6 writes it, one call a line.
#pragma once

#include <string>
#include <vector>

// The system calls the side-effect check asks strace to record (its -e trace= list): every way to
// open, create, make, rename, link, remove or cut a file or directory, and to connect, bind or
// listen on a socket.
extern const char* const recordedCalls;

// The recorded calls that break the rule "writes nothing, talks only to its X server": an open for
// writing or creating, any other call of the list above, and a connect to anything but the X
// server of display `displayName` (":N", Xlib's Unix socket /tmp/.X11-unix/XN, abstract or not).
// Each as strace wrote it, with the file it came from. Opens for reading are left aside: the
// dynamic loader's libraries, Mesa's drirc and /sys files and Xlib's .Xauthority are reads of
// the libraries' own, which change nothing.
std::vector<std::string> forbiddenCalls(const std::string& tracePrefix, const std::string& displayName);
// The calls of `calls` (forbiddenCalls' lines) that `others` has no call like: the same call with
// the same arguments and result, whatever the process, descriptor numbers and socket inodes. The
// contract case takes the reference drawing's calls, recorded alike on the same GL driver, for the
// driver's own doings (the Vulkan loader's tries of $XDG_RUNTIME_DIR/wayland-0 under zink).
std::vector<std::string> callsNotAmong(const std::vector<std::string>& calls,
                                       const std::vector<std::string>& others);
// How many calls the trace files hold in all: a check that strace recorded at all.
std::size_t recordedCallCount(const std::string& tracePrefix);

// The names an executable imports from shared libraries, without their versions ("getenv").
std::vector<std::string> dynamicImports(const std::string& nm, const std::string& executable);

// The names a Windows executable imports, from the import tables that a MinGW `objdump -p` prints,
// each as "DLL!name" ("OPENGL32.dll!glBegin"); by ordinal alone, as "DLL!#N".
std::vector<std::string> windowsImports(const std::string& objdump, const std::string& executable);

// Runs a command (no shell: each word as it is) and returns what it wrote to standard output;
// `status` gets its exit status, -1 when it did not exit.
std::string commandOutput(const std::vector<std::string>& command, int& status);

// A fresh empty directory under the temporary folder, and its removal with what is in it.
std::string makeScratchDirectory(const std::string& name);
void removeScratchDirectory(const std::string& path);
// The names in a directory, "." and ".." left out.
std::vector<std::string> directoryEntries(const std::string& path);

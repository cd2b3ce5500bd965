// The program that only the toolchain's start-up and runtime are in: built with the compiler and
// flags of the viewer's executable (cmake/ImportBaseline.cmake), its imports are the toolchain's
// own, which the import cases allow beside the calls the viewer's interface names. It has a local
// array, which the stack protector guards, so that the protector's runtime is among them; on
// Windows it makes the C library calls of the viewer's error path (formatting a message and
// printing it to stderr), since MinGW links its own formatting code statically and that code's
// imports come with them. It does nothing when run.
#include <cstdarg>
#include <cstdio>

namespace {
#ifdef _WIN32
void report(const char* format, ...) {
    char message[64];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "%s\n", message);
}
#endif

int guarded(int argc) {
    volatile char buffer[16] = {};
    buffer[argc % 16] = 1;
    return buffer[0];
}
}  // namespace

int main(int argc, char**) {
#ifdef _WIN32
    if (argc > 99) {
        report("%d", argc);
    }
#endif
    return guarded(argc) == 2 ? 1 : 0;
}

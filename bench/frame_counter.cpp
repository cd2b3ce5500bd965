// Preloaded (LD_PRELOAD) into each measured program alike: counts its buffer swaps into a shared
// 8-byte file named by $QUORVANE_BENCH_FRAME_COUNTER, which the benchmark reads while it runs.
// Limits: counts only glXSwapBuffers calls made through the dynamic linker (as GLUT makes them);
// without the variable, or when the file cannot be mapped, it passes swaps through uncounted.
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {
using SwapBuffers = void (*)(Display*, GLXDrawable);

std::uint64_t* frameCount = nullptr;
SwapBuffers realSwapBuffers = nullptr;

// Set up at load time, before the program runs, so a swap costs only the call and an add.
__attribute__((constructor)) void mapFrameCount() {
    realSwapBuffers = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    const char* path = std::getenv("QUORVANE_BENCH_FRAME_COUNTER");
    if (path == nullptr) {
        return;
    }
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    void* shared = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (shared != MAP_FAILED) {
        frameCount = static_cast<std::uint64_t*>(shared);
    }
}
}  // namespace

// Counted before the swap, so that whenever the X server shows a frame, its count is already there.
extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
    if (frameCount != nullptr) {
        __atomic_fetch_add(frameCount, 1, __ATOMIC_RELEASE);
    }
    realSwapBuffers(dpy, drawable);
}

// Sanitizer builds only: keeps Mesa's GL driver loaded until the process ends. Mesa unloads it
// when GLUT closes the display, before LeakSanitizer reports at exit, and the report could then
// not name the driver for the allocations still held there, so no suppression could tell them
// from ours. Linked into every executable; it replaces dlclose for the whole process.
// Limit: a driver is recognised by "/dri/" in its path, as Mesa installs them.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {
using CloseFunction = int (*)(void*);

bool isGlDriver(void* handle) {
    link_map* map = nullptr;
    return dlinfo(handle, RTLD_DI_LINKMAP, static_cast<void*>(&map)) == 0 && map != nullptr &&
           map->l_name != nullptr && std::strstr(map->l_name, "/dri/") != nullptr;
}
}  // namespace

// A driver's handle is kept open; every other one goes on to the sanitizer's dlclose, and so to
// the C library's.
extern "C" int dlclose(void* handle) {
    if (isGlDriver(handle)) {
        return 0;
    }
    static const auto next = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "dlclose"));
    return next(handle);
}

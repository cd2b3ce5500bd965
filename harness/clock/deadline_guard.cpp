// Preloaded (LD_PRELOAD) before libfaketime into a program on the fast clock: hands libfaketime
// every timed wait on a condition variable but those whose deadline it cannot carry, and waits for
// those without a deadline.
//
// Why: libfaketime (0.9.10, given a rate) takes a deadline less its fake now in 64-bit nanoseconds,
// which overflows for a deadline more than 2^63 ns (292 years) ahead: the wait then ends at once
// with ETIMEDOUT (a probe waiting until 2^64 ns after the epoch returns 110 at once, one waiting
// 2^63 ns less a few seconds ahead still waits). Mesa's lavapipe waits "for ever" with a deadline of
// 2^64 ns after the epoch, so under libfaketime zink on lavapipe presents no frame at all.
// Why waiting without a deadline changes nothing a run could see: a deadline under 2^63 ns after
// its clock's zero is less than 2^63 ns ahead of any now, and goes to libfaketime as it was; one at
// or past it is on the realtime clock the year 2262 or later, on the monotonic one 292 years of
// uptime, the nearer of them over 23 real days ahead at an hour a second.
// Limits: only pthread_cond_timedwait, the one call a driver was seen to make with such a deadline;
// sem_timedwait and the rest go to libfaketime as they are.
#include <dlfcn.h>
#include <pthread.h>

#include <ctime>

namespace {
using TimedWait = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);

// 2^63 ns in whole seconds: a deadline below it is less than 2^63 ns after any now of 0 or later.
constexpr time_t firstUncarried = 9223372036;

TimedWait nextTimedWait = nullptr;

// Found at load time, before the program runs any thread of its own.
__attribute__((constructor)) void findNextTimedWait() {
    nextTimedWait = reinterpret_cast<TimedWait>(dlsym(RTLD_NEXT, "pthread_cond_timedwait"));
}
}  // namespace

// The parameters have the names of the C library's declaration, which are reserved.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" int pthread_cond_timedwait(pthread_cond_t* __cond, pthread_mutex_t* __mutex,
                                      const timespec* __abstime) {
    if (__abstime->tv_sec >= firstUncarried) {
        return pthread_cond_wait(__cond, __mutex);
    }
    return nextTimedWait(__cond, __mutex, __abstime);
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

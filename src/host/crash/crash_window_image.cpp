#include "host/crash/crash_window_image.h"

#include <atomic>

namespace Brel {

namespace {

// Lock-free so that the signal handler can read it.
std::atomic<CrashWindowImageSource> g_windowImageSource{nullptr};
static_assert(std::atomic<CrashWindowImageSource>::is_always_lock_free);

}  // namespace

void SetCrashWindowImageSource(CrashWindowImageSource source) { g_windowImageSource.store(source); }

CrashWindowImageSource GetCrashWindowImageSource() { return g_windowImageSource.load(); }

}  // namespace Brel

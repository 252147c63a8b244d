#include "framework/foundation/app_hooks.h"

#include <atomic>

namespace Kiln {

namespace {
std::atomic<AppHooks*> g_app{nullptr};
}

AppHooks* app_hooks() { return g_app.load(std::memory_order_acquire); }

AppHooks* set_app_hooks(AppHooks* app) { return g_app.exchange(app, std::memory_order_acq_rel); }

}  // namespace Kiln

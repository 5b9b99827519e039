#include "platform_window/gl_driver_environment.h"

namespace {
// One driver load for the whole program; leak reports then name the driver's own allocations.
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new vemra::platform::testing::GlDriverEnvironment);
}  // namespace

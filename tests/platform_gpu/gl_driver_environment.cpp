#include "platform_window/gl_driver_environment.h"

namespace {
const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new vemra::platform::testing::GlDriverEnvironment);
}  // namespace

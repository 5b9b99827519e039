#pragma once
// Names the calling thread for debuggers and `top -H`. Linux keeps at most 15 bytes; longer names are cut.
#include <string>
#include <string_view>

namespace vemra::platform {

inline constexpr std::size_t kMaxThreadNameLength = 15;

void SetCurrentThreadName(std::string_view name);
std::string CurrentThreadName();

}  // namespace vemra::platform

#pragma once

// printf into a string of at most kMaxLength characters; longer output is cut.

#include <cstdarg>
#include <cstddef>
#include <string>

namespace Ov {

constexpr std::size_t kFormatStringMaxLength = 1023;

void FormatString(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same with a va_list, for other formatters with a limit of their own.
void FormatStringV(std::string& out, std::size_t maxLength, const char* format, va_list arguments);

}  // namespace Ov

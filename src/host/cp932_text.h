#pragma once
// System text (UTF-8: user names, clipboard contents) handed to scripts, which work in CP932.
#include <string>
#include <string_view>

namespace Torvan {

// UTF-8 -> CP932. A character CP932 cannot hold, or a byte that is not UTF-8, becomes '?'; the text
// never comes back empty because of one bad character. Stops at the first zero byte.
std::string Utf8ToCp932Lossy(std::string_view utf8);

}  // namespace Torvan

#pragma once
// Text crossing between scripts, which work in CP932, and the system (UTF-8: user names, clipboard
// contents, window captions).
#include <string>
#include <string_view>

namespace Torvan {

// UTF-8 -> CP932. A character CP932 cannot hold, or a byte that is not UTF-8, becomes '?'; the text
// never comes back empty because of one bad character. Stops at the first zero byte.
std::string Utf8ToCp932Lossy(std::string_view utf8);

// CP932 -> UTF-8, with the same rules the other way round.
std::string Cp932ToUtf8Lossy(std::string_view cp932);

}  // namespace Torvan

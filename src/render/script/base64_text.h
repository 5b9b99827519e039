#pragma once

// Standard Base64 (A-Z a-z 0-9 + /, "=" padding). The encoder breaks its text into lines of 76
// characters joined by CR LF, with no break after the last line; the decoder skips every character
// outside the alphabet, so breaks and other noise on input are harmless.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Torvan {

std::string EncodeBase64(const std::uint8_t* bytes, std::size_t count);
// Stops at the first "="; a trailing group of fewer than 2 characters carries no byte.
std::vector<std::uint8_t> DecodeBase64(std::string_view text);

}  // namespace Torvan

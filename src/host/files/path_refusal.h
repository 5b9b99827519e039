#pragma once

// The one shape of the script error that refuses a path: "<operation>: the path '<path>' <why>".

#include <string>
#include <string_view>

namespace Brel {

inline std::string PathRefusal(std::string_view operation, std::string_view path, std::string_view why) {
  std::string message(operation);
  message += ": the path '";
  message += path;
  message += "' ";
  message += why;
  return message;
}

}  // namespace Brel

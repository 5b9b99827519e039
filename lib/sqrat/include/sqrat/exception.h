#pragma once
// The exception native code receives when a script call it made fails; it carries the script error.
#include <exception>
#include <string>
#include <utility>

namespace Sqrat {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace Sqrat

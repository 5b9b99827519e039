#pragma once

// The effects engine's log. Given a base name it writes "<name>.log" (opened and closed for every
// line, so the file is whole after each one), the debug output and standard output; given an empty
// name it is off and every call returns at once, which is how the engine runs. Lines are numbered in
// one sequence over the three levels; only the first three errors of a run are written. Lines may come
// from any thread: numbering and writing happen under the singleton lock.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "effects/runtime/core/object.h"

namespace Ov {

class sLogger : public Singleton {
 public:
  static constexpr std::size_t kMaxMessage = 511;
  static constexpr std::uint32_t kMaxErrors = 3;

  explicit sLogger(const char* baseName);
  ~sLogger() override;

  // The live logger, or null.
  static sLogger* Instance();

  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A text without line prefix.
  void write(const char* format, ...) __attribute__((format(printf, 2, 3)));

  bool on() const { return !fileName_.empty(); }
  const std::string& fileName() const { return fileName_; }
  std::uint32_t lineNumber() const { return lineNumber_; }
  std::uint32_t errorCount() const { return errorCount_; }

 private:
  enum class Level { kLog, kWarning, kError };
  void line(Level level, const char* format, va_list arguments);
  void emit(std::string_view text);

  std::string fileName_;  // base name + ".log"; empty while off
  std::uint32_t lineNumber_ = 0;
  std::uint32_t errorCount_ = 0;
};

}  // namespace Ov

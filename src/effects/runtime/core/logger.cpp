#include "effects/runtime/core/logger.h"

#include <cstdarg>
#include <cstdio>

#include "effects/runtime/core/format_string.h"
#include "effects/runtime/core/local_time.h"
#include "platform/services/debug_output.h"

namespace Ov {
namespace {

sLogger* gLogger = nullptr;

constexpr const char* kRule = "=========================================================\n";
constexpr const char* kCannotCreate = "ログファイルが作成できませんでした";
constexpr const char* kCannotOpen = "ログファイルが開けません";

const char* LinePrefixFormat(int level) {
  switch (level) {
    case 0: return "[ログ #%03d](%s) %s\n";
    case 1: return "[警告 #%03d](%s) %s\n";
    default: return "[エラ- #%03d](%s) %s\n";
  }
}

}  // namespace

sLogger::sLogger(const char* baseName) {
  gLogger = this;
  if (baseName == nullptr || baseName[0] == '\0') return;
  fileName_ = std::string(baseName) + ".log";
  std::FILE* file = std::fopen(fileName_.c_str(), "w");
  if (file == nullptr) {
    vemra::platform::WriteDebugOutput(kCannotCreate);
    return;
  }
  std::fclose(file);
  const LocalTime now = ReadLocalTime();
  std::string header = kRule;
  std::string part;
  FormatString(part, "\t%s\n", baseName);
  header += part;
  FormatString(part, "Compiled : %s %s\n", __DATE__, __TIME__);
  header += part;
  FormatString(part, "Execute : %4d/%02d/%02d %02d:%02d:%02d\n", now.year, now.month, now.day, now.hour,
               now.minute, now.second);
  header += part;
  header += kRule;
  emit(header);
}

sLogger::~sLogger() {
  if (gLogger == this) gLogger = nullptr;
}

sLogger* sLogger::Instance() { return gLogger; }

void sLogger::line(Level level, const char* format, va_list arguments) {
  std::string message;
  FormatStringV(message, kMaxMessage, format, arguments);
  const LocalTime now = ReadLocalTime();
  char clock[16];
  std::snprintf(clock, sizeof(clock), "%02d:%02d:%02d", now.hour, now.minute, now.second);
  Guard guard(mutex());
  if (level == Level::kError && ++errorCount_ > kMaxErrors) return;
  std::string text;
  FormatString(text, LinePrefixFormat(static_cast<int>(level)), static_cast<int>(lineNumber_), clock,
               message.c_str());
  ++lineNumber_;
  emit(text);
}

void sLogger::log(const char* format, ...) {
  if (!on()) return;
  va_list arguments;
  va_start(arguments, format);
  line(Level::kLog, format, arguments);
  va_end(arguments);
}

void sLogger::warning(const char* format, ...) {
  if (!on()) return;
  va_list arguments;
  va_start(arguments, format);
  line(Level::kWarning, format, arguments);
  va_end(arguments);
}

void sLogger::error(const char* format, ...) {
  if (!on()) return;
  va_list arguments;
  va_start(arguments, format);
  line(Level::kError, format, arguments);
  va_end(arguments);
}

void sLogger::write(const char* format, ...) {
  if (!on()) return;
  std::string text;
  va_list arguments;
  va_start(arguments, format);
  FormatStringV(text, kMaxMessage, format, arguments);
  va_end(arguments);
  emit(text);
}

void sLogger::emit(std::string_view text) {
  if (!on()) return;
  Guard guard(mutex());
  text = text.substr(0, kMaxMessage);
  vemra::platform::WriteDebugOutput(text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  std::FILE* file = std::fopen(fileName_.c_str(), "a");
  if (file == nullptr) {
    vemra::platform::WriteDebugOutput(kCannotOpen);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

}  // namespace Ov

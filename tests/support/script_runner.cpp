#include "support/script_runner.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace vemra::testing {

namespace {

// The raised value as text, as the engine's error reports show it.
std::string LastErrorText(HSQUIRRELVM vm) {
  const SQInteger top = sq_gettop(vm);
  sq_getlasterror(vm);
  std::string text = "unknown error";
  const SQChar* chars = nullptr;
  if (SQ_SUCCEEDED(sq_tostring(vm, -1)) && SQ_SUCCEEDED(sq_getstring(vm, -1, &chars)))
    text.assign(chars, static_cast<std::size_t>(sq_getsize(vm, -1)));
  sq_settop(vm, top);
  return text;
}

PrintCapture* activeCapture = nullptr;

}  // namespace

ScriptRun RunScript(HSQUIRRELVM vm, std::string_view source, ScriptRunOptions options) {
  const SQInteger top = sq_gettop(vm);
  const SQBool report = options.reportErrors ? SQTrue : SQFalse;
  ScriptRun run;
  if (SQ_FAILED(sq_compilebuffer(vm, source.data(), static_cast<SQInteger>(source.size()), "test", report))) {
    run = {ScriptRun::Outcome::kDidNotCompile, LastErrorText(vm)};
  } else {
    sq_pushroottable(vm);
    if (SQ_FAILED(sq_call(vm, 1, options.keepResult ? SQTrue : SQFalse, report))) {
      run = {ScriptRun::Outcome::kRaised, LastErrorText(vm)};
    } else if (options.keepResult) {
      sq_remove(vm, -2);  // the closure, under the result
      return run;
    }
  }
  sq_settop(vm, top);
  return run;
}

PrintCapture::PrintCapture() {
  if (activeCapture != nullptr) throw std::logic_error("one print capture at a time");
  activeCapture = this;
}

PrintCapture::~PrintCapture() { activeCapture = nullptr; }

void PrintCapture::Attach(HSQUIRRELVM vm) const { sq_setprintfunc(vm, Print, Print); }

void PrintCapture::Print(HSQUIRRELVM, const SQChar* format, ...) {
  if (activeCapture == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  const int size = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  if (size > 0) {
    std::string& text = activeCapture->text_;
    const std::size_t end = text.size();
    text.resize(end + static_cast<std::size_t>(size) + 1);
    std::vsnprintf(text.data() + end, static_cast<std::size_t>(size) + 1, format, again);
    text.resize(end + static_cast<std::size_t>(size));
  }
  va_end(again);
}

}  // namespace vemra::testing

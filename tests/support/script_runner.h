#pragma once

// Runs script text in a machine the one way tests need it: compiled, then called with the root table as
// `this`, and reported as how far it got and the error it stopped with. What scripts print is collected
// by a PrintCapture.

#include "squirrel.h"

#include <string>
#include <string_view>

namespace vemra::testing {

struct ScriptRun {
  enum class Outcome { kRan, kDidNotCompile, kRaised };
  Outcome outcome = Outcome::kRan;
  // The compiler's message or the raised value as text; empty when the script ran to its end.
  std::string error;

  bool Ran() const { return outcome == Outcome::kRan; }
};

struct ScriptRunOptions {
  // Compile and run errors also go to the machine's error handlers, as the engine's own calls send them.
  bool reportErrors = false;
  // A script that ran leaves its return value pushed on the stack, for the caller to read and pop.
  bool keepResult = false;
};

// Compiles `source` and calls it with the root table as `this`; the stack is left as found, but for the
// value keepResult asks for.
ScriptRun RunScript(HSQUIRRELVM vm, std::string_view source, ScriptRunOptions options = {});

// Collects what the machines it is attached to print, through print() and the error stream, until it
// goes. A print function has no room for a pointer of its own, so one capture is active at a time.
class PrintCapture {
 public:
  PrintCapture();
  ~PrintCapture();
  PrintCapture(const PrintCapture&) = delete;
  PrintCapture& operator=(const PrintCapture&) = delete;

  void Attach(HSQUIRRELVM vm) const;
  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  static void Print(HSQUIRRELVM vm, const SQChar* format, ...);

  std::string text_;
};

}  // namespace vemra::testing

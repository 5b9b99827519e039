#pragma once
// The native failure of a script call made by the engine (a callback, the update function, a
// completion). It is thrown only after the failure has been written to the debug output as a run-time
// error report, so whoever catches it decides only what happens next, never whether to report.
#include <stdexcept>

namespace Torvan {

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Torvan

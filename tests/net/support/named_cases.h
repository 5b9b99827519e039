#pragma once
// A table of test cases, each a name and a body that makes its own world and checks it.
#include <gtest/gtest.h>

#include <functional>
#include <span>

namespace vemra::test {

struct NamedCase {
  const char* name;
  std::function<void()> run;
};

inline void RunNamedCases(std::span<const NamedCase> cases) {
  for (const NamedCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

}  // namespace vemra::test

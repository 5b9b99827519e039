// Regular-expression engine behind the string library's `regexp` class and the sqstd_rex_* API.
// Plain C++ with no VM types, so it can be tested on its own.
//
// Syntax: literals, `\` escapes, `.` (any byte, newline included), `^`/`$` (the position the search
// starts at / the end of the text, not per line), `|`, `( )`, `(?: )`, `[ ]`/`[^ ]` with ranges,
// `* + ?`, `{n}`, `{n,}`, `{n,m}`, the classes `\a \w \s \d \x \c \p \l \u` and their upper-case
// complements, `\b`/`\B` word boundaries, `\t \n \r \f`. No lazy quantifiers, backreferences or
// lookaround.
//
// Matching: leftmost start; at one start the first alternative that matches wins. A quantifier that is
// followed by an element that must consume input stops at the first repeat count from which the rest
// matches (so `a.*b` on "aXbYb" matches "aXb"); at the end of the pattern, or before an element that may
// match empty (`[a-z]+\d*`), it repeats as often as it can. Backtracking is complete, so `match` finds
// a whole-text match whenever one exists. A group inside a repetition reports its first iteration
// (`(a|bc)+` on "abcbc" captures "a").
//
// Hostile input: nesting depth, program size and repeat counts are bounded at compile time; every search
// has a step budget and a backtrack-stack bound, and reports TooComplex instead of running away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sqstd {

class RexProgram;

class Rex {
 public:
  // A matched group as byte offsets into the searched text; a group that took no part is {-1, -1}.
  struct Span {
    std::ptrdiff_t begin = -1;
    std::ptrdiff_t end = -1;
    bool matched() const { return begin >= 0; }
  };
  enum class Outcome { Match, NoMatch, TooComplex };

  static constexpr std::uint64_t kDefaultStepBudget = 20'000'000;

  // Null with `error` set to the reason (a static string) when the pattern is malformed or too large.
  static std::unique_ptr<Rex> compile(std::string_view pattern, const char*& error);
  ~Rex();
  Rex(const Rex&) = delete;
  Rex& operator=(const Rex&) = delete;

  // Number of groups including the whole match (group 0).
  int group_count() const;

  // First match starting at or after `start`; `groups` gets group_count() spans.
  Outcome search(std::string_view text, std::size_t start, std::vector<Span>& groups) const;
  // Whole-text match.
  Outcome match(std::string_view text, std::vector<Span>& groups) const;

  // Lowers the step budget, for tests of the runaway guard.
  void set_step_budget(std::uint64_t steps) { step_budget_ = steps; }

 private:
  explicit Rex(std::unique_ptr<RexProgram> program);
  Outcome run(std::string_view text, std::size_t start, bool whole, std::vector<Span>& groups) const;

  std::unique_ptr<RexProgram> program_;
  std::uint64_t step_budget_ = kDefaultStepBudget;
};

}  // namespace sqstd

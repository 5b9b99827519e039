#include "rex_engine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using sqstd::Rex;

std::unique_ptr<Rex> compile_ok(const std::string& pattern) {
  const char* error = nullptr;
  auto rex = Rex::compile(pattern, error);
  EXPECT_TRUE(rex) << pattern << ": " << (error ? error : "");
  return rex;
}

// "b,e" for the first match, "none" when there is none.
std::string search(const std::string& pattern, const std::string& text, std::size_t start = 0) {
  auto rex = compile_ok(pattern);
  if (!rex) return "bad pattern";
  std::vector<Rex::Span> groups;
  auto outcome = rex->search(text, start, groups);
  if (outcome == Rex::Outcome::TooComplex) return "too complex";
  if (outcome == Rex::Outcome::NoMatch) return "none";
  return std::to_string(groups[0].begin) + "," + std::to_string(groups[0].end);
}

struct SearchCase {
  const char* pattern;
  const char* text;
  const char* expected;
};

TEST(RexEngine, SearchFindsTheDocumentedMatch) {
  const SearchCase cases[] = {
      {"abc", "xxabcxx", "2,5"},
      {"a.c", "a\nc", "0,3"},  // `.` takes a newline too
      {"^ab", "xab", "none"},
      {"b$", "abb", "2,3"},
      {"a|ab", "ab", "0,1"},             // first alternative wins, not the longest
      {"a.*b", "aXbYb", "0,3"},          // a quantifier followed by more pattern stops early
      {"a.*", "aXbYb", "0,5"},           // at the end of the pattern it takes all
      {"[a-z]+\\d*", "abc123x", "0,6"},  // before an element that may match empty too
      {"<(.*)>", "<a><b>", "0,3"},       // the element after a group counts
      {"a{2,3}", "aaaa", "0,3"},
      {"a{2}", "aaaa", "0,2"},
      {"a{2,}", "aaaaa", "0,5"},
      {"xa{2}", "xa", "none"},
      {"[a-c]+", "zzcabz", "2,5"},
      {"[^a-c]+", "abxyc", "2,4"},
      {"[]a]+", "x]a]", "1,4"},
      {"[a-]+", "-a-", "0,3"},
      {"(?:ab)+", "ababa", "0,4"},
      {"\\d+", "ab123c", "2,5"},
      {"\\D+", "12ab3", "2,4"},
      {"\\w+", "  foo_1 ", "2,7"},
      {"\\s+", "a \t\nb", "1,4"},
      {"\\x+", "zzBEEFzz", "2,6"},
      {"\\l+", "ABcdE", "2,4"},
      {"\\u+", "abCDe", "2,4"},
      {"\\a+", "12abC3", "2,5"},
      {"\\p+", "ab!?c", "2,4"},
      {"\\c", "ab\x01", "2,3"},
      {"\\W+", "ab !?c", "2,5"},
      {"\\S+", "  ab ", "2,4"},
      {"\\A+", "ab12c", "2,4"},
      {"\\X+", "afzz0", "2,4"},
      {"\\C",
       "\x01"
       "a",
       "1,2"},
      {"\\P+", "!ab?", "1,3"},
      {"[^\\s]+", " xy ", "1,3"},
      {"[\\d_]+", "a1_2b", "1,4"},
      {"\\t", "a\tb", "1,2"},
      {"\\.", "a.b", "1,2"},
      {"\\bfoo\\b", "a foo b", "2,5"},
      {"\\Boo", "foo", "1,3"},
      {"a.*?b", "aXbYb", "0,3"},  // `?` makes `.*` optional; no lazy mode is needed for this result
      {"(a)\\1", "aa1", "1,3"},   // no backreferences: `\1` is the digit 1
      {"*a", "x*a", "1,3"},       // a leading quantifier stands for itself
      {"a\\", "a\\", "0,2"},
      {"", "abc", "0,0"},
      {"(a*)*b", "aaab", "0,4"},
      {"(a|)*c", "aac", "0,3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(search(c.pattern, c.text), c.expected) << c.pattern << " on " << c.text;
}

TEST(RexEngine, SearchHonoursTheStartOffset) {
  EXPECT_EQ(search("a", "abab", 1), "2,3");
  EXPECT_EQ(search("a", "abab", 3), "none");
  EXPECT_EQ(search("", "ab", 2), "2,2");
}

// `^` is the position the search starts at, so tokenisers can match `^token` at a moving offset.
TEST(RexEngine, CaretAnchorsAtTheStartOffset) {
  const struct {
    const char* pattern;
    const char* text;
    std::size_t start;
    const char* expected;
  } cases[] = {
      {"^a", "aa", 1, "1,2"},          {"^[a-z]+", "12abc", 2, "2,5"},
      {"^[a-z]+", "12abc", 1, "none"},  // anchored: no later start is tried
      {"^[a-z]+", "abc12", 0, "0,3"},  {"x|^a", "bab", 1, "1,2"},
      {"x|^a", "bab", 0, "none"},      {"(^b)?a", "ba", 1, "1,2"},
      {"^$", "ab", 2, "2,2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(search(c.pattern, c.text, c.start), c.expected)
        << c.pattern << " on " << c.text << " from " << c.start;
}

TEST(RexEngine, MatchNeedsTheWholeText) {
  auto rex = compile_ok("ab");
  std::vector<Rex::Span> g;
  EXPECT_EQ(rex->match("abc", g), Rex::Outcome::NoMatch);
  EXPECT_EQ(rex->match("ab", g), Rex::Outcome::Match);
  auto alt = compile_ok("a|ab");
  EXPECT_EQ(alt->match("ab", g), Rex::Outcome::Match);  // backtracks into the second alternative
  auto star = compile_ok("a.*b");
  EXPECT_EQ(star->match("aXbYb", g), Rex::Outcome::Match);
  EXPECT_EQ(g[0].end, 5);
}

TEST(RexEngine, CapturesGroupsInOrderOfOpeningParen) {
  auto rex = compile_ok("(a)(b(c))");
  EXPECT_EQ(rex->group_count(), 4);
  std::vector<Rex::Span> g;
  ASSERT_EQ(rex->search("xabc", 0, g), Rex::Outcome::Match);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0].begin, 1);
  EXPECT_EQ(g[1].begin, 1);
  EXPECT_EQ(g[1].end, 2);
  EXPECT_EQ(g[2].begin, 2);
  EXPECT_EQ(g[2].end, 4);
  EXPECT_EQ(g[3].begin, 3);

  auto optional = compile_ok("(a)(b)?c");
  ASSERT_EQ(optional->search("ac", 0, g), Rex::Outcome::Match);
  EXPECT_TRUE(g[1].matched());
  EXPECT_FALSE(g[2].matched());

  // A group inside a failed branch leaves no trace.
  auto failed = compile_ok("(x)y|xz");
  ASSERT_EQ(failed->search("xz", 0, g), Rex::Outcome::Match);
  EXPECT_FALSE(g[1].matched());
  EXPECT_EQ(compile_ok("(?:a)(b)")->group_count(), 2);
}

TEST(RexEngine, RefusesMalformedPatterns) {
  const std::pair<const char*, const char*> cases[] = {
      {"(a", "expected paren"},           {"((a)", "expected paren"},
      {"[a", "letter expected"},          {"[", "letter expected"},
      {"[a\\", "letter expected"},        {"a{2", ", or } expected"},
      {"a{2,3", ", or } expected"},       {"a{x}", "number expected"},
      {"a{3,2}", "invalid repeat range"}, {"a{70000}", "repeat count too large"},
      {"[z-a]", "invalid range"},         {"[a-\\d]", "invalid range"},
      {"a)", "unexpected ')'"},
  };
  for (const auto& [pattern, message] : cases) {
    const char* error = nullptr;
    EXPECT_FALSE(Rex::compile(pattern, error)) << pattern;
    EXPECT_STREQ(error, message) << pattern;
  }
}

TEST(RexEngine, BoundsHostilePatterns) {
  const char* error = nullptr;
  EXPECT_FALSE(Rex::compile(std::string(500, '(') + std::string(500, ')'), error));
  EXPECT_STREQ(error, "pattern too complex");
  EXPECT_FALSE(Rex::compile("a" + std::string(1000, '*'), error));
  EXPECT_FALSE(Rex::compile("(((a{100}){100}){100})", error));  // a million copies
  EXPECT_STREQ(error, "pattern too complex");

  // Exponential backtracking is cut off by the step budget instead of running away.
  auto rex = compile_ok("(a*)*(a*)*(a*)*b");
  rex->set_step_budget(200'000);
  std::vector<Rex::Span> g;
  EXPECT_EQ(rex->search(std::string(40, 'a'), 0, g), Rex::Outcome::TooComplex);

  // Long texts do not deepen any native recursion.
  auto star = compile_ok("(.)*x");
  ASSERT_EQ(star->search(std::string(200'000, 'y') + "x", 0, g), Rex::Outcome::Match);
  EXPECT_EQ(g[0].end, 200'001);
  auto plain = compile_ok("a.*z");
  EXPECT_EQ(plain->search("a" + std::string(100'000, 'y') + "z", 0, g), Rex::Outcome::Match);
}

// Random mutations of valid patterns must compile or fail cleanly, and searching with what compiles
// must end (under the sanitizer build this also checks memory safety).
TEST(RexEngine, SurvivesMutatedPatterns) {
  const std::string seeds[] = {"(a|b)*c", "[a-z]+\\d{2,3}", "^(?:x|y)?z$", "\\w+@\\w+\\.com", "a{1,}b?"};
  const std::string alphabet = "()[]{}|*+?.^$\\,-:09azAZdwsbB";
  std::mt19937 rng(1234);
  int compiled = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string p = seeds[round % std::size(seeds)];
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = p.empty() ? 0 : rng() % (p.size() + 1);
      char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0: p.insert(p.begin() + static_cast<std::ptrdiff_t>(at), c); break;
        case 1:
          if (at < p.size()) p.erase(at, 1);
          break;
        default:
          if (at < p.size()) p[at] = c;
          break;
      }
    }
    const char* error = nullptr;
    auto rex = Rex::compile(p, error);
    if (!rex) {
      EXPECT_NE(error, nullptr) << p;
      continue;
    }
    ++compiled;
    rex->set_step_budget(100'000);
    std::vector<Rex::Span> g;
    for (const char* text : {"", "abc12 x@y.com", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz!"}) {
      auto outcome = rex->search(text, 0, g);
      if (outcome == Rex::Outcome::Match) {
        EXPECT_LE(g[0].begin, g[0].end) << p;
        EXPECT_LE(g[0].end, static_cast<std::ptrdiff_t>(std::string(text).size())) << p;
      }
    }
  }
  EXPECT_GT(compiled, 500);
}

}  // namespace

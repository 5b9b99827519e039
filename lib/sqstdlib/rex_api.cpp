// The C interface of the regular-expression engine (sqstd_rex_*). An SQRex keeps the compiled pattern
// and the groups of its last successful search, as pointers into the text that was searched.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "rex_engine.h"
#include "sqstdstring.h"

struct SQRex {
  std::unique_ptr<sqstd::Rex> rex;
  const SQChar* text = nullptr;
  std::vector<sqstd::Rex::Span> groups;
};

namespace {

SQBool run(SQRex* exp, const SQChar* begin, const SQChar* end, bool whole) {
  if (!exp || !begin || end < begin) return SQFalse;
  std::string_view text(begin, static_cast<std::size_t>(end - begin));
  auto outcome = whole ? exp->rex->match(text, exp->groups) : exp->rex->search(text, 0, exp->groups);
  if (outcome != sqstd::Rex::Outcome::Match) {
    exp->groups.clear();
    return SQFalse;
  }
  exp->text = begin;
  return SQTrue;
}

}  // namespace

SQRex* sqstd_rex_compile(const SQChar* pattern, const SQChar** error) {
  const char* message = nullptr;
  auto rex = sqstd::Rex::compile(pattern ? pattern : "", message);
  if (!rex) {
    if (error) *error = message;
    return nullptr;
  }
  auto* exp = new (std::nothrow) SQRex;
  if (!exp) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  exp->rex = std::move(rex);
  return exp;
}

void sqstd_rex_free(SQRex* exp) { delete exp; }

SQBool sqstd_rex_match(SQRex* exp, const SQChar* text) {
  return text ? run(exp, text, text + std::strlen(text), true) : SQFalse;
}

SQBool sqstd_rex_searchrange(SQRex* exp, const SQChar* text_begin, const SQChar* text_end,
                             const SQChar** out_begin, const SQChar** out_end) {
  if (!run(exp, text_begin, text_end, false)) return SQFalse;
  if (out_begin) *out_begin = text_begin + exp->groups[0].begin;
  if (out_end) *out_end = text_begin + exp->groups[0].end;
  return SQTrue;
}

SQBool sqstd_rex_search(SQRex* exp, const SQChar* text, const SQChar** out_begin, const SQChar** out_end) {
  return text ? sqstd_rex_searchrange(exp, text, text + std::strlen(text), out_begin, out_end) : SQFalse;
}

SQInteger sqstd_rex_getsubexpcount(SQRex* exp) { return exp ? exp->rex->group_count() : 0; }

SQBool sqstd_rex_getsubexp(SQRex* exp, SQInteger n, SQRexMatch* subexp) {
  if (!exp || !subexp || n < 0 || static_cast<std::size_t>(n) >= exp->groups.size()) return SQFalse;
  const auto& g = exp->groups[static_cast<std::size_t>(n)];
  if (!g.matched()) {
    subexp->begin = nullptr;
    subexp->len = 0;
  } else {
    subexp->begin = exp->text + g.begin;
    subexp->len = static_cast<SQInteger>(g.end - g.begin);
  }
  return SQTrue;
}

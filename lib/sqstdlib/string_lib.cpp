#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "format_core.h"
#include "library_support.h"
#include "rex_engine.h"
#include "sqstdstring.h"

namespace sqstd {
namespace {

// Formats the string at `idx` with the values above it into `out`. Arguments are read into a stack
// array (a heap one only for unusually long argument lists) so that ordinary calls allocate nothing.
SQRESULT format_from_stack(HSQUIRRELVM v, SQInteger idx, FormatOutput& out) {
  const SQInteger top = sq_gettop(v);
  const SQInteger first = idx > 0 ? idx : top + idx + 1;
  if (sq_gettype(v, first) != OT_STRING) return sq_throwerror(v, "format string expected");
  const std::size_t count = top > first ? static_cast<std::size_t>(top - first) : 0;
  FormatArg inline_args[16];
  std::vector<FormatArg> heap_args;
  FormatArg* args = inline_args;
  if (count > std::size(inline_args)) {
    heap_args.resize(count);
    args = heap_args.data();
  }
  for (std::size_t n = 0; n < count; ++n) {
    const SQInteger i = first + 1 + static_cast<SQInteger>(n);
    switch (sq_gettype(v, i)) {
      case OT_INTEGER: {
        SQInteger value = 0;
        sq_getinteger(v, i, &value);
        args[n] = FormatArg::of_integer(value);
        break;
      }
      case OT_FLOAT: {
        SQFloat value = 0;
        sq_getfloat(v, i, &value);
        args[n] = FormatArg::of_float(value);
        break;
      }
      case OT_STRING: args[n] = FormatArg::of_string(string_arg(v, i)); break;
      default: args[n] = FormatArg::other(); break;
    }
  }
  const char* error = format_into(out, string_arg(v, first), std::span<const FormatArg>(args, count));
  if (error) return sq_throwerror(v, error);
  return SQ_OK;
}

SQInteger string_format(HSQUIRRELVM v) {
  FormatOutput text;
  if (SQ_FAILED(format_from_stack(v, 2, text))) return SQ_ERROR;
  sq_pushstring(v, text.view().data(), static_cast<SQInteger>(text.view().size()));
  return 1;
}

// White space as C isspace sees it in the "C" locale.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

SQInteger push_trimmed(HSQUIRRELVM v, bool left, bool right) {
  std::string_view s = string_arg(v, 2);
  std::size_t b = 0, e = s.size();
  if (left) {
    while (b < e && is_space(s[b])) ++b;
  }
  if (right) {
    while (e > b && is_space(s[e - 1])) --e;
  }
  sq_pushstring(v, s.data() + b, static_cast<SQInteger>(e - b));
  return 1;
}

SQInteger string_strip(HSQUIRRELVM v) { return push_trimmed(v, true, true); }
SQInteger string_lstrip(HSQUIRRELVM v) { return push_trimmed(v, true, false); }
SQInteger string_rstrip(HSQUIRRELVM v) { return push_trimmed(v, false, true); }

// Pieces between any of the separator bytes; empty pieces stay, except an empty last piece.
SQInteger string_split(HSQUIRRELVM v) {
  std::string_view s = string_arg(v, 2);
  std::string_view seps = string_arg(v, 3);
  if (seps.empty()) return sq_throwerror(v, "empty separators string");
  sq_newarray(v, 0);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    const bool at_end = i == s.size();
    if (!at_end && seps.find(s[i]) == std::string_view::npos) continue;
    if (!(at_end && i == start)) {
      sq_pushstring(v, s.data() + start, static_cast<SQInteger>(i - start));
      sq_arrayappend(v, -2);
    }
    start = i + 1;
  }
  return 1;
}

const SQRegFunction kStringGlobals[] = {
    {"format", string_format, -2, ".s"}, {"strip", string_strip, 2, ".s"},
    {"lstrip", string_lstrip, 2, ".s"},  {"rstrip", string_rstrip, 2, ".s"},
    {"split", string_split, 3, ".ss"},   {nullptr, nullptr, 0, nullptr},
};

// ---- regexp ----------------------------------------------------------------------------------------

SQInteger release_regexp(SQUserPointer p, SQInteger) {
  delete static_cast<Rex*>(p);
  return 1;
}

Rex* regexp_at(HSQUIRRELVM v) { return static_cast<Rex*>(instance_pointer(v, 1, kRegexpTag)); }

#define SQSTD_REGEXP()      \
  Rex* self = regexp_at(v); \
  if (!self) return sq_throwerror(v, "invalid regexp")

SQInteger regexp_constructor(HSQUIRRELVM v) {
  if (!may_attach(v, 1, kRegexpTag)) return SQ_ERROR;
  const char* error = nullptr;
  std::unique_ptr<Rex> rex;
  try {
    rex = Rex::compile(string_arg(v, 2), error);
  } catch (const std::bad_alloc&) {
    return sq_throwerror(v, "out of memory");
  }
  if (!rex) return sq_throwerror(v, error);
  sq_setinstanceup(v, 1, rex.release());
  sq_setreleasehook(v, 1, release_regexp);
  return 0;
}

SQInteger too_complex(HSQUIRRELVM v) {
  return sq_throwerror(v, "the regular expression is too complex for this text");
}

// Runs a search from the optional start argument; false with nothing pushed when there is no match.
bool search_from_argument(HSQUIRRELVM v, Rex* self, std::vector<Rex::Span>& groups, Rex::Outcome& outcome) {
  std::string_view text = string_arg(v, 2);
  SQInteger start = sq_gettop(v) > 2 ? integer_arg(v, 3) : 0;
  if (start < 0 || static_cast<std::size_t>(start) > text.size()) {
    outcome = Rex::Outcome::NoMatch;
    return false;
  }
  outcome = self->search(text, static_cast<std::size_t>(start), groups);
  return outcome == Rex::Outcome::Match;
}

void push_span(HSQUIRRELVM v, const Rex::Span& span) {
  sq_newtable(v);
  sq_pushinteger(v, span.matched() ? static_cast<SQInteger>(span.begin) : 0);
  set_slot(v, "begin");
  sq_pushinteger(v, span.matched() ? static_cast<SQInteger>(span.end) : 0);
  set_slot(v, "end");
}

SQInteger regexp_search(HSQUIRRELVM v) {
  SQSTD_REGEXP();
  std::vector<Rex::Span> groups;
  Rex::Outcome outcome;
  if (!search_from_argument(v, self, groups, outcome))
    return outcome == Rex::Outcome::TooComplex ? too_complex(v) : 0;
  push_span(v, groups[0]);
  return 1;
}

// An array of {begin, end}: the whole match, then each group; a group that took no part gives {0, 0}.
SQInteger regexp_capture(HSQUIRRELVM v) {
  SQSTD_REGEXP();
  std::vector<Rex::Span> groups;
  Rex::Outcome outcome;
  if (!search_from_argument(v, self, groups, outcome))
    return outcome == Rex::Outcome::TooComplex ? too_complex(v) : 0;
  sq_newarray(v, 0);
  for (const auto& g : groups) {
    push_span(v, g);
    sq_arrayappend(v, -2);
  }
  return 1;
}

SQInteger regexp_match(HSQUIRRELVM v) {
  SQSTD_REGEXP();
  std::vector<Rex::Span> groups;
  auto outcome = self->match(string_arg(v, 2), groups);
  if (outcome == Rex::Outcome::TooComplex) return too_complex(v);
  sq_pushbool(v, outcome == Rex::Outcome::Match ? SQTrue : SQFalse);
  return 1;
}

SQInteger regexp_subexpcount(HSQUIRRELVM v) {
  SQSTD_REGEXP();
  sq_pushinteger(v, self->group_count());
  return 1;
}

SQInteger regexp_typeof(HSQUIRRELVM v) {
  sq_pushstring(v, "regexp", -1);
  return 1;
}

#undef SQSTD_REGEXP

const SQRegFunction kRegexpMethods[] = {
    {"constructor", regexp_constructor, 2, "xs"},
    {"search", regexp_search, -2, "xsn"},
    {"match", regexp_match, 2, "xs"},
    {"capture", regexp_capture, -2, "xsn"},
    {"subexpcount", regexp_subexpcount, 1, "x"},
    {"_typeof", regexp_typeof, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

const NativeClass kRegexpClass = {"std_regexp", nullptr, kRegexpTag, kRegexpMethods};

}  // namespace
}  // namespace sqstd

using namespace sqstd;

SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen, SQChar** output) {
  FormatOutput out;
  if (SQ_FAILED(format_from_stack(v, nformatstringidx, out))) return SQ_ERROR;
  const std::string_view text = out.view();
  SQChar* pad = sq_getscratchpad(v, static_cast<SQInteger>(text.size() + 1));
  if (!pad) return sq_throwerror(v, "out of memory");
  text.copy(pad, text.size());
  pad[text.size()] = '\0';
  if (outlen) *outlen = static_cast<SQInteger>(text.size());
  if (output) *output = pad;
  return SQ_OK;
}

SQRESULT sqstd_register_stringlib(HSQUIRRELVM v) {
  register_functions(v, kStringGlobals);
  return register_class(v, kRegexpClass, "regexp");
}

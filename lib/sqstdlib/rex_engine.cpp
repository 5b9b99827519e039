#include "rex_engine.h"

#include <algorithm>
#include <bitset>
#include <new>
#include <utility>

namespace sqstd {
namespace {

constexpr int kMaxNesting = 200;              // parentheses plus stacked quantifiers
constexpr int kMaxRepeatCount = 0xFFFE;       // largest n or m in {n,m}
constexpr std::size_t kMaxProgram = 200'000;  // instructions after expanding counted repeats
constexpr std::size_t kMaxBacktrack = 2'000'000;

using ByteSet = std::bitset<256>;

// Classes of the `\x` escapes, ASCII only so the result does not depend on the C locale.
bool is_lower(unsigned c) { return c >= 'a' && c <= 'z'; }
bool is_upper(unsigned c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(unsigned c) { return c >= '0' && c <= '9'; }
bool is_alpha(unsigned c) { return is_lower(c) || is_upper(c); }
bool is_word(unsigned c) { return is_alpha(c) || is_digit(c) || c == '_'; }
bool is_space(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_xdigit(unsigned c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_cntrl(unsigned c) { return c < 0x20 || c == 0x7F; }
bool is_punct(unsigned c) { return c > 0x20 && c < 0x7F && !is_alpha(c) && !is_digit(c); }

// Fills `set` for a class letter (`d`, `W`, ...); false when the letter names no class. An upper-case
// letter is the complement of its lower-case class; `\l` and `\u` have no complement.
bool class_escape(char letter, ByteSet& set) {
  bool (*test)(unsigned) = nullptr;
  switch (letter) {
    case 'a':
    case 'A': test = is_alpha; break;
    case 'w':
    case 'W': test = is_word; break;
    case 's':
    case 'S': test = is_space; break;
    case 'd':
    case 'D': test = is_digit; break;
    case 'x':
    case 'X': test = is_xdigit; break;
    case 'c':
    case 'C': test = is_cntrl; break;
    case 'p':
    case 'P': test = is_punct; break;
    case 'l': test = is_lower; break;
    case 'u': test = is_upper; break;
    default: return false;
  }
  for (unsigned c = 0; c < 256; ++c) set[c] = test(c);
  if (letter >= 'A' && letter <= 'Z') set.flip();
  return true;
}

// The byte an escape stands for when it is not a class: `\t \n \r \f`, otherwise the letter itself.
char escaped_char(char letter) {
  switch (letter) {
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    case 'f': return '\f';
    default: return letter;
  }
}

struct Node {
  enum Kind { Empty, Char, Any, Class, Bol, Eol, WordBoundary, NotWordBoundary, Concat, Alt, Group, Repeat };
  Kind kind = Empty;
  unsigned char ch = 0;
  int index = -1;        // class index, or capture number (-1: non-capturing group)
  int min = 0, max = 0;  // Repeat: max -1 means unbounded
  std::vector<std::unique_ptr<Node>> kids;

  explicit Node(Kind k) : kind(k) {}
};
using NodePtr = std::unique_ptr<Node>;

struct CompileError {
  const char* message;
};

class Parser {
 public:
  Parser(std::string_view pattern, std::vector<ByteSet>& classes) : p_(pattern), classes_(classes) {}

  NodePtr parse_pattern() {
    NodePtr root = parse_alternation(0);
    if (pos_ < p_.size()) throw CompileError{"unexpected ')'"};  // only a stray ')' stops the top level
    return root;
  }
  int groups() const { return groups_; }

 private:
  bool at_end() const { return pos_ >= p_.size(); }
  char peek() const { return p_[pos_]; }

  NodePtr parse_alternation(int depth) {
    NodePtr first = parse_sequence(depth);
    if (at_end() || peek() != '|') return first;
    auto alt = std::make_unique<Node>(Node::Alt);
    alt->kids.push_back(std::move(first));
    while (!at_end() && peek() == '|') {
      ++pos_;
      alt->kids.push_back(parse_sequence(depth));
    }
    return alt;
  }

  NodePtr parse_sequence(int depth) {
    auto seq = std::make_unique<Node>(Node::Concat);
    while (!at_end() && peek() != '|' && peek() != ')') seq->kids.push_back(parse_repeat(depth));
    return seq;
  }

  NodePtr parse_repeat(int depth) {
    NodePtr atom = parse_atom(depth);
    while (!at_end() && (peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{')) {
      if (++depth > kMaxNesting) throw CompileError{"pattern too complex"};
      auto rep = std::make_unique<Node>(Node::Repeat);
      char q = p_[pos_++];
      if (q == '*')
        rep->min = 0, rep->max = -1;
      else if (q == '+')
        rep->min = 1, rep->max = -1;
      else if (q == '?')
        rep->min = 0, rep->max = 1;
      else
        parse_counts(*rep);
      rep->kids.push_back(std::move(atom));
      atom = std::move(rep);
    }
    return atom;
  }

  int parse_number() {
    if (at_end() || !is_digit(static_cast<unsigned char>(peek()))) throw CompileError{"number expected"};
    long value = 0;
    while (!at_end() && is_digit(static_cast<unsigned char>(peek()))) {
      value = value * 10 + (p_[pos_++] - '0');
      if (value > kMaxRepeatCount) throw CompileError{"repeat count too large"};
    }
    return static_cast<int>(value);
  }

  // `{n}`, `{n,}` or `{n,m}`; the opening brace is consumed.
  void parse_counts(Node& rep) {
    rep.min = parse_number();
    rep.max = rep.min;
    if (!at_end() && peek() == ',') {
      ++pos_;
      rep.max = (!at_end() && peek() == '}') ? -1 : parse_number();
    }
    if (at_end() || peek() != '}') throw CompileError{", or } expected"};
    ++pos_;
    if (rep.max >= 0 && rep.max < rep.min) throw CompileError{"invalid repeat range"};
  }

  NodePtr parse_atom(int depth) {
    char c = p_[pos_++];
    switch (c) {
      case '(': {
        if (depth + 1 > kMaxNesting) throw CompileError{"pattern too complex"};
        auto group = std::make_unique<Node>(Node::Group);
        if (p_.substr(pos_, 2) == "?:") {
          pos_ += 2;
        } else {
          group->index = ++groups_;
        }
        group->kids.push_back(parse_alternation(depth + 1));
        if (at_end() || peek() != ')') throw CompileError{"expected paren"};
        ++pos_;
        return group;
      }
      case '[': return parse_class();
      case '.': return std::make_unique<Node>(Node::Any);
      case '^': return std::make_unique<Node>(Node::Bol);
      case '$': return std::make_unique<Node>(Node::Eol);
      case '\\': {
        if (at_end()) return literal('\\');  // a trailing backslash stands for itself
        char letter = p_[pos_++];
        if (letter == 'b') return std::make_unique<Node>(Node::WordBoundary);
        if (letter == 'B') return std::make_unique<Node>(Node::NotWordBoundary);
        ByteSet set;
        if (class_escape(letter, set)) return class_node(set);
        return literal(escaped_char(letter));
      }
      default:
        // A quantifier with nothing before it (`*a`, `a|+`) is taken literally.
        return literal(c);
    }
  }

  NodePtr literal(char c) {
    auto n = std::make_unique<Node>(Node::Char);
    n->ch = static_cast<unsigned char>(c);
    return n;
  }

  NodePtr class_node(const ByteSet& set) {
    auto n = std::make_unique<Node>(Node::Class);
    n->index = static_cast<int>(classes_.size());
    classes_.push_back(set);
    return n;
  }

  // One class member: a byte, or a whole set for `\d` and friends (then `single` is false).
  bool class_member(ByteSet& set, unsigned char& single) {
    if (at_end()) throw CompileError{"letter expected"};
    char c = p_[pos_++];
    if (c != '\\') {
      single = static_cast<unsigned char>(c);
      return true;
    }
    if (at_end()) throw CompileError{"letter expected"};
    char letter = p_[pos_++];
    if (class_escape(letter, set)) return false;
    single = static_cast<unsigned char>(escaped_char(letter));
    return true;
  }

  NodePtr parse_class() {
    ByteSet set;
    bool negate = !at_end() && peek() == '^';
    if (negate) ++pos_;
    bool first = true;
    while (true) {
      if (at_end()) throw CompileError{"letter expected"};
      if (peek() == ']' && !first) break;
      first = false;
      ByteSet members;
      unsigned char lo = 0;
      if (!class_member(members, lo)) {
        set |= members;
        continue;
      }
      if (pos_ + 1 < p_.size() && peek() == '-' && p_[pos_ + 1] != ']') {
        ++pos_;
        unsigned char hi = 0;
        if (!class_member(members, hi) || hi < lo) throw CompileError{"invalid range"};
        for (unsigned c = lo; c <= hi; ++c) set[c] = true;
      } else {
        set[lo] = true;
      }
    }
    ++pos_;  // ']'
    if (negate) set.flip();
    return class_node(set);
  }

  std::string_view p_;
  std::size_t pos_ = 0;
  int groups_ = 0;
  std::vector<ByteSet>& classes_;
};

bool nullable(const Node& n) {
  switch (n.kind) {
    case Node::Char:
    case Node::Any:
    case Node::Class: return false;
    case Node::Concat:
      return std::all_of(n.kids.begin(), n.kids.end(), [](const NodePtr& k) { return nullable(*k); });
    case Node::Alt:
      return std::any_of(n.kids.begin(), n.kids.end(), [](const NodePtr& k) { return nullable(*k); });
    case Node::Group: return nullable(*n.kids[0]);
    case Node::Repeat: return n.min == 0 || nullable(*n.kids[0]);
    default: return true;
  }
}

}  // namespace

// Backtracking program. Registers hold capture offsets (2 per group, group 0 first) followed by loop
// marks. Instructions:
//   Char c        consume byte c               Any           consume any byte
//   Set i         consume a byte in class i    Split x, y    continue at x; on failure retry at y
//   Jump x        continue at x                Save r        register r := position, if r is unset
//   Mark r        register r := position (loop entry)
//   Progress r    fail when the position still equals register r (an iteration that consumed nothing)
//   Bol / Eol     position is the start / the end   WordB / NotWordB   (not) at a word boundary
//   Match         success (a whole-text match also needs the position at the end)
class RexProgram {
 public:
  enum Op : std::uint8_t {
    Char,
    Any,
    Set,
    Split,
    Jump,
    Save,
    Mark,
    Progress,
    Bol,
    Eol,
    WordB,
    NotWordB,
    Match
  };
  struct Inst {
    Op op;
    int x = 0;
    int y = 0;
  };

  std::vector<Inst> code;
  std::vector<ByteSet> classes;
  int groups = 1;
  int marks = 0;

  int registers() const { return groups * 2 + marks; }

  // `next` is the element that follows `n` in the pattern (looking past the ends of groups), or null.
  void generate(const Node& n, const Node* next) {
    switch (n.kind) {
      case Node::Empty: break;
      case Node::Char: emit(Char, n.ch); break;
      case Node::Any: emit(Any); break;
      case Node::Class: emit(Set, n.index); break;
      case Node::Bol: emit(Bol); break;
      case Node::Eol: emit(Eol); break;
      case Node::WordBoundary: emit(WordB); break;
      case Node::NotWordBoundary: emit(NotWordB); break;
      case Node::Concat:
        for (std::size_t i = 0; i < n.kids.size(); ++i) {
          generate(*n.kids[i], i + 1 < n.kids.size() ? n.kids[i + 1].get() : next);
        }
        break;
      case Node::Alt: generate_alternation(n, next); break;
      case Node::Group:
        if (n.index >= 0) emit(Save, n.index * 2);
        generate(*n.kids[0], next);
        if (n.index >= 0) emit(Save, n.index * 2 + 1);
        break;
      case Node::Repeat: generate_repeat(n, next); break;
    }
  }

 private:
  int here() const { return static_cast<int>(code.size()); }
  int emit(Op op, int x = 0, int y = 0) {
    if (code.size() >= kMaxProgram) throw CompileError{"pattern too complex"};
    code.push_back({op, x, y});
    return here() - 1;
  }

  void generate_alternation(const Node& n, const Node* next) {
    std::vector<int> jumps_to_end;
    for (std::size_t i = 0; i < n.kids.size(); ++i) {
      if (i + 1 == n.kids.size()) {
        generate(*n.kids[i], next);
        break;
      }
      int split = emit(Split);
      code[split].x = here();
      generate(*n.kids[i], next);
      jumps_to_end.push_back(emit(Jump));
      code[split].y = here();
    }
    for (int j : jumps_to_end) code[j].x = here();
  }

  // A branch point that prefers `stay` (one more repeat) when greedy and the exit otherwise; the
  // targets are patched by the caller through the returned index.
  void set_preference(int split, int stay, int leave, bool greedy) {
    code[split].x = greedy ? stay : leave;
    code[split].y = greedy ? leave : stay;
  }

  // A repeat followed by an element that must consume input stops at the first count from which the
  // rest matches; at the end of the pattern, or before something that may match empty, it is greedy.
  void generate_repeat(const Node& n, const Node* next) {
    const Node& body = *n.kids[0];
    const bool greedy = !next || nullable(*next);
    for (int i = 0; i < n.min; ++i) generate(body, next);
    if (n.max < 0) {
      const bool guard = nullable(body);
      const int mark = guard ? groups * 2 + marks++ : 0;
      int split = emit(Split);
      int body_start = here();
      if (guard) emit(Mark, mark);
      generate(body, next);
      if (guard) emit(Progress, mark);
      emit(Jump, split);
      set_preference(split, body_start, here(), greedy);
      return;
    }
    std::vector<int> splits;
    for (int i = n.min; i < n.max; ++i) {
      splits.push_back(emit(Split));
      int body_start = here();
      generate(body, next);
      code[splits.back()].x = body_start;  // exit patched below
    }
    for (int s : splits) set_preference(s, code[s].x, here(), greedy);
  }
};

namespace {

// Backtrack entry: a branch to resume ({pc, position}) or a register to restore ({-1 - register, value}).
struct Backtrack {
  int pc_or_register;
  std::ptrdiff_t value;
};

}  // namespace

std::unique_ptr<Rex> Rex::compile(std::string_view pattern, const char*& error) {
  auto program = std::make_unique<RexProgram>();
  try {
    Parser parser(pattern, program->classes);
    NodePtr root = parser.parse_pattern();
    program->groups = parser.groups() + 1;
    program->generate(*root, nullptr);
    program->code.push_back({RexProgram::Match});
  } catch (const CompileError& e) {
    error = e.message;
    return nullptr;
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return nullptr;
  }
  error = nullptr;
  return std::unique_ptr<Rex>(new Rex(std::move(program)));
}

Rex::Rex(std::unique_ptr<RexProgram> program) : program_(std::move(program)) {}
Rex::~Rex() = default;

int Rex::group_count() const { return program_->groups; }

Rex::Outcome Rex::search(std::string_view text, std::size_t start, std::vector<Span>& groups) const {
  return run(text, start, false, groups);
}

Rex::Outcome Rex::match(std::string_view text, std::vector<Span>& groups) const {
  return run(text, 0, true, groups);
}

Rex::Outcome Rex::run(std::string_view text, std::size_t start, bool whole, std::vector<Span>& groups) const {
  using P = RexProgram;
  const P& prog = *program_;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(text.size());
  const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(text[i]); };
  const auto word_at = [&](std::ptrdiff_t i) { return i >= 0 && i < n && is_word(byte(i)); };
  // `^` matches where the search starts, not only at the text's first byte: tokenisers match
  // `^token` at a moving offset.
  const std::ptrdiff_t bol = static_cast<std::ptrdiff_t>(start);
  const bool anchored = prog.code[0].op == P::Bol;

  groups.assign(prog.groups, Span{});
  std::vector<std::ptrdiff_t> regs(prog.registers());
  std::vector<Backtrack> stack;
  std::uint64_t steps = 0;

  for (std::ptrdiff_t first = static_cast<std::ptrdiff_t>(start); first <= n; ++first) {
    if (anchored && first > bol) break;
    std::fill(regs.begin(), regs.end(), -1);
    stack.clear();
    int pc = 0;
    std::ptrdiff_t sp = first;
    while (true) {
      if (++steps > step_budget_ || stack.size() > kMaxBacktrack) return Outcome::TooComplex;
      const P::Inst& in = prog.code[pc];
      bool ok = true;
      switch (in.op) {
        case P::Char:
          ok = sp < n && byte(sp) == in.x;
          ++sp;
          ++pc;
          break;
        case P::Any:
          ok = sp < n;
          ++sp;
          ++pc;
          break;
        case P::Set:
          ok = sp < n && prog.classes[in.x][byte(sp)];
          ++sp;
          ++pc;
          break;
        case P::Split:
          stack.push_back({in.y, sp});
          pc = in.x;
          break;
        case P::Jump: pc = in.x; break;
        case P::Save:
          // A group inside a repetition keeps what its first iteration captured.
          if (regs[in.x] < 0) {
            stack.push_back({-1 - in.x, regs[in.x]});
            regs[in.x] = sp;
          }
          ++pc;
          break;
        case P::Mark:
          stack.push_back({-1 - in.x, regs[in.x]});
          regs[in.x] = sp;
          ++pc;
          break;
        case P::Progress:
          ok = regs[in.x] != sp;
          ++pc;
          break;
        case P::Bol:
          ok = sp == bol;
          ++pc;
          break;
        case P::Eol:
          ok = sp == n;
          ++pc;
          break;
        case P::WordB:
          ok = word_at(sp - 1) != word_at(sp);
          ++pc;
          break;
        case P::NotWordB:
          ok = word_at(sp - 1) == word_at(sp);
          ++pc;
          break;
        case P::Match:
          if (!whole || sp == n) {
            groups[0] = {first, sp};
            for (int g = 1; g < prog.groups; ++g) {
              if (regs[g * 2] >= 0 && regs[g * 2 + 1] >= 0) groups[g] = {regs[g * 2], regs[g * 2 + 1]};
            }
            return Outcome::Match;
          }
          ok = false;
          break;
      }
      if (ok) continue;
      // Unwind to the latest branch, restoring registers on the way.
      bool resumed = false;
      while (!stack.empty()) {
        Backtrack b = stack.back();
        stack.pop_back();
        if (b.pc_or_register < 0) {
          regs[-1 - b.pc_or_register] = b.value;
          continue;
        }
        pc = b.pc_or_register;
        sp = b.value;
        resumed = true;
        break;
      }
      if (!resumed) break;
    }
    if (whole) break;
  }
  return Outcome::NoMatch;
}

}  // namespace sqstd

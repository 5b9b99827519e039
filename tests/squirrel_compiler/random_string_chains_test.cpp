// Differential test of `+` chains, which the compiler joins into fused instructions by moving
// code it already emitted. Random programs build values with chains of literals, locals, calls
// that log their order, sub-chains, conditionals and assignments, across lines, in loops and
// closures, with `=` and `+=` on locals, table fields and outers. Each program runs as written
// and once more with every step of every chain spelled as its own statement through temporaries
// (nothing to fuse); with strings and numbers only, both must equal the values computed here,
// and with other operand types (null, bools, tables, instances with _add or _tostring) the two
// runs must agree on values, call order and the error with its line. The model family also
// runs its programs written out and read back as compiled closures.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "squirrel.h"

namespace {

// ---- the `+` of strings and numbers --------------------------------------------------------

struct Value {
  enum class Type { Int, Float, Str } type = Type::Int;
  int32_t i = 0;
  SQFloat f = 0;
  std::string s;

  static Value of_int(int32_t v) { return {Type::Int, v, 0, {}}; }
  static Value of_float(SQFloat v) { return {Type::Float, 0, v, {}}; }
  static Value of_str(std::string v) { return {Type::Str, 0, 0, std::move(v)}; }

  std::string text() const {
    if (type == Type::Str) return s;
    if (type == Type::Int) return std::to_string(i);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
  }
  SQFloat as_float() const { return type == Type::Int ? static_cast<SQFloat>(i) : f; }
};

Value add(const Value& a, const Value& b) {
  if (a.type == Value::Type::Str || b.type == Value::Type::Str) return Value::of_str(a.text() + b.text());
  if (a.type == Value::Type::Int && b.type == Value::Type::Int)
    return Value::of_int(static_cast<int32_t>(static_cast<uint32_t>(a.i) + static_cast<uint32_t>(b.i)));
  return Value::of_float(a.as_float() + b.as_float());
}

// How a value reads back through the API; floats keep every digit.
std::string describe_float(SQFloat f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  return buf;
}

std::string describe(const Value& v) {
  switch (v.type) {
    case Value::Type::Int: return "integer:" + std::to_string(v.i);
    case Value::Type::Float: return "float:" + describe_float(v.f);
    default: return "string:" + v.s;
  }
}

// ---- programs -------------------------------------------------------------------------------

struct Chain;

// One operand of a chain. Names are variables or, for the table, "tb.a" / "tb.b".
struct Operand {
  enum class Kind { Literal, Name, Call, Sub, Ternary, Assign } kind = Kind::Literal;
  std::string text;  // Literal: source text; Name: variable; Assign: the variable assigned
  Value value;       // Literal and Assign: the literal's value (strings and numbers only)
  std::string assigned_text;
  int call_id = 0;
  std::vector<Chain> chains;          // Call: the argument; Sub: the chain; Ternary: then, else
  std::string less_left, less_right;  // Ternary condition `less_left < less_right` (integers)
};

struct Chain {
  std::vector<Operand> operands;
  std::vector<int> breaks;  // per operand: 1 newline before its `+`, 2 after it, 0 none
};

struct Statement {
  enum class Kind { Set, Append, Declare, Loop, IfLess, Closure } kind = Kind::Set;
  std::string target;
  Chain chain;
  std::vector<Statement> body;
  std::string less_left, less_right;
  bool guarded = false;  // inside try: the error text becomes a result and the program goes on
};

struct Program {
  std::vector<std::string> params;  // name = source text of the argument
  std::vector<std::string> args;
  std::vector<Value> arg_values;
  std::vector<Statement> statements;
  int padding = 0;  // unused locals that push the chains' registers up to the constant registers
};

const int kMaxDepth = 3;

std::string display(const std::string& name) { return name == "tb.b" ? "tb[\"b\"]" : name; }

std::string temp(char kind, int depth) { return std::string(1, kind) + std::to_string(depth); }

// Prints a program as written, or with each `+` as its own statement on temporaries a<depth>
// (the sum so far) and b<depth> (the next operand), keeping the operands' lines.
class Printer {
 public:
  explicit Printer(bool unfused) : unfused_(unfused) {}

  std::string program(const Program& p) {
    std::string out = "function main(";
    for (size_t k = 0; k < p.params.size(); ++k) out += (k ? ", " : "") + p.params[k];
    out +=
        ") {\n  local z = \"z\", o = \"o\", tb = { a = \"A\", b = 0 }\n"
        "  local pt = PT, ia = IA, is = IS\n" +
        temporaries();
    for (int k = 0; k < p.padding; ++k) out += "  local pad" + std::to_string(k) + " = 0\n";
    for (const Statement& s : p.statements) out += statement(s, "  ");
    out += "}\nmain(";
    for (size_t k = 0; k < p.args.size(); ++k) out += (k ? ", " : "") + p.args[k];
    return out + ")\n";
  }

 private:
  static std::string temporaries() {
    std::string out = "  local";
    for (int d = 0; d <= kMaxDepth + 1; ++d)
      out += (d ? ", " : " ") + temp('a', d) + " = null, " + temp('b', d) + " = null";
    return out + "\n";
  }

  std::string statement(const Statement& s, const std::string& indent) {
    std::string body;
    switch (s.kind) {
      case Statement::Kind::Loop:
        body = indent + "for (local i = 0; i < 3; i++) {\n";
        for (const Statement& inner : s.body) body += statement(inner, indent + "  ");
        return body + indent + "}\n";
      case Statement::Kind::IfLess:
        body = indent + "if (" + s.less_left + " < " + s.less_right + ") {\n";
        for (const Statement& inner : s.body) body += statement(inner, indent + "  ");
        return body + indent + "}\n";
      case Statement::Kind::Closure:
        body = indent + "{\n" + indent + "  local cl = function() {\n" + temporaries();
        for (const Statement& inner : s.body) body += statement(inner, indent + "    ");
        return body + indent + "  }\n" + indent + "  cl()\n" + indent + "}\n";
      default: break;
    }
    std::string target = display(s.target);
    if (s.guarded) body = indent + "try {\n";
    if (unfused_) {
      body += indent + chain(s.chain, 0, indent);
      if (s.kind == Statement::Kind::Set) body += target + " = a0";
      if (s.kind == Statement::Kind::Append) body += target + " = " + target + " + a0";
      if (s.kind == Statement::Kind::Declare) body += "local " + target + " = a0";
    } else {
      const char* op = s.kind == Statement::Kind::Append ? " += " : " = ";
      body += indent + (s.kind == Statement::Kind::Declare ? "local " : "") + target + op +
              chain(s.chain, 0, indent);
    }
    body += "\n" + indent + "R.append(" + target + ")\n";
    if (s.guarded)
      body += indent + "} catch (e) {\n" + indent + "  R.append(\"caught \" + e)\n" + indent + "}\n";
    return body;
  }

  std::string chain(const Chain& c, int depth, const std::string& indent) {
    std::string out;
    for (size_t k = 0; k < c.operands.size(); ++k) {
      if (unfused_) {
        if (k > 0 && c.breaks[k]) out += "\n" + indent + "  ";
        out += operand_into(c.operands[k], depth, temp(k ? 'b' : 'a', depth), indent);
        if (k > 0) out += temp('a', depth) + " = " + temp('a', depth) + " + " + temp('b', depth) + "; ";
        continue;
      }
      if (k > 0) {
        if (c.breaks[k] == 1)
          out += "\n" + indent + "  + ";
        else if (c.breaks[k] == 2)
          out += " +\n" + indent + "  ";
        else
          out += " + ";
      }
      out += operand(c.operands[k], depth, indent);
    }
    return out;
  }

  std::string operand(const Operand& o, int depth, const std::string& indent) {
    switch (o.kind) {
      case Operand::Kind::Literal: return o.text;
      case Operand::Kind::Name: return display(o.text);
      case Operand::Kind::Call:
        return "rec(" + std::to_string(o.call_id) + ", " + chain(o.chains[0], depth + 1, indent) + ")";
      case Operand::Kind::Sub: return "(" + chain(o.chains[0], depth + 1, indent) + ")";
      case Operand::Kind::Ternary:
        return "(" + o.less_left + " < " + o.less_right + " ? " + chain(o.chains[0], depth + 1, indent) +
               " : " + chain(o.chains[1], depth + 1, indent) + ")";
      default: return "(" + o.text + " = " + o.assigned_text + ")";
    }
  }

  // Statements that leave the operand's value in `dest`.
  std::string operand_into(const Operand& o, int depth, const std::string& dest, const std::string& indent) {
    const std::string inner = temp('a', depth + 1);
    switch (o.kind) {
      case Operand::Kind::Call:
        return chain(o.chains[0], depth + 1, indent) + dest + " = rec(" + std::to_string(o.call_id) + ", " +
               inner + "); ";
      case Operand::Kind::Sub: return chain(o.chains[0], depth + 1, indent) + dest + " = " + inner + "; ";
      case Operand::Kind::Ternary:
        return "if (" + o.less_left + " < " + o.less_right + ") { " + chain(o.chains[0], depth + 1, indent) +
               dest + " = " + inner + "; } else { " + chain(o.chains[1], depth + 1, indent) + dest + " = " +
               inner + "; } ";
      default: return dest + " = " + operand(o, depth, indent) + "; ";
    }
  }

  bool unfused_;
};

// What a run leaves: every R.append'ed value, the LOG entries and the error, all as text.
struct Outcome {
  std::vector<std::string> results, log;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "results:";
  for (const std::string& r : o.results) os << " [" << r << "]";
  os << "\nlog:";
  for (const std::string& l : o.log) os << " " << l;
  return os << "\nerror: " << o.error << "\n";
}

// ---- the C++ model --------------------------------------------------------------------------

struct Model {
  std::map<std::string, Value> env;
  Outcome outcome;

  int32_t integer(const std::string& name_or_literal) {
    auto it = env.find(name_or_literal);
    return it != env.end() ? it->second.i : std::stoi(name_or_literal);
  }

  Value eval(const Chain& c) {
    Value sum = eval(c.operands[0]);
    for (size_t k = 1; k < c.operands.size(); ++k) sum = add(sum, eval(c.operands[k]));
    return sum;
  }

  Value eval(const Operand& o) {
    switch (o.kind) {
      case Operand::Kind::Literal: return o.value;
      case Operand::Kind::Name: return env.at(o.text);
      case Operand::Kind::Call: {
        Value v = eval(o.chains[0]);
        outcome.log.push_back("integer:" + std::to_string(o.call_id));
        return v;
      }
      case Operand::Kind::Sub: return eval(o.chains[0]);
      case Operand::Kind::Ternary:
        return eval(o.chains[integer(o.less_left) < integer(o.less_right) ? 0 : 1]);
      default: return env[o.text] = o.value;
    }
  }

  void run(const std::vector<Statement>& statements) {
    for (const Statement& s : statements) {
      switch (s.kind) {
        case Statement::Kind::Loop:
          for (int32_t i = 0; i < 3; ++i) {
            env["i"] = Value::of_int(i);
            run(s.body);
          }
          env.erase("i");
          continue;
        case Statement::Kind::IfLess:
          if (integer(s.less_left) < integer(s.less_right)) run(s.body);
          continue;
        case Statement::Kind::Closure: run(s.body); continue;
        case Statement::Kind::Append: {
          Value v = eval(s.chain);
          env[s.target] = add(env.at(s.target), v);
          break;
        }
        default: env[s.target] = eval(s.chain); break;
      }
      outcome.results.push_back(describe(env.at(s.target)));
    }
  }
};

Outcome expected_outcome(const Program& p) {
  Model m;
  m.env = {{"z", Value::of_str("z")},
           {"o", Value::of_str("o")},
           {"tb.a", Value::of_str("A")},
           {"tb.b", Value::of_int(0)}};
  for (size_t k = 0; k < p.params.size(); ++k) m.env[p.params[k]] = p.arg_values[k];
  m.run(p.statements);
  return m.outcome;
}

// ---- generation -----------------------------------------------------------------------------

struct Leaf {
  const char* text;
  Value value;
};

// The leaves a family's chains draw from besides the program's variables.
using Palette = std::vector<Leaf>;

Palette strings_and_numbers() {
  using V = Value;
  return {{"\"\"", V::of_str("")},
          {"\"a\"", V::of_str("a")},
          {"\"xy\"", V::of_str("xy")},
          {"\"\\0\"", V::of_str(std::string(1, '\0'))},
          {"\"p\\0q\"", V::of_str(std::string("p\0q", 3))},
          {"\"\\n\\t\\\\\\\"\"", V::of_str("\n\t\\\"")},
          {"\"long piece of text \"", V::of_str("long piece of text ")},
          {"0", V::of_int(0)},
          {"7", V::of_int(7)},
          {"-3", V::of_int(-3)},
          {"2147483647", V::of_int(2147483647)},
          {"-2147483647", V::of_int(-2147483647)},
          {"100000", V::of_int(100000)},
          {"0.5", V::of_float(0.5f)},
          {"-1.25", V::of_float(-1.25f)},
          {"2.0", V::of_float(2.0f)},
          {"10000000000.0", V::of_float(1e10f)}};
}

// Values without a model (pt, ia, is are locals holding the shared table and instances):
// compared between the fused and the unfused run only.
Palette other_types() {
  Palette p = strings_and_numbers();
  for (const char* text : {"null", "true", "false", "pt", "ia", "is", "ia", "is", "\"s\"", "\"\""})
    p.push_back({text, Value::of_str("")});
  return p;
}

class Generator {
 public:
  Generator(uint32_t seed, Palette palette, bool guard_some)
      : rng_(seed), palette_(std::move(palette)), guard_some_(guard_some) {}

  Program program() {
    Program p;
    p.params = {"n0", "n1", "f0", "s0", "s1"};
    int32_t n0 = pick(2) ? pick(7) - 3 : 2147483600 + pick(40);
    int32_t n1 = pick(11) - 5;
    p.args = {std::to_string(n0), std::to_string(n1), "0.75", "\"S0\"", "\"\""};
    p.arg_values = {Value::of_int(n0), Value::of_int(n1), Value::of_float(0.75f), Value::of_str("S0"),
                    Value::of_str("")};
    names_ = {"n0", "n1", "f0", "s0", "s1", "z", "o", "tb.a", "tb.b"};
    declared_ = 0;
    static const int kPadding[] = {0, 0, 0, 150, 180, 195};
    p.padding = kPadding[pick(6)];
    int count = 4 + pick(5);
    for (int k = 0; k < count; ++k) p.statements.push_back(statement(true, false));
    return p;
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  std::string target(bool in_closure) {
    static const char* const kTargets[] = {"s0", "s1", "tb.a", "tb.b", "o", "z"};
    if (in_closure && pick(2)) return "o";
    return kTargets[pick(6)];
  }

  Statement statement(bool top, bool in_closure) {
    Statement s;
    int kind = pick(top ? 12 : 9);
    if (kind >= 9) {
      s.kind = kind == 9    ? Statement::Kind::Loop
               : kind == 10 ? Statement::Kind::Closure
                            : Statement::Kind::IfLess;
      if (s.kind == Statement::Kind::IfLess) {
        s.less_left = "n1";
        s.less_right = std::to_string(pick(5) - 2);
      }
      bool closure = s.kind == Statement::Kind::Closure;
      size_t scope = names_.size();
      in_loop_ = s.kind == Statement::Kind::Loop;
      if (in_loop_) names_.push_back("i");
      for (int k = 1 + pick(3); k > 0; --k) s.body.push_back(statement(false, closure));
      names_.resize(scope);
      in_loop_ = false;
      return s;
    }
    s.kind = kind < 4 ? Statement::Kind::Append : kind < 7 ? Statement::Kind::Set : Statement::Kind::Declare;
    if (s.kind == Statement::Kind::Declare && in_closure) s.kind = Statement::Kind::Set;
    s.guarded = guard_some_ && s.kind != Statement::Kind::Declare && pick(3) > 0;
    s.target = s.kind == Statement::Kind::Declare ? "v" + std::to_string(declared_) : target(in_closure);
    // A local (or an assignment to it) as the left of a step is read when the step runs, after
    // its right operand: an assignment there would make the result hang on that, so none is made.
    s.chain = chain(0, s.target == "z" ? "z" : "", 2 + pick(6));
    if (s.kind == Statement::Kind::Declare) names_.push_back("v" + std::to_string(declared_++));
    return s;
  }

  Chain chain(int depth, const std::string& no_assign, int length) {
    Chain c;
    for (int k = 0; k < length; ++k) {
      c.breaks.push_back(k > 0 && pick(6) == 0 ? 1 + pick(2) : 0);
      bool guard = k == 1 && c.operands[0].kind != Operand::Kind::Literal && c.operands[0].text == "z";
      c.operands.push_back(operand(depth, guard ? "z" : no_assign));
    }
    return c;
  }

  Operand operand(int depth, const std::string& no_assign) {
    Operand o;
    int kind = pick(depth < kMaxDepth ? 20 : 14);
    if (kind < 7) {
      const Leaf& leaf = palette_[pick(static_cast<int>(palette_.size()))];
      o.text = leaf.text;
      o.value = leaf.value;
    } else if (kind < 12) {
      o.kind = Operand::Kind::Name;
      o.text = names_[pick(static_cast<int>(names_.size()))];
    } else if (kind < 14) {
      // Assignments in the middle of a chain write a local between two steps.
      if (no_assign == "z") return operand(depth, no_assign);
      const Leaf& leaf = palette_[pick(static_cast<int>(palette_.size()))];
      o.kind = Operand::Kind::Assign;
      o.text = "z";
      o.assigned_text = leaf.text;
      o.value = leaf.value;
    } else if (kind < 16) {
      o.kind = Operand::Kind::Call;
      o.call_id = next_call_++;
      o.chains.push_back(chain(depth + 1, no_assign, 1 + pick(3)));
    } else if (kind < 18) {
      o.kind = Operand::Kind::Sub;
      o.chains.push_back(chain(depth + 1, no_assign, 2 + pick(3)));
    } else {
      o.kind = Operand::Kind::Ternary;
      o.less_left = in_loop_ && pick(2) ? "i" : "n1";
      o.less_right = std::to_string(pick(5) - 2);
      o.chains.push_back(chain(depth + 1, no_assign, 1 + pick(3)));
      o.chains.push_back(chain(depth + 1, no_assign, 1 + pick(3)));
    }
    return o;
  }

  std::mt19937 rng_;
  Palette palette_;
  bool guard_some_;
  std::vector<std::string> names_;
  int declared_ = 0;
  bool in_loop_ = false;
  int next_call_ = 0;
};

// ---- running --------------------------------------------------------------------------------

// The shared objects both runs of a program see (one VM, so their default texts agree).
const char kSetup[] = R"(
function rec(id, v) { LOG.append(id); return v }
class Adder { function _add(x) { LOG.append("add"); return "<" + x + ">" } }
class Named { function _tostring() { LOG.append("tostring"); return "named" } }
PT <- { k = 1 }
IA <- Adder()
IS <- Named()
)";

std::string read_value(HSQUIRRELVM v, SQInteger idx) {
  const SQChar* s = nullptr;
  SQInteger i = 0;
  SQFloat f = 0;
  switch (sq_gettype(v, idx)) {
    case OT_INTEGER: sq_getinteger(v, idx, &i); return "integer:" + std::to_string(i);
    case OT_FLOAT: sq_getfloat(v, idx, &f); return "float:" + describe_float(f);
    case OT_STRING: sq_getstring(v, idx, &s); return "string:" + std::string(s, sq_getsize(v, idx));
    default: break;
  }
  std::string text = "other:";
  if (SQ_SUCCEEDED(sq_tostring(v, idx)) && SQ_SUCCEEDED(sq_getstring(v, -1, &s))) text += s;
  sq_pop(v, 1);
  return text;
}

std::vector<std::string> read_global_array(HSQUIRRELVM v, const char* name) {
  std::vector<std::string> out;
  sq_pushroottable(v);
  sq_pushstring(v, name, -1);
  if (SQ_FAILED(sq_get(v, -2))) {
    sq_pop(v, 1);
    return {"<no " + std::string(name) + ">"};
  }
  for (SQInteger k = 0, n = sq_getsize(v, -1); k < n; ++k) {
    sq_pushinteger(v, k);
    sq_get(v, -2);
    out.push_back(read_value(v, -1));
    sq_pop(v, 1);
  }
  sq_pop(v, 2);
  return out;
}

// The runtime error handler: the message and the line of the innermost script frame.
SQInteger record_error(HSQUIRRELVM v) {
  auto* error = static_cast<std::string*>(sq_getforeignptr(v));
  const SQChar* msg = nullptr;
  *error = SQ_SUCCEEDED(sq_getstring(v, 2, &msg)) ? msg : "<error value not a string>";
  SQStackInfos si;
  for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level) {
    if (si.line > 0) {
      *error += " at line " + std::to_string(si.line);
      break;
    }
  }
  return 0;
}

// A compiled closure goes out into a string and comes back from what is left of it.
SQInteger write_bytes(SQUserPointer up, SQUserPointer data, SQInteger size) {
  static_cast<std::string*>(up)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  return size;
}

SQInteger read_bytes(SQUserPointer up, SQUserPointer data, SQInteger size) {
  auto* rest = static_cast<std::string_view*>(up);
  if (static_cast<size_t>(size) > rest->size()) return -1;
  rest->copy(static_cast<char*>(data), static_cast<size_t>(size));
  rest->remove_prefix(static_cast<size_t>(size));
  return size;
}

// Runs `source` in the root table; with `reloaded`, the closure that runs is the one written
// out and read back, so the bytecode verifier sees every form the chains compile to.
bool run_chunk(HSQUIRRELVM v, const std::string& source, std::string& error, bool reloaded = false) {
  if (SQ_FAILED(
          sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()), "chains", SQFalse))) {
    error = "<compile error>";
    return false;
  }
  if (reloaded) {
    std::string bytes;
    bool written = SQ_SUCCEEDED(sq_writeclosure(v, write_bytes, &bytes));
    sq_pop(v, 1);
    std::string_view rest = bytes;
    if (!written || SQ_FAILED(sq_readclosure(v, read_bytes, &rest))) {
      error = written ? "<closure not read back>" : "<closure not written>";
      return false;
    }
  }
  sq_pushroottable(v);
  bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
  sq_pop(v, 1);
  if (!ok && error.empty()) error = "<error without handler>";
  return ok;
}

class Vm {
 public:
  Vm() : v_(sq_open(1024)) {
    sq_setforeignptr(v_, &error_);
    sq_newclosure(v_, record_error, 0);
    sq_seterrorhandler(v_);
    EXPECT_TRUE(run_chunk(v_, kSetup, error_)) << error_;
  }
  ~Vm() { sq_close(v_); }
  Vm(const Vm&) = delete;
  Vm& operator=(const Vm&) = delete;

  Outcome run(const std::string& source, bool reloaded = false) {
    error_.clear();
    std::string reset = "::R <- []\n::LOG <- []\n";
    EXPECT_TRUE(run_chunk(v_, reset, error_)) << error_;
    Outcome out;
    run_chunk(v_, source, error_, reloaded);
    out.error = error_;
    out.log = read_global_array(v_, "LOG");
    out.results = read_global_array(v_, "R");
    return out;
  }

 private:
  HSQUIRRELVM v_;
  std::string error_;
};

// Chains that once went wrong: a literal assigned to a local the chain reads was moved to a
// temporary, so the local kept its old value; one assigned to another local was moved ahead of a
// step that throws, so the local changed although its assignment never ran.
TEST(StringChainCases, ResultsAndLocals) {
  struct Case {
    const char* body;
    std::vector<std::string> results;
  };
  const Case cases[] = {
      {"local z = \"z\"\nlocal t = (z = 0) + \"\" + (z = \"x\") + \"b\"\nR.append(t)\nR.append(z)",
       {"string:0xb", "string:x"}},
      {"local z = 0\nlocal t = (z = 1) + \"-\" + (z = 2) + \"-\" + z\nR.append(t)\nR.append(z)",
       {"string:1-2-2", "integer:2"}},
      {"local z = \"z\", t = {}\ntry { local r = 1 + t + \"x\" + (z = 5) } catch (e) { R.append(e) }\n"
       "R.append(z)",
       {"string:arith op + on between 'integer' and 'table'", "string:z"}},
  };
  Vm vm;
  for (const Case& c : cases) {
    Outcome expected;
    expected.results = c.results;
    EXPECT_EQ(vm.run(c.body), expected) << c.body;
  }
}

TEST(RandomStringChains, StringsAndNumbersJoinAsComputedHere) {
  std::mt19937 seeds(1207);
  Vm vm;
  for (int n = 0; n < 150; ++n) {
    Generator gen(seeds(), strings_and_numbers(), false);
    Program p = gen.program();
    Outcome expected = expected_outcome(p);
    std::string written = Printer(false).program(p), unfused = Printer(true).program(p);
    ASSERT_EQ(vm.run(written), expected) << written;
    ASSERT_EQ(vm.run(written, true), expected) << written;
    ASSERT_EQ(vm.run(unfused), expected) << unfused;
  }
}

TEST(RandomStringChains, OtherOperandTypesMatchSeparateAdditions) {
  std::mt19937 seeds(4411);
  Vm vm;
  const int programs = 200;
  int failed_runs = 0;
  for (int n = 0; n < programs; ++n) {
    Generator gen(seeds(), other_types(), true);
    Program p = gen.program();
    std::string written = Printer(false).program(p), unfused = Printer(true).program(p);
    Outcome separate = vm.run(unfused);
    if (!separate.error.empty()) ++failed_runs;
    ASSERT_EQ(vm.run(written), separate) << written << "\n---- unfused:\n" << unfused;
  }
  // Both outcomes must be exercised: programs that finish and programs that stop with an error.
  EXPECT_GT(failed_runs, 0);
  EXPECT_LT(failed_runs, programs);
}

}  // namespace

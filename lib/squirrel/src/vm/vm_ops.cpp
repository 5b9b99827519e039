// Object operations with delegation and metamethods (the rules scripts observe), and the
// interpreter's out-of-line paths that apply them to stack slots.
//
// Sections: metamethod lookup; get, set, new slot, delete; the interpreter's gets, sets and name
// lookups; foreach; arithmetic (and the interpreter's CONCAT and loop step); comparison;
// conversions; closures and classes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "printable_value.h"
#include "vm.h"

// ---- metamethod lookup -----------------------------------------------------------------------

// A slot holding anything but a function counts as no metamethod: the operator then behaves as
// without one.
bool SQVM::MetaMethod(const SQObject& self, SQMetaMethod mm, Value& closure) {
  switch (self._type) {
    case OT_TABLE:
    case OT_USERDATA: {
      // Metamethods live in the delegate chain, never in the object itself; the first slot of
      // that name decides.
      const Value& name = ss->metamethod_names[mm];
      const Value* d = &static_cast<SQDelegable*>(self._unVal.pDelegable)->delegate;
      int guard = 0;
      while (d->_type == OT_TABLE && guard++ < 10000) {
        if (const SQTable::Node* n = d->_unVal.pTable->Find(name)) {
          if (!sq_is_function(n->val)) return false;
          closure = n->val;
          return true;
        }
        d = &d->_unVal.pTable->delegate;
      }
      return false;
    }
    case OT_INSTANCE: {
      const Value& m = self._unVal.pInstance->Class()->metamethods[mm];
      if (m._type == OT_NULL) return false;
      closure = m;
      return true;
    }
    default: return false;
  }
}

bool SQVM::GetDelegated(const Value& self, const Value& key, Value& out) {
  const SQTable* t = self._unVal.pTable;
  int guard = 0;
  while (t && guard++ < 10000) {
    if (t->Get(key, out)) return true;
    t = t->delegate._type == OT_TABLE ? t->delegate._unVal.pTable : nullptr;
  }
  return false;
}

// ---- get, set, new slot, delete --------------------------------------------------------------

static bool array_index(const SQObject& key, SQInteger& idx) {
  if (key._type == OT_INTEGER) {
    idx = key._unVal.nInteger;
    return true;
  }
  if (key._type == OT_FLOAT) {
    idx = sq_float_to_int(key._unVal.fFloat);
    return true;
  }
  return false;
}

// Calls _get/_set; `throw null` inside means "not found".
static bool call_lookup_metamethod(SQVM* vm, const Value& mm, const Value* args, int nargs, Value& out) {
  // The error handler must not see a `throw null`; other errors are reported by the caller.
  // Restored however the call ends: an out-of-memory error may be caught by the script.
  struct Boundary {
    SQVM* vm;
    int32_t saved;
    ~Boundary() { vm->report_boundary = saved; }
  } boundary{vm, vm->report_boundary};
  vm->report_boundary = -1;
  try {
    vm->CallWith(mm, args, nargs, out);
    return true;
  } catch (const SQRaise&) {
    if (vm->lasterror._type == OT_NULL) return false;
    throw;
  }
}

// What a property lookup does: the accessor under `key` in `props`, called with the instance (and the
// value to store); false when there is none or it threw null.
static bool call_property_accessor(SQVM* vm, SQTable* props, const Value& self, const Value& key,
                                   const Value* value, Value& out) {
  const SQTable::Node* n = props->Find(key);
  if (!n) return false;
  const Value accessor = sq_deref_slot(n->val);
  if (!value) return call_lookup_metamethod(vm, accessor, &self, 1, out);
  const Value args[2] = {self, *value};
  return call_lookup_metamethod(vm, accessor, args, 2, out);
}

bool SQVM::Get(const Value self, const Value key, Value& out, bool raw) {
  switch (self._type) {
    case OT_TABLE: {
      if (raw) {
        if (!self._unVal.pTable->Get(key, out)) return false;
        out = sq_deref_slot(out);
        return true;
      }
      if (GetDelegated(self, key, out)) {
        out = sq_deref_slot(out);
        return true;
      }
      break;
    }
    case OT_ARRAY: {
      SQInteger idx;
      if (array_index(key, idx)) {
        auto& vals = self._unVal.pArray->values;
        if (idx < 0 || size_t(idx) >= vals.size()) return false;
        out = sq_deref_slot(vals[size_t(idx)]);
        return true;
      }
      if (raw) return false;
      break;
    }
    case OT_STRING: {
      SQInteger idx;
      if (array_index(key, idx)) {
        SQString* s = self._unVal.pString;
        if (idx < 0 || idx >= s->len) return false;
        out.SetInteger(SQInteger(static_cast<unsigned char>(s->data[idx])));
        return true;
      }
      if (raw) return false;
      break;
    }
    case OT_INSTANCE: {
      SQInstance* inst = self._unVal.pInstance;
      bool is_field;
      int32_t index;
      if (inst->Class()->GetMember(key, out, &is_field, &index)) {
        out = sq_deref_slot(is_field ? inst->Fields()[index] : out);
        return true;
      }
      if (raw) return false;
      if (SQTable* props = sq_property_table(inst->Class()->metamethods[MT_GET])) {
        if (call_property_accessor(this, props, self, key, nullptr, out)) return true;
        break;
      }
      Value mm;
      if (MetaMethod(self, MT_GET, mm)) {
        Value args[2] = {self, key};
        if (call_lookup_metamethod(this, mm, args, 2, out)) return true;
      }
      break;
    }
    case OT_CLASS: {
      if (self._unVal.pClass->GetMember(key, out)) {
        out = sq_deref_slot(out);
        return true;
      }
      if (raw) return false;
      break;
    }
    case OT_USERDATA: {
      if (raw) return false;
      const Value& d = self._unVal.pUserData->delegate;
      if (d._type == OT_TABLE && GetDelegated(d, key, out)) return true;
      break;
    }
    default:
      if (raw) return false;
      break;
  }
  // Default delegate of the type.
  Value& dd = ss->DefaultDelegate(self._type);
  if (dd._type == OT_TABLE && dd._unVal.pTable->Get(key, out)) return true;
  if (self._type == OT_TABLE || self._type == OT_USERDATA) {
    Value mm;
    if (MetaMethod(self, MT_GET, mm)) {
      Value args[2] = {self, key};
      return call_lookup_metamethod(this, mm, args, 2, out);
    }
  }
  return false;
}

void SQVM::GetOrRaise(const Value self, const Value key, Value& out) {
  if (!Get(self, key, out)) RaiseIndexError(key);
}

// _set of a table/userdata delegate or an instance's class; false when absent or `throw null`.
bool SQVM::CallSetMetamethod(const Value& self, const Value& key, const Value& val) {
  if (self._type == OT_INSTANCE) {
    if (SQTable* props = sq_property_table(self._unVal.pInstance->Class()->metamethods[MT_SET])) {
      Value ignored;
      return call_property_accessor(this, props, self, key, &val, ignored);
    }
  }
  Value mm;
  if (!MetaMethod(self, MT_SET, mm)) return false;
  Value args[3] = {self, key, val}, ignored;
  return call_lookup_metamethod(this, mm, args, 3, ignored);
}

bool SQVM::Set(const Value self, const Value key, const Value val, bool raw) {
  switch (self._type) {
    case OT_TABLE: {
      SQTable* t = self._unVal.pTable;
      if (t->Set(key, val)) return true;
      if (raw) {
        if (key._type == OT_NULL) RaiseMsg("null key");
        t->NewSlot(key, val);
        return true;
      }
      // A plain assignment writes the slot of the first delegate that has the key.
      const Value* d = &t->delegate;
      int guard = 0;
      while (d->_type == OT_TABLE && guard++ < 10000) {
        if (d->_unVal.pTable->Set(key, val)) return true;
        d = &d->_unVal.pTable->delegate;
      }
      return CallSetMetamethod(self, key, val);
    }
    case OT_ARRAY: {
      SQInteger idx;
      if (!array_index(key, idx)) RaiseMsg("indexing array with %s", sq_type_name(key._type));
      auto& vals = self._unVal.pArray->values;
      if (idx < 0 || size_t(idx) >= vals.size()) return false;
      vals[size_t(idx)] = val;
      return true;
    }
    case OT_INSTANCE: {
      SQInstance* inst = self._unVal.pInstance;
      Value code;
      if (inst->Class()->Members()->Get(key, code)) {
        if (code._unVal.nInteger & 1) return false;  // methods and statics are read-only here
        inst->Fields()[code._unVal.nInteger >> 1] = val;
        return true;
      }
      if (raw) return false;
      return CallSetMetamethod(self, key, val);
    }
    case OT_CLASS: {
      if (raw) {
        RawSetMember(self, key, val);
        return true;
      }
      RaiseMsg("trying to set 'class'");
    }
    case OT_USERDATA: {
      if (raw) return false;
      return CallSetMetamethod(self, key, val);
    }
    default: RaiseMsg("trying to set '%s'", sq_type_name(self._type));
  }
}

void SQVM::SetOrRaise(const Value self, const Value key, const Value val) {
  if (!Set(self, key, val)) RaiseIndexError(key);
}

void SQVM::NewSlot(const Value self, const Value key, const Value val, bool bstatic, bool raw) {
  switch (self._type) {
    case OT_TABLE: {
      if (key._type == OT_NULL) RaiseMsg("null cannot be used as index");
      SQTable* t = self._unVal.pTable;
      // Only a delegate can supply _newslot: without one, skip looking for the key twice.
      if (!raw && t->delegate._type == OT_TABLE && !t->Find(key)) {
        Value mm;
        if (MetaMethod(self, MT_NEWSLOT, mm)) {
          Value args[3] = {self, key, val}, ignored;
          CallWith(mm, args, 3, ignored);
          return;
        }
      }
      t->NewSlot(key, val);
      return;
    }
    case OT_CLASS: NewMember(self, key, val, Value(), bstatic, raw); return;
    case OT_INSTANCE: {
      // A class may take new slots on its instances through _newslot, but only for keys that name no
      // member: members keep their fixed layout.
      Value mm, code;
      if (!raw && MetaMethod(self, MT_NEWSLOT, mm) &&
          !self._unVal.pInstance->Class()->Members()->Get(key, code)) {
        if (key._type == OT_NULL) RaiseMsg("null cannot be used as index");
        Value args[3] = {self, key, val}, ignored;
        CallWith(mm, args, 3, ignored);
        return;
      }
      RaiseMsg("class instances do not support the new slot operator");
    }
    default: RaiseMsg("indexing %s with %s", sq_type_name(self._type), sq_type_name(key._type));
  }
}

void SQVM::DeleteSlot(const Value self, const Value key, Value& out, bool raw) {
  switch (self._type) {
    case OT_TABLE:
    case OT_USERDATA: {
      Value mm;
      if (!raw && MetaMethod(self, MT_DELSLOT, mm)) {
        Value args[2] = {self, key};
        CallWith(mm, args, 2, out);
        return;
      }
      if (self._type != OT_TABLE) RaiseMsg("attempt to delete a slot from a userdata");
      SQTable* t = self._unVal.pTable;
      if (!t->Get(key, out)) RaiseIndexError(key);
      out = sq_deref_slot(out);
      t->Remove(key);
      return;
    }
    case OT_INSTANCE: RaiseMsg("cannot delete a slot from instance");
    default: RaiseMsg("attempt to delete a slot from a %s", sq_type_name(self._type));
  }
}

// ---- the interpreter's gets, sets and name lookups ------------------------------------------

// The operands are copied first: the stack may move under Get and Set.
void SQVM::GetAt(int32_t dst, int32_t obj, const Value& key) {
  Value o = stack[obj], k = key, out;
  if (!Get(o, k, out)) RaiseIndexError(k);
  stack[dst] = std::move(out);
}

void SQVM::PrepCallAt(int32_t dst, int32_t obj, const Value& key) {
  Value o = stack[obj], k = key, out;
  if (!Get(o, k, out)) RaiseIndexError(k);
  stack[dst] = std::move(out);
  stack[dst + 1] = std::move(o);
}

void SQVM::SetAt(int32_t obj, const Value& key, int32_t val) {
  Value o = stack[obj], k = key, v = stack[val];
  SetOrRaise(o, k, v);
}

// First an own slot of a table `this` (remembered for the site), or, when `this` is a table
// without the key whose lookup could not have found it elsewhere (no delegate, nothing in the
// table default delegate), a slot of a root table without delegate; then the full rule.
void SQVM::LookUpName(int32_t base, const sqc::Instruction& i, const SQFunctionProto* proto) {
  const Value& key = proto->literals[i.literal()];
  const int32_t dst = base + i.a;
  if (stack[base]._type == OT_TABLE && key._type == OT_STRING) {
    SQTable* self_table = stack[base]._unVal.pTable;
    SQTable::Node* n = self_table->FindHinted(key, proto->cache[i.cache()]);
    if (n) {
      SQFunctionProto::SiteCache& sc = proto->site_cache[i.cache()];
      sc.stamp = self_table->stamp;
      sc.key = key._unVal.pRefCounted;
      sc.slot = &n->val;
    }
    if (!n && self_table->delegate._type == OT_NULL && roottable._type == OT_TABLE &&
        roottable._unVal.pTable->delegate._type == OT_NULL &&
        ss->DefaultDelegate(OT_TABLE)._type == OT_TABLE &&
        !ss->DefaultDelegate(OT_TABLE)._unVal.pTable->Find(key))
      n = roottable._unVal.pTable->Find(key);
    if (n && n->val._type != OT_WEAKREF) {
      stack[dst] = n->val;
      return;
    }
  }
  Value self = stack[base], out;
  if (Get(self, key, out)) {
    stack[dst] = std::move(out);
    return;
  }
  if (roottable._type == OT_TABLE && GetDelegated(roottable, key, out)) {
    stack[dst] = sq_deref_slot(out);
    return;
  }
  RaiseIndexError(key);
}

// `this` first when it has the slot (delegates included; an instance's class members), else the
// root table when it has it.
void SQVM::SetName(int32_t base, const Value& key, int32_t val) {
  Value k = key, self = stack[base], v = stack[val], found;
  bool has = false;
  if (self._type == OT_TABLE)
    has = GetDelegated(self, k, found);
  else if (self._type == OT_INSTANCE)
    has = self._unVal.pInstance->Class()->Members()->Find(k) != nullptr;
  if (has) {
    SetOrRaise(self, k, v);
  } else if (roottable._type == OT_TABLE && GetDelegated(roottable, k, found)) {
    SetOrRaise(roottable, k, v);
  } else {
    RaiseIndexError(k);
  }
}

// ---- foreach ---------------------------------------------------------------------------------

bool SQVM::ForeachNext(int32_t a) {
  Value& state = stack[a + 1];
  SQInteger pos = state._type == OT_INTEGER ? state._unVal.nInteger : 0;
  // A table step runs no script, so it reads the table in place and copies nothing it does not
  // store.
  if (stack[a]._type == OT_TABLE) {
    SQTable* t = stack[a]._unVal.pTable;
    int32_t n = t->NextUsed(int32_t(pos));
    if (n < 0) return false;
    const Value& val = t->nodes[size_t(n)].val;
    if (val._type == OT_WEAKREF)
      stack[a + 3] = sq_weak_target(val);
    else
      stack[a + 3] = val;
    // Releasing the old value may have run a release hook: look the node up again.
    if (n < t->used_end) stack[a + 2] = t->nodes[size_t(n)].key;
    stack[a + 1].SetInteger(n + 1);
    return true;
  }
  Value tmp;
  Value c = stack[a];
  bool has = false;
  switch (c._type) {
    case OT_STRING: {
      SQString* s = c._unVal.pString;
      if (pos < s->len) {
        stack[a + 2].SetInteger(pos);
        stack[a + 3].SetInteger(static_cast<unsigned char>(s->data[pos]));
        state.SetInteger(pos + 1);
        has = true;
      }
      break;
    }
    case OT_CLASS: {
      SQClass* cls = c._unVal.pClass;
      int32_t n = cls->Members()->NextUsed(int32_t(pos));
      if (n >= 0) {
        Value key = cls->Members()->nodes[size_t(n)].key;
        cls->GetMember(key, tmp);
        stack[a + 3] = sq_deref_slot(tmp);
        stack[a + 2] = key;
        state.SetInteger(n + 1);
        has = true;
      }
      break;
    }
    case OT_GENERATOR: {
      SQGenerator* g = c._unVal.pGenerator;
      if (g->state == SQGenerator::Dead) break;
      ResumeGenerator(g, tmp);
      if (g->state == SQGenerator::Dead) break;
      stack[a + 2].SetInteger(pos);
      stack[a + 3] = tmp;
      stack[a + 1].SetInteger(pos + 1);
      has = true;
      break;
    }
    default: {  // instance or userdata: the _nexti protocol
      Value mm;
      if (!MetaMethod(c, MT_NEXTI, mm)) RaiseMsg("_nexti failed");
      Value args[2] = {c, stack[a + 1]};  // the previous key, null at the start
      CallWith(mm, args, 2, tmp);
      if (tmp._type == OT_NULL) break;
      Value key = tmp;
      if (!Get(c, key, tmp)) RaiseMsg("_nexti returned an invalid idx");
      stack[a + 1] = key;
      stack[a + 2] = key;
      stack[a + 3] = tmp;
      has = true;
      break;
    }
  }
  return has;
}

// ---- arithmetic ------------------------------------------------------------------------------

static SQMetaMethod arith_mm(int op) {
  switch (op) {
    case '+': return MT_ADD;
    case '-': return MT_SUB;
    case '*': return MT_MUL;
    case '/': return MT_DIV;
    default: return MT_MODULO;
  }
}

// Digit pairs "00".."99" for formatting two decimal digits per division.
static const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal text of an integer into buf (at least 12 bytes), as "%d" gives it; returns the length.
// Hand-written because string building formats integers on every step.
static size_t format_integer(char* buf, SQInteger v) {
  uint32_t u = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
  size_t digits = 1;
  for (uint32_t bound = 10; digits < 10 && u >= bound; bound *= 10) digits++;
  size_t len = digits + (v < 0 ? 1 : 0);
  char* at = buf + len;
  *at = 0;
  while (u >= 100) {
    at -= 2;
    std::memcpy(at, kDigitPairs + 2 * (u % 100), 2);
    u /= 100;
  }
  if (u >= 10) {
    at -= 2;
    std::memcpy(at, kDigitPairs + 2 * u, 2);
  } else {
    *--at = char('0' + u);
  }
  if (v < 0) buf[0] = '-';
  return len;
}

static inline bool is_number(const SQObject& o) { return o._type == OT_INTEGER || o._type == OT_FLOAT; }

void SQVM::Arith(int op, const Value a, const Value b, Value& out) {
  if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
    uint32_t x = uint32_t(a._unVal.nInteger), y = uint32_t(b._unVal.nInteger);
    SQInteger xi = a._unVal.nInteger, yi = b._unVal.nInteger;
    switch (op) {
      case '+': out.SetInteger(SQInteger(x + y)); return;
      case '-': out.SetInteger(SQInteger(x - y)); return;
      case '*': out.SetInteger(SQInteger(x * y)); return;
      case '/':
        if (yi == 0) RaiseMsg("division by zero");
        out.SetInteger(yi == -1 ? SQInteger(0u - x) : xi / yi);
        return;
      default:
        if (yi == 0) RaiseMsg("division by zero");
        out.SetInteger(yi == -1 ? 0 : xi % yi);
        return;
    }
  }
  if (is_number(a) && is_number(b)) {
    SQFloat x = sq_tofloat(a), y = sq_tofloat(b);
    switch (op) {
      case '+': out.SetFloat(x + y); return;
      case '-': out.SetFloat(x - y); return;
      case '*': out.SetFloat(x * y); return;
      case '/': out.SetFloat(x / y); return;
      default: out.SetFloat(std::fmod(x, y)); return;
    }
  }
  if (op == '+' && (a._type == OT_STRING || b._type == OT_STRING)) {
    // Other values than strings and integers go through ToString first.
    Value converted[2];
    const Value* operand[2] = {&a, &b};
    for (int k = 0; k < 2; k++)
      if (operand[k]->_type != OT_STRING && operand[k]->_type != OT_INTEGER) {
        ToString(*operand[k], converted[k]);
        operand[k] = &converted[k];
      }
    out = Concat(*operand[0], *operand[1]);
    return;
  }
  if (a._type == OT_TABLE || a._type == OT_INSTANCE || a._type == OT_USERDATA) {
    Value mm;
    if (MetaMethod(a, arith_mm(op), mm)) {
      Value args[2] = {a, b};
      CallWith(mm, args, 2, out);
      return;
    }
  }
  RaiseMsg("arith op %c on between '%s' and '%s'", op, sq_type_name(a._type), sq_type_name(b._type));
}

// n bytes (sizeof(Word) <= n <= 2 * sizeof(Word)) as two possibly overlapping words.
template <typename Word>
static inline void copy_two_words(char* to, const char* from, size_t n) {
  Word head, tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// memcpy for the few bytes a joined piece usually has, without a library call.
static inline void copy_short(char* to, const char* from, size_t n) {
  if (n > 16)
    std::memcpy(to, from, n);
  else if (n >= 8)
    copy_two_words<uint64_t>(to, from, n);
  else if (n >= 4)
    copy_two_words<uint32_t>(to, from, n);
  else if (n >= 2)
    copy_two_words<uint16_t>(to, from, n);
  else if (n == 1)
    *to = *from;
}

// Text of a string or number as `+` joins it: bytes, "%d", or the float text of ToString.
struct JoinPiece {
  const char* data = nullptr;
  size_t len = 0;
  char digits[32];
  void Set(const SQObject& o) {
    if (o._type == OT_STRING) {
      data = o._unVal.pString->data;
      len = size_t(o._unVal.pString->len);
      return;
    }
    data = digits;
    if (o._type == OT_INTEGER)
      len = format_integer(digits, o._unVal.nInteger);
    else
      len = size_t(snprintf(digits, sizeof digits, "%g", double(o._unVal.fFloat)));
  }
};

// The pieces joined into one new interned string, or null when it would exceed the size limit.
static SQString* join_pieces(SQSharedState* ss, const JoinPiece* pieces, int count) {
  size_t total = 0;
  for (int p = 0; p < count; p++) total += pieces[p].len;
  if (total > size_t(kMaxContainerSize)) return nullptr;
  SQString* joined = ss->NewStringBlock(total);
  char* at = joined->data;
  for (int p = 0; p < count; p++) {
    copy_short(at, pieces[p].data, pieces[p].len);
    at += pieces[p].len;
  }
  return ss->InternBlock(joined);
}

Value SQVM::Concat(const SQObject& a, const SQObject& b) {
  JoinPiece pieces[2];
  pieces[0].Set(a);
  pieces[1].Set(b);
  SQString* joined = join_pieces(ss, pieces, 2);
  if (!joined) RaiseMsg("out of memory");
  return Value::Ref(OT_STRING, joined);
}

void SQVM::ArithAt(int op, int32_t dst, int32_t x, int32_t y) {
  // String building, the common case that gets here: no copies of the operands needed.
  const Value &a = stack[x], &b = stack[y];
  bool a_string = a._type == OT_STRING, b_string = b._type == OT_STRING;
  if (op == '+' && (a_string || b_string) && (a_string || a._type == OT_INTEGER) &&
      (b_string || b._type == OT_INTEGER)) {
    Value joined = Concat(a, b);
    stack[dst] = std::move(joined);
    return;
  }
  // An operator of a class (the host's value classes): its metamethod as Arith would reach it (an
  // instance + a string joins text instead), without Arith's copies of the operands.
  if (a._type == OT_INSTANCE && !(op == '+' && b_string)) {
    const Value& mm = a._unVal.pInstance->Class()->metamethods[arith_mm(op)];
    if (mm._type != OT_NULL) {
      Value out;
      {
        Value args[2] = {a, b};
        CallWith(mm, args, 2, out);
      }
      stack[dst] = std::move(out);
      return;
    }
  }
  Value out;
  Arith(op, stack[x], stack[y], out);
  stack[dst] = std::move(out);
}

SQInteger SQVM::ForStepAt(int32_t counter, int32_t bound, int step) {
  Value sum;
  if (step >= 0)
    Arith('+', stack[counter], Value(SQInteger(step)), sum);
  else
    Arith('-', stack[counter], Value(SQInteger(-step)), sum);
  stack[counter] = sum;
  return Compare(sum, stack[bound]);
}

// Sum of two numbers as Arith computes it (wrapping integers, else float).
static SQObject add_numbers(const SQObject& x, const SQObject& y) {
  SQObject r;
  r._unVal.pUserPointer = nullptr;
  if (x._type == OT_INTEGER && y._type == OT_INTEGER) {
    r._type = OT_INTEGER;
    r._unVal.nInteger = SQInteger(uint32_t(x._unVal.nInteger) + uint32_t(y._unVal.nInteger));
  } else {
    r._type = OT_FLOAT;
    r._unVal.fFloat = sq_tofloat(x) + sq_tofloat(y);
  }
  return r;
}

void SQVM::ConcatInstruction(int32_t base, const sqc::Instruction& i) {
  const bool append = (i.x & sqc::kConcatAppend) != 0;
  int32_t regs[sqc::kConcatMaxOperands] = {base + i.b, base + i.c};
  int n = 2;
  while (n < sqc::kConcatMaxOperands && sqc::concat_extra_operand(i, n - 2) != sqc::kNoRegister) {
    regs[n] = base + sqc::concat_extra_operand(i, n - 2);
    n++;
  }
  const int32_t dst = base + i.a;
  // Strings and numbers only: then no step runs script code or fails (but for the size limit),
  // so joining everything at once equals the steps. Numbers add until the first string.
  bool plain = !append || stack[dst]._type == OT_STRING;
  for (int k = 0; k < n && plain; k++) {
    SQObjectType t = stack[regs[k]]._type;
    plain = t == OT_STRING || t == OT_INTEGER || t == OT_FLOAT;
  }
  if (plain) {
    SQObject sum = stack[regs[0]];
    int k = 1;
    if (sum._type != OT_STRING)
      while (k < n && stack[regs[k]]._type != OT_STRING) sum = add_numbers(sum, stack[regs[k++]]);
    if (k == n && !append && sum._type != OT_STRING) {
      stack[dst] = sum;
      return;
    }
    JoinPiece pieces[sqc::kConcatMaxOperands + 1];
    int count = 0;
    if (append) pieces[count++].Set(stack[dst]);
    pieces[count++].Set(sum);
    for (; k < n; k++) pieces[count++].Set(stack[regs[k]]);
    SQString* joined = join_pieces(ss, pieces, count);
    if (!joined) RaiseMsg("out of memory");
    stack[dst] = Value::Ref(OT_STRING, joined);
    return;
  }
  // The generic steps; each operand is read when its step comes, as separate additions would.
  Value sum;
  Arith('+', stack[regs[0]], stack[regs[1]], sum);
  for (int k = 2; k < n; k++) {
    Value next;
    Arith('+', sum, stack[regs[k]], next);
    sum = std::move(next);
  }
  if (append) {
    Value out;
    Arith('+', stack[dst], sum, out);
    sum = std::move(out);
  }
  stack[dst] = std::move(sum);
}

void SQVM::Bitwise(int op, const Value a, const Value b, Value& out) {
  if (a._type != OT_INTEGER || b._type != OT_INTEGER)
    RaiseMsg("bitwise op between '%s' and '%s'", sq_type_name(a._type), sq_type_name(b._type));
  uint32_t x = uint32_t(a._unVal.nInteger), y = uint32_t(b._unVal.nInteger);
  SQInteger r = 0;
  switch (op) {
    case '&': r = SQInteger(x & y); break;
    case '|': r = SQInteger(x | y); break;
    case '^': r = SQInteger(x ^ y); break;
    case '<': r = SQInteger(x << (y & 31)); break;
    case '>': r = a._unVal.nInteger >> (y & 31); break;
    default: r = SQInteger(x >> (y & 31)); break;
  }
  out.SetInteger(r);
}

void SQVM::Negate(const Value a, Value& out) {
  switch (a._type) {
    case OT_INTEGER: out.SetInteger(SQInteger(0u - uint32_t(a._unVal.nInteger))); return;
    case OT_FLOAT: out.SetFloat(-a._unVal.fFloat); return;
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
      Value mm;
      if (MetaMethod(a, MT_UNM, mm)) {
        CallWith(mm, &a, 1, out);
        return;
      }
      break;
    }
    default: break;
  }
  RaiseMsg("attempt to negate a %s", sq_type_name(a._type));
}

// ---- comparison ------------------------------------------------------------------------------

SQInteger SQVM::CompareAt(int32_t x, int32_t y) { return Compare(stack[x], stack[y]); }

SQInteger SQVM::Compare(const Value a, const Value b) {
  if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
    SQInteger x = a._unVal.nInteger, y = b._unVal.nInteger;
    return x < y ? -1 : (x == y ? 0 : 1);
  }
  if (is_number(a) && is_number(b)) {
    if (a._type == OT_FLOAT && b._type == OT_FLOAT) return sq_float_compare(a._unVal.fFloat, b._unVal.fFloat);
    return sq_mixed_number_compare(sq_tofloat(a), sq_tofloat(b));
  }
  if (a._type == OT_STRING && b._type == OT_STRING) {
    const SQString *x = a._unVal.pString, *y = b._unVal.pString;
    SQInteger n = x->len > y->len ? x->len : y->len;
    for (SQInteger i = 0; i <= n; i++) {
      int cx = i < x->len ? static_cast<unsigned char>(x->data[i]) : 0;
      int cy = i < y->len ? static_cast<unsigned char>(y->data[i]) : 0;
      if (cx != cy) return cx - cy;
      if (i >= x->len && i >= y->len) break;
    }
    return 0;
  }
  // _cmp answers only for two operands of the same type; a mixed pair follows the null rule or raises.
  if (a._type == b._type && (a._type == OT_TABLE || a._type == OT_INSTANCE || a._type == OT_USERDATA)) {
    // An object is equal to itself: its _cmp is not asked.
    if (a._unVal.pRefCounted == b._unVal.pRefCounted) return 0;
    Value mm;
    if (MetaMethod(a, MT_CMP, mm)) {
      Value args[2] = {a, b}, r;
      CallWith(mm, args, 2, r);
      if (r._type != OT_INTEGER) RaiseMsg("_cmp must return an integer");
      return r._unVal.nInteger;
    }
  }
  if (a._type == OT_NULL || b._type == OT_NULL) {
    if (a._type == b._type) return 0;
    return a._type == OT_NULL ? -1 : 1;
  }
  if (a._type == b._type) {
    if (a._type == OT_BOOL) return a._unVal.nInteger - b._unVal.nInteger;
    if (sq_isrefcounted_type(a._type) || a._type == OT_USERPOINTER) {
      uintptr_t x = uintptr_t(a._unVal.pUserPointer), y = uintptr_t(b._unVal.pUserPointer);
      return x < y ? -1 : (x == y ? 0 : 1);
    }
  }
  std::string x = sq_printable_value(a), y = sq_printable_value(b);
  if (x.size() > 100) x.resize(100);
  if (y.size() > 100) y.resize(100);
  RaiseMsg("comparison between '%s' and '%s'", x.c_str(), y.c_str());
}

// ---- conversions -----------------------------------------------------------------------------

void SQVM::ToString(const Value o, Value& out) {
  char buf[96];
  switch (o._type) {
    case OT_STRING: out = o; return;
    case OT_INTEGER: format_integer(buf, o._unVal.nInteger); break;
    case OT_FLOAT: out = ss->Str(sq_float_text(o._unVal.fFloat)); return;
    case OT_BOOL: out = ss->Str(o._unVal.nInteger ? "true" : "false"); return;
    case OT_NULL: snprintf(buf, sizeof buf, "(null : 0x%p)", nullptr); break;
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
      Value mm;
      if (MetaMethod(o, MT_TOSTRING, mm)) {
        Value r;
        CallWith(mm, &o, 1, r);
        if (r._type == OT_STRING) {
          out = r;
          return;
        }
      }
    }
      [[fallthrough]];
    default: snprintf(buf, sizeof buf, "(%s : 0x%p)", sq_type_name(o._type), o._unVal.pUserPointer); break;
  }
  out = ss->Str(buf);
}

void SQVM::TypeOf(const Value o, Value& out) {
  if (o._type == OT_TABLE || o._type == OT_INSTANCE || o._type == OT_USERDATA) {
    Value mm;
    if (MetaMethod(o, MT_TYPEOF, mm)) {
      CallWith(mm, &o, 1, out);
      return;
    }
  }
  out = ss->TypeName(o._type);
}

void SQVM::Clone(const Value o, Value& out) {
  switch (o._type) {
    case OT_TABLE: out = Value::Ref(OT_TABLE, o._unVal.pTable->Clone()); break;
    case OT_ARRAY: {
      SQArray* a = new SQArray(ss, 0);
      out = Value::Ref(OT_ARRAY, a);
      a->values = o._unVal.pArray->values;
      return;
    }
    case OT_INSTANCE: {
      SQInstance* src = o._unVal.pInstance;
      Value copy = CreateInstance(src->Class());
      SQInstance* dst = copy._unVal.pInstance;
      for (uint32_t k = 0; k < dst->field_count && k < src->field_count; k++)
        dst->Fields()[k] = src->Fields()[k];
      out = copy;
      break;
    }
    default: RaiseMsg("cloning a %s", sq_type_name(o._type));
  }
  Value mm;
  if (MetaMethod(out, MT_CLONED, mm)) {
    Value args[2] = {out, o}, ignored;
    CallWith(mm, args, 2, ignored);
  }
}

bool SQVM::InstanceOf(const Value inst, const Value cls) {
  if (cls._type != OT_CLASS)
    RaiseMsg("cannot apply instanceof between a %s and a %s", sq_type_name(cls._type),
             sq_type_name(inst._type));
  if (inst._type != OT_INSTANCE) return false;
  for (SQClass* c = inst._unVal.pInstance->Class(); c;
       c = c->base._type == OT_CLASS ? c->base._unVal.pClass : nullptr)
    if (c == cls._unVal.pClass) return true;
  return false;
}

bool SQVM::In(const Value key, const Value container) {
  Value ignored;
  switch (container._type) {
    case OT_TABLE: return GetDelegated(container, key, ignored);
    case OT_ARRAY:
    case OT_STRING:
    case OT_CLASS:
    case OT_INSTANCE: return Get(container, key, ignored, true);
    case OT_USERDATA: {
      const Value& d = container._unVal.pUserData->delegate;
      return d._type == OT_TABLE && GetDelegated(d, key, ignored);
    }
    default: return false;
  }
}

// ---- closures and classes --------------------------------------------------------------------

// The new closure's outers: an enclosing register's (shared with other closures capturing it), or
// an outer of the running closure.
void SQVM::ClosureInstruction(int32_t base, const sqc::Instruction& i) {
  SQClosure* running = frames.back().closure._unVal.pClosure;
  SQFunctionProto* fp = running->Proto()->functions[size_t(i.sx())]._unVal.pFunctionProto;
  SQClosure* nc = SQClosure::Make(ss, fp, uint32_t(fp->outers.size()));
  Value made = Value::Ref(OT_CLOSURE, nc);
  for (auto& od : fp->outers) {
    if (od.source == sqc::OuterDescriptor::Source::EnclosingRegister)
      nc->AddOuter(Value::Ref(OT_OUTER, FindOuter(base + int32_t(od.index))));
    else
      nc->AddOuter(running->Outers()[od.index]);
  }
  for (uint32_t d = 0; d < fp->default_param_count; d++)
    nc->defaults.push_back(stack[base + i.b + int32_t(d)]);
  stack[base + i.a] = std::move(made);
}

void SQVM::ClassInstruction(int32_t base, const sqc::Instruction& i) {
  Value base_class = i.b == sqc::kNoRegister ? Value() : stack[base + i.b];
  // NewClass takes null for "no base"; an `extends` expression that yields null is an error.
  if (i.b != sqc::kNoRegister && base_class._type == OT_NULL) RaiseMsg("trying to inherit from a null");
  Value attrs = i.c == sqc::kNoRegister ? Value() : stack[base + i.c];
  Value cls = NewClass(base_class, attrs);
  stack[base + i.a] = std::move(cls);
}

void SQVM::NewMemberInstruction(int32_t base, const sqc::Instruction& i) {
  Value cls = stack[base + i.a], key = stack[base + i.b], val = stack[base + i.c];
  uint32_t areg = i.x & 0xFF;
  Value attrs = areg == sqc::kNoRegister ? Value() : stack[base + int32_t(areg)];
  if (cls._type != OT_CLASS) RaiseMsg("trying to add a member to a %s", sq_type_name(cls._type));
  NewMember(cls, key, val, attrs, (i.x & sqc::kMemberStaticFlag) != 0, false);
}

Value SQVM::CreateInstance(SQClass* c) {
  c->locked = true;
  return Value::Ref(OT_INSTANCE, new (ss, SQInstance::FieldCount(c)) SQInstance(ss, c));
}

void SQVM::RawSetMember(const Value cls, const Value key, const Value val) {
  SQClass* c = cls._unVal.pClass;
  Value code;
  const bool exists = c->Members()->Get(key, code);
  const bool was_method = exists && (code._unVal.nInteger & 1);
  if (c->locked) {
    // Once instances exist the member layout is fixed: the slot is refused without an error, as
    // scripts written for 3.0 expect, except that functions may still become or replace methods.
    const bool is_function = sq_is_function(val);
    if (!is_function || (exists && !was_method)) return;
  }
  if (!exists) {
    NewMember(cls, key, val, Value(), false, true);
    return;
  }
  int32_t idx = code._unVal.nInteger >> 1;
  if (was_method)
    c->methods[size_t(idx)].val = val;
  else
    c->fields[size_t(idx)].val = val;
}

Value SQVM::NewClass(const Value base, const Value attrs) {
  if (base._type != OT_NULL && base._type != OT_CLASS)
    RaiseMsg("trying to inherit from a %s", sq_type_name(base._type));
  SQClass* b = base._type == OT_CLASS ? base._unVal.pClass : nullptr;
  Value cls = Value::Ref(OT_CLASS, new SQClass(ss, b));
  cls._unVal.pClass->attrs = attrs;
  if (b && b->metamethods[MT_INHERITED]._type != OT_NULL) {
    Value mm = b->metamethods[MT_INHERITED], args[2] = {cls, attrs}, ignored;
    // 3.0 swallows errors raised by _inherited.
    try {
      CallWith(mm, args, 2, ignored);
    } catch (const SQRaise&) {
      lasterror.Null();
    }
  }
  return cls;
}

void SQVM::NewMember(const Value cls, const Value key, const Value val, const Value attrs, bool bstatic,
                     bool raw) {
  SQClass* c = cls._unVal.pClass;
  if (key._type == OT_NULL) RaiseMsg(raw ? "null key" : "null cannot be used as index");
  if (!raw && c->metamethods[MT_NEWMEMBER]._type != OT_NULL) {
    Value mm = c->metamethods[MT_NEWMEMBER];
    Value args[5] = {cls, key, val, attrs, Value::Bool(bstatic)}, ignored;
    CallWith(mm, args, 5, ignored);
    return;
  }
  if (val._type == OT_CLOSURE && val._unVal.pClosure->owner._type == OT_NULL)
    val._unVal.pClosure->owner = sq_weakref_of(cls);
  // A function under a metamethod's name is that metamethod, not a member (nor its attributes).
  if (sq_is_function(val)) {
    int mm = ss->MetaMethodNamed(key);
    if (mm >= 0) {
      c->metamethods[mm] = val;
      return;
    }
  }
  bool is_method = bstatic || sq_is_function(val);
  // Once the class has instances, only functions and statics declared as such may be stored.
  if (c->locked && !is_method) RaiseMsg("trying to modify a class that has already been instantiated");
  Value code;
  bool exists = c->Members()->Get(key, code);
  // Statics and methods live once in the class, fields per instance.
  if (exists && (code._unVal.nInteger & 1)) is_method = true;
  if (exists) {
    int32_t idx = code._unVal.nInteger >> 1;
    bool was_method = code._unVal.nInteger & 1;
    if (was_method == is_method) {
      auto& slot = was_method ? c->methods[size_t(idx)] : c->fields[size_t(idx)];
      slot.val = val;
      if (attrs._type != OT_NULL) slot.attrs = attrs;
      return;
    }
    // A member that changes kind keeps its name but moves storage (rare: field <-> method).
    if (c->locked) RaiseMsg("trying to modify a class that has already been instantiated");
  }
  auto& store = is_method ? c->methods : c->fields;
  store.push_back({val, attrs});
  int32_t idx = int32_t(store.size() - 1);
  c->Members()->NewSlot(key, Value(sq_member_encode(idx, is_method)));
  // Sites remember that a name is no member (a method may still be added to a class with instances).
  c->serial = ++ss->last_stamp;
  if (is_method && sq_raw_equal(key, ss->constructor_name)) c->constructor_index = idx;
}

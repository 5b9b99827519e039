// Tagged values of the runtime.
//
// Layout: a value is the public SQObject itself, 16 bytes on 64-bit hosts:
//   bytes 0..3   SQObjectType  (raw type bit | flag bits, the 3.0 ABI codes)
//   bytes 4..7   padding
//   bytes 8..15  SQObjectValue (int32, float32, user pointer, or a pointer to a heap object)
// Heap objects all start with SQRefCounted; a value whose type has SQOBJECT_REF_COUNTED owns one
// reference. `Value` is the owning C++ wrapper (copy = addref, destroy = release); raw SQObject is a
// borrowed view (API handles, the union's raw form). Values are trivially relocatable, so the VM
// moves stacks with memcpy.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "squirrel.h"

struct SQRefCounted;
void sqvm_release_object(SQRefCounted* o);  // frees when the count reaches zero (objects.cpp)

struct SQRefCounted {
  virtual ~SQRefCounted() = default;
  uint32_t refs = 0;
  SQObjectType objtype;
  struct SQWeakRef* weakref = nullptr;  // the one weak reference object, created on demand

  explicit SQRefCounted(SQObjectType t) : objtype(t) {}
};

inline bool sq_isrefcounted_type(SQObjectType t) { return (t & SQOBJECT_REF_COUNTED) != 0; }

inline void sqobj_addref(const SQObject& o) {
  if (sq_isrefcounted_type(o._type)) o._unVal.pRefCounted->refs++;
}
inline void sqobj_release(const SQObject& o) {
  if (sq_isrefcounted_type(o._type)) {
    SQRefCounted* r = o._unVal.pRefCounted;
    if (--r->refs == 0) sqvm_release_object(r);
  }
}

inline SQObject sqobj_null() {
  SQObject o;
  o._type = OT_NULL;
  o._unVal.raw = 0;
  o._unVal.pUserPointer = nullptr;
  return o;
}

// Writes a 32-bit number's bytes as the whole payload (the upper half zero) in one store: two
// stores that a later 8-byte read of the payload (a copy) has to combine stall that read.
inline void sq_store_payload(SQObject& o, uint32_t bits) {
  SQObjectValue payload;
  payload.pUserPointer = nullptr;
  std::memcpy(&payload, &bits, sizeof bits);
  o._unVal = payload;
}
inline uint32_t sq_float_bits(SQFloat f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

struct Value : SQObject {
  Value() {
    _type = OT_NULL;
    _unVal.pUserPointer = nullptr;
  }
  Value(const SQObject& o) {
    _type = o._type;
    _unVal = o._unVal;
    sqobj_addref(*this);
  }
  Value(const Value& o) : Value(static_cast<const SQObject&>(o)) {}
  Value(Value&& o) noexcept {
    _type = o._type;
    _unVal = o._unVal;
    o._type = OT_NULL;
    o._unVal.pUserPointer = nullptr;
  }
  explicit Value(SQInteger i) {
    _type = OT_INTEGER;
    sq_store_payload(*this, uint32_t(i));
  }
  explicit Value(SQFloat f) {
    _type = OT_FLOAT;
    sq_store_payload(*this, sq_float_bits(f));
  }
  static Value Bool(bool b) {
    Value v;
    v._type = OT_BOOL;
    sq_store_payload(v, b ? 1 : 0);
    return v;
  }
  static Value UserPointer(SQUserPointer p) {
    Value v;
    v._type = OT_USERPOINTER;
    v._unVal.pUserPointer = p;
    return v;
  }
  // Wraps a heap object of type t and takes a new reference.
  static Value Ref(SQObjectType t, SQRefCounted* r) {
    Value v;
    v._type = t;
    v._unVal.pRefCounted = r;
    r->refs++;
    return v;
  }
  ~Value() { sqobj_release(*this); }

  Value& operator=(const SQObject& o) {
    SQObject old = *this;
    _type = o._type;
    _unVal = o._unVal;
    sqobj_addref(*this);
    sqobj_release(old);
    return *this;
  }
  Value& operator=(const Value& o) { return *this = static_cast<const SQObject&>(o); }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      SQObject old = *this;
      _type = o._type;
      _unVal = o._unVal;
      o._type = OT_NULL;
      o._unVal.pUserPointer = nullptr;
      sqobj_release(old);
    }
    return *this;
  }
  void SetInteger(SQInteger i) {
    SQObject old = *this;
    _type = OT_INTEGER;
    sq_store_payload(*this, uint32_t(i));
    sqobj_release(old);
  }
  void SetFloat(SQFloat f) {
    SQObject old = *this;
    _type = OT_FLOAT;
    sq_store_payload(*this, sq_float_bits(f));
    sqobj_release(old);
  }
  void SetBool(bool b) {
    SQObject old = *this;
    _type = OT_BOOL;
    sq_store_payload(*this, b ? 1 : 0);
    sqobj_release(old);
  }
  void Null() {
    SQObject old = *this;
    _type = OT_NULL;
    _unVal.pUserPointer = nullptr;
    sqobj_release(old);
  }

  bool IsNull() const { return _type == OT_NULL; }
  SQObjectType Type() const { return _type; }
};

// Truth rule: null, 0, 0.0 (either sign) and false are false; everything else is true.
inline bool sq_truthy(const SQObject& o) {
  switch (o._type) {
    case OT_NULL: return false;
    case OT_INTEGER:
    case OT_BOOL: return o._unVal.nInteger != 0;
    case OT_FLOAT: return o._unVal.fFloat != 0.0f;
    default: return true;
  }
}

// Script and native closures: what a class stores as a method and what counts as a metamethod.
inline bool sq_is_function(const SQObject& o) { return o._type == OT_CLOSURE || o._type == OT_NATIVECLOSURE; }

inline SQFloat sq_tofloat(const SQObject& o) {
  return o._type == OT_INTEGER ? SQFloat(o._unVal.nInteger) : o._unVal.fFloat;
}
// Float to integer as the reference does on x86: truncation, out of range / NaN gives INT_MIN.
inline SQInteger sq_float_to_int(SQFloat f) {
  if (!(f > -2147483649.0f && f < 2147483648.0f)) return INT32_MIN;
  return SQInteger(f);
}
inline SQInteger sq_tointeger(const SQObject& o) {
  return o._type == OT_FLOAT ? sq_float_to_int(o._unVal.fFloat) : o._unVal.nInteger;
}

// Three-way float comparison: equal only when the bit patterns are (so -0.0 and 0.0 differ, and
// an unordered pair (NaN) compares as greater either way round), as the reference behaves.
inline SQInteger sq_float_compare(SQFloat x, SQFloat y) {
  if (x < y) return -1;
  if (std::memcmp(&x, &y, sizeof x) == 0) return 0;
  return 1;
}

// Three-way comparison of an integer, converted to float, with a float (either way round): by value,
// so 0 and -0.0 are equal; an unordered pair (NaN) compares as greater.
inline SQInteger sq_mixed_number_compare(SQFloat x, SQFloat y) { return x < y ? -1 : (x == y ? 0 : 1); }

// Identity/raw equality used by table keys and ==: numbers by value across int/float,
// floats by bit pattern, strings by identity (they are interned), references by address.
bool sq_raw_equal(const SQObject& a, const SQObject& b);

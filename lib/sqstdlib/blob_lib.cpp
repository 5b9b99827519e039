#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "blob_stream.h"
#include "sqstdblob.h"
#include "stream_class.h"

namespace sqstd {
namespace {

SQInteger release_blob(SQUserPointer p, SQInteger) {
  delete static_cast<BlobStream*>(static_cast<SQStream*>(p));
  return 1;
}

// Attaches a blob stream to the instance at idx; the instance owns it from then on.
void attach(HSQUIRRELVM v, SQInteger idx, BlobStream* blob) {
  sq_setinstanceup(v, idx, static_cast<SQStream*>(blob));
  sq_setreleasehook(v, idx, release_blob);
}

BlobStream* blob_at(HSQUIRRELVM v, SQInteger idx) {
  return static_cast<BlobStream*>(static_cast<SQStream*>(instance_pointer(v, idx, kBlobTag)));
}

#define SQSTD_BLOB()                \
  BlobStream* self = blob_at(v, 1); \
  if (!self) return sq_throwerror(v, "the blob is invalid")

SQInteger blob_constructor(HSQUIRRELVM v) {
  SQInteger size = sq_gettop(v) > 1 ? integer_arg(v, 2) : 0;
  if (size < 0) return sq_throwerror(v, "cannot create blob with negative size");
  if (!may_attach(v, 1, kBlobTag)) return SQ_ERROR;
  auto* blob = new (std::nothrow) BlobStream(0);
  if (!blob || !blob->Resize(size)) {
    delete blob;
    return sq_throwerror(v, "out of memory");
  }
  attach(v, 1, blob);
  return 0;
}

SQInteger blob_resize(HSQUIRRELVM v) {
  SQSTD_BLOB();
  SQInteger size = integer_arg(v, 2);
  if (size < 0) return sq_throwerror(v, "cannot resize a blob to a negative size");
  if (!self->Resize(size)) return sq_throwerror(v, "out of memory");
  return 0;
}

// Reverses the bytes of every whole `Unit`-sized group; a tail shorter than a unit is left alone.
template <std::size_t Unit>
SQInteger swap_units(HSQUIRRELVM v) {
  SQSTD_BLOB();
  unsigned char* p = self->Buffer();
  const std::size_t units = static_cast<std::size_t>(self->Len()) / Unit;
  for (std::size_t u = 0; u < units; ++u) {
    for (std::size_t i = 0; i < Unit / 2; ++i) std::swap(p[u * Unit + i], p[u * Unit + Unit - 1 - i]);
  }
  return 0;
}

// Reads the byte index argument; false when it lies outside the blob.
bool byte_index(HSQUIRRELVM v, BlobStream* self, SQInteger& index) {
  index = integer_arg(v, 2);
  return index >= 0 && index < self->Len();
}

SQInteger blob_get(HSQUIRRELVM v) {
  SQSTD_BLOB();
  SQInteger index;
  if (!byte_index(v, self, index)) return sq_throwerror(v, "index out of range");
  sq_pushinteger(v, self->Buffer()[index]);
  return 1;
}

SQInteger blob_set(HSQUIRRELVM v) {
  SQSTD_BLOB();
  SQInteger index;
  if (!byte_index(v, self, index)) return sq_throwerror(v, "index out of range");
  SQInteger value = integer_arg(v, 3);
  self->Buffer()[index] = static_cast<unsigned char>(value & 0xFF);
  sq_push(v, 3);
  return 1;
}

SQInteger blob_typeof(HSQUIRRELVM v) {
  sq_pushstring(v, "blob", -1);
  return 1;
}

// foreach: the iterator is the byte index; null starts, null ends.
SQInteger blob_nexti(HSQUIRRELVM v) {
  SQSTD_BLOB();
  SQInteger next = 0;
  switch (sq_gettype(v, 2)) {
    case OT_NULL: break;
    case OT_INTEGER:
    case OT_FLOAT: next = integer_arg(v, 2) + 1; break;
    default: return sq_throwerror(v, "internal error (_nexti) wrong argument type");
  }
  if (next < 0 || next >= self->Len()) return 0;
  sq_pushinteger(v, next);
  return 1;
}

// The clone gets its own copy of the bytes whatever user pointer the VM copied into it.
SQInteger blob_cloned(HSQUIRRELVM v) {
  BlobStream* original = blob_at(v, 2);
  if (!original) return sq_throwerror(v, "the blob is invalid");
  if (!may_attach(v, 1, kBlobTag, true)) return SQ_ERROR;
  BlobStream* previous = blob_at(v, 1);  // the original's, when the VM copied the pointer
  BlobStream* copy = original->Clone();
  if (!copy) return sq_throwerror(v, "out of memory");
  attach(v, 1, copy);
  if (previous && previous != original) release_blob(static_cast<SQStream*>(previous), 0);
  return 0;
}

#undef SQSTD_BLOB

const SQRegFunction kBlobMethods[] = {
    {"constructor", blob_constructor, -1, "xn"},
    {"resize", blob_resize, 2, "xn"},
    {"swap2", swap_units<2>, 1, "x"},
    {"swap4", swap_units<4>, 1, "x"},
    {"_set", blob_set, 3, "xnn"},
    {"_get", blob_get, 2, "xn"},
    {"_typeof", blob_typeof, 1, "x"},
    {"_nexti", blob_nexti, 2, "x"},
    {"_cloned", blob_cloned, 2, "xx"},
    {nullptr, nullptr, 0, nullptr},
};

SQInteger castf2i(HSQUIRRELVM v) {
  SQFloat f = float_arg(v, 2);
  std::int32_t i;
  std::memcpy(&i, &f, sizeof i);
  sq_pushinteger(v, i);
  return 1;
}

SQInteger casti2f(HSQUIRRELVM v) {
  std::int32_t i = integer_arg(v, 2);
  SQFloat f;
  std::memcpy(&f, &i, sizeof f);
  sq_pushfloat(v, f);
  return 1;
}

// The two low bytes exchanged, as an unsigned 16-bit result.
SQInteger swap2(HSQUIRRELVM v) {
  auto x = static_cast<std::uint32_t>(integer_arg(v, 2));
  sq_pushinteger(v, static_cast<SQInteger>(((x & 0xFF) << 8) | ((x >> 8) & 0xFF)));
  return 1;
}

std::uint32_t reverse_bytes(std::uint32_t x) {
  return (x >> 24) | ((x >> 8) & 0xFF00) | ((x << 8) & 0xFF0000) | (x << 24);
}

SQInteger swap4(HSQUIRRELVM v) {
  sq_pushinteger(v, static_cast<SQInteger>(reverse_bytes(static_cast<std::uint32_t>(integer_arg(v, 2)))));
  return 1;
}

SQInteger swapfloat(HSQUIRRELVM v) {
  SQFloat f = float_arg(v, 2);
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  bits = reverse_bytes(bits);
  std::memcpy(&f, &bits, sizeof f);
  sq_pushfloat(v, f);
  return 1;
}

const SQRegFunction kBlobGlobals[] = {
    {"castf2i", castf2i, 2, ".n"}, {"casti2f", casti2f, 2, ".n"},     {"swap2", swap2, 2, ".n"},
    {"swap4", swap4, 2, ".n"},     {"swapfloat", swapfloat, 2, ".n"}, {nullptr, nullptr, 0, nullptr},
};

}  // namespace

const NativeClass kBlobClass = {"std_blob", &kStreamClass, kBlobTag, kBlobMethods};

}  // namespace sqstd

using namespace sqstd;

SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size) {
  if (size < 0) return nullptr;
  auto* blob = new (std::nothrow) BlobStream(0);
  if (!blob || !blob->Resize(size)) {
    delete blob;
    return nullptr;
  }
  if (!push_instance(v, kBlobClass)) {
    delete blob;
    return nullptr;
  }
  attach(v, -1, blob);
  return blob->Buffer();
}

SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr) {
  BlobStream* blob = blob_at(v, idx);
  if (!blob) return sq_throwerror(v, "invalid type tag");
  *ptr = blob->Buffer();
  return SQ_OK;
}

SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx) {
  BlobStream* blob = blob_at(v, idx);
  return blob ? blob->Len() : -1;
}

SQRESULT sqstd_register_bloblib(HSQUIRRELVM v) {
  if (SQ_FAILED(register_class(v, kStreamClass, "stream"))) return SQ_ERROR;
  if (SQ_FAILED(register_class(v, kBlobClass, "blob"))) return SQ_ERROR;
  register_functions(v, kBlobGlobals);
  return SQ_OK;
}

#include "stream_class.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "sqstdblob.h"

namespace sqstd {

SQStream* stream_at(HSQUIRRELVM v, SQInteger idx) {
  auto* s = static_cast<SQStream*>(instance_pointer(v, idx, kStreamTag));
  return s && s->IsValid() ? s : nullptr;
}

namespace {

SQInteger invalid_stream(HSQUIRRELVM v) { return sq_throwerror(v, "the stream is invalid"); }

#define SQSTD_SELF()                \
  SQStream* self = stream_at(v, 1); \
  if (!self) return invalid_stream(v)

SQInteger stream_readblob(HSQUIRRELVM v) {
  SQSTD_SELF();
  SQInteger wanted = integer_arg(v, 2);
  if (wanted < 0) return sq_throwerror(v, "invalid size");
  // Read in chunks so that a huge request on a short stream allocates only what arrives.
  std::string data;
  char chunk[16384];
  while (static_cast<SQInteger>(data.size()) < wanted) {
    SQInteger ask = std::min<SQInteger>(sizeof chunk, wanted - static_cast<SQInteger>(data.size()));
    SQInteger got = self->Read(chunk, ask);
    if (got <= 0) break;
    data.append(chunk, static_cast<std::size_t>(got));
    if (got < ask) break;
  }
  if (data.empty()) return sq_throwerror(v, "no data left to read");
  SQUserPointer buffer = sqstd_createblob(v, static_cast<SQInteger>(data.size()));
  if (!buffer) return sq_throwerror(v, "out of memory");
  std::memcpy(buffer, data.data(), data.size());
  return 1;
}

template <typename T>
bool read_value(SQStream* s, T& value) {
  return s->Read(&value, sizeof value) == static_cast<SQInteger>(sizeof value);
}

SQInteger stream_readn(HSQUIRRELVM v) {
  SQSTD_SELF();
  SQInteger format = integer_arg(v, 2);
  bool ok = false;
  switch (format) {
    case 'l':
    case 'i': {
      std::int32_t x;
      if ((ok = read_value(self, x))) sq_pushinteger(v, x);
      break;
    }
    case 's': {
      std::int16_t x;
      if ((ok = read_value(self, x))) sq_pushinteger(v, x);
      break;
    }
    case 'w': {
      std::uint16_t x;
      if ((ok = read_value(self, x))) sq_pushinteger(v, x);
      break;
    }
    case 'c': {
      std::int8_t x;
      if ((ok = read_value(self, x))) sq_pushinteger(v, x);
      break;
    }
    case 'b': {
      std::uint8_t x;
      if ((ok = read_value(self, x))) sq_pushinteger(v, x);
      break;
    }
    case 'f': {
      float x;
      if ((ok = read_value(self, x))) sq_pushfloat(v, x);
      break;
    }
    case 'd': {
      double x;
      if ((ok = read_value(self, x))) sq_pushfloat(v, static_cast<SQFloat>(x));
      break;
    }
    default: return sq_throwerror(v, "invalid format");
  }
  return ok ? 1 : sq_throwerror(v, "io error");
}

SQInteger stream_writeblob(HSQUIRRELVM v) {
  SQSTD_SELF();
  SQUserPointer data = nullptr;
  if (SQ_FAILED(sqstd_getblob(v, 2, &data))) return sq_throwerror(v, "invalid parameter: blob expected");
  SQInteger size = sqstd_getblobsize(v, 2);
  if (size > 0 && self->Write(data, size) != size) return sq_throwerror(v, "io error");
  return 0;
}

template <typename T>
bool write_value(SQStream* s, T value) {
  return s->Write(&value, sizeof value) == static_cast<SQInteger>(sizeof value);
}

SQInteger stream_writen(HSQUIRRELVM v) {
  SQSTD_SELF();
  SQInteger format = integer_arg(v, 3);
  bool ok;
  switch (format) {
    case 'l':
    case 'i': ok = write_value(self, static_cast<std::int32_t>(integer_arg(v, 2))); break;
    case 's': ok = write_value(self, static_cast<std::int16_t>(integer_arg(v, 2))); break;
    case 'w': ok = write_value(self, static_cast<std::uint16_t>(integer_arg(v, 2))); break;
    case 'c': ok = write_value(self, static_cast<std::int8_t>(integer_arg(v, 2))); break;
    case 'b': ok = write_value(self, static_cast<std::uint8_t>(integer_arg(v, 2))); break;
    case 'f': ok = write_value(self, float_arg(v, 2)); break;
    case 'd': ok = write_value(self, static_cast<double>(float_arg(v, 2))); break;
    default: return sq_throwerror(v, "invalid format");
  }
  return ok ? 0 : sq_throwerror(v, "io error");
}

SQInteger stream_seek(HSQUIRRELVM v) {
  SQSTD_SELF();
  SQInteger origin = SQ_SEEK_SET;
  if (sq_gettop(v) > 2) {
    switch (integer_arg(v, 3)) {
      case 'b': origin = SQ_SEEK_SET; break;
      case 'c': origin = SQ_SEEK_CUR; break;
      case 'e': origin = SQ_SEEK_END; break;
      default: return sq_throwerror(v, "invalid origin");
    }
  }
  sq_pushinteger(v, self->Seek(integer_arg(v, 2), origin));
  return 1;
}

SQInteger stream_tell(HSQUIRRELVM v) {
  SQSTD_SELF();
  sq_pushinteger(v, self->Tell());
  return 1;
}

SQInteger stream_len(HSQUIRRELVM v) {
  SQSTD_SELF();
  sq_pushinteger(v, self->Len());
  return 1;
}

SQInteger stream_eos(HSQUIRRELVM v) {
  SQSTD_SELF();
  if (!self->EOS()) return 0;
  sq_pushinteger(v, 1);
  return 1;
}

SQInteger stream_flush(HSQUIRRELVM v) {
  SQSTD_SELF();
  if (self->Flush() != 0) return 0;
  sq_pushinteger(v, 1);
  return 1;
}

#undef SQSTD_SELF

const SQRegFunction kStreamMethods[] = {
    {"readblob", stream_readblob, 2, "xn"},
    {"readn", stream_readn, 2, "xn"},
    {"writeblob", stream_writeblob, 2, "xx"},
    {"writen", stream_writen, 3, "xnn"},
    {"seek", stream_seek, -2, "xnn"},
    {"tell", stream_tell, 1, "x"},
    {"len", stream_len, 1, "x"},
    {"eos", stream_eos, 1, "x"},
    {"flush", stream_flush, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

const NativeClass kStreamClass = {"std_stream", nullptr, kStreamTag, kStreamMethods};

}  // namespace sqstd

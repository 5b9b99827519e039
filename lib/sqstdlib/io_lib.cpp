#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "file_stream.h"
#include "sqstdio.h"
#include "stream_class.h"

namespace sqstd {
namespace {

SQInteger release_file(SQUserPointer p, SQInteger) {
  delete static_cast<FileStream*>(static_cast<SQStream*>(p));
  return 1;
}

bool attach_file(HSQUIRRELVM v, SQInteger idx, std::FILE* handle, bool owns) {
  auto* file = new (std::nothrow) FileStream(handle, owns);
  if (!file) return false;
  sq_setinstanceup(v, idx, static_cast<SQStream*>(file));
  sq_setreleasehook(v, idx, release_file);
  return true;
}

FileStream* file_at(HSQUIRRELVM v, SQInteger idx) {
  return static_cast<FileStream*>(static_cast<SQStream*>(instance_pointer(v, idx, kFileTag)));
}

SQInteger file_constructor(HSQUIRRELVM v) {
  if (!may_attach(v, 1, kFileTag)) return SQ_ERROR;
  std::string path(string_arg(v, 2));
  std::string mode(string_arg(v, 3));
  std::FILE* handle = std::fopen(path.c_str(), mode.c_str());
  if (!handle) return sq_throwerror(v, "cannot open file");
  if (!attach_file(v, 1, handle, true)) {
    std::fclose(handle);
    return sq_throwerror(v, "out of memory");
  }
  return 0;
}

SQInteger file_close(HSQUIRRELVM v) {
  if (FileStream* self = file_at(v, 1)) self->Close();
  return 0;
}

SQInteger file_typeof(HSQUIRRELVM v) {
  sq_pushstring(v, "file", -1);
  return 1;
}

const SQRegFunction kFileMethods[] = {
    {"constructor", file_constructor, 3, "xss"},
    {"close", file_close, 1, "x"},
    {"_typeof", file_typeof, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

bool read_whole_file(const char* path, std::string& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char chunk[65536];
  bool ok = true;
  while (true) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, f);
    if (out.size() + got > static_cast<std::size_t>(INT_MAX)) {
      ok = false;
      break;
    }
    out.append(chunk, got);
    if (got < sizeof chunk) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  return ok;
}

// Reader over an in-memory compiled closure: copies what is asked for, or what is left.
struct MemoryReader {
  const char* data;
  std::size_t left;

  static SQInteger read(SQUserPointer up, SQUserPointer buffer, SQInteger size) {
    auto* r = static_cast<MemoryReader*>(up);
    if (size <= 0) return 0;
    std::size_t n = std::min(r->left, static_cast<std::size_t>(size));
    std::memcpy(buffer, r->data, n);
    r->data += n;
    r->left -= n;
    return static_cast<SQInteger>(n);
  }
};

SQInteger append_to_string(SQUserPointer up, SQUserPointer buffer, SQInteger size) {
  if (size <= 0) return 0;
  try {
    static_cast<std::string*>(up)->append(static_cast<const char*>(buffer), static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return size;
}

// Raises the last error the VM left, or `fallback` when it left none.
SQInteger rethrow_or(HSQUIRRELVM v, const char* fallback) {
  sq_getlasterror(v);
  if (sq_gettype(v, -1) == OT_NULL) {
    sq_pop(v, 1);
    return sq_throwerror(v, fallback);
  }
  return sq_throwobject(v);
}

bool optional_flag(HSQUIRRELVM v, SQInteger idx) {
  SQBool flag = SQFalse;
  if (sq_gettop(v) >= idx) sq_getbool(v, idx, &flag);
  return flag != SQFalse;
}

SQInteger script_loadfile(HSQUIRRELVM v) {
  std::string path(string_arg(v, 2));
  if (SQ_FAILED(sqstd_loadfile(v, path.c_str(), optional_flag(v, 3))))
    return rethrow_or(v, "cannot load the file");
  return 1;
}

SQInteger script_dofile(HSQUIRRELVM v) {
  std::string path(string_arg(v, 2));
  sq_push(v, 1);  // the caller's `this` becomes the script's
  if (SQ_FAILED(sqstd_dofile(v, path.c_str(), SQTrue, optional_flag(v, 3))))
    return rethrow_or(v, "cannot run the file");
  return 1;
}

SQInteger script_writeclosuretofile(HSQUIRRELVM v) {
  std::string path(string_arg(v, 2));
  sq_push(v, 3);
  if (SQ_FAILED(sqstd_writeclosuretofile(v, path.c_str()))) return rethrow_or(v, "cannot write the file");
  return 0;
}

const SQRegFunction kIoGlobals[] = {
    {"loadfile", script_loadfile, -2, ".sb"},
    {"dofile", script_dofile, -2, ".sb"},
    {"writeclosuretofile", script_writeclosuretofile, 3, ".sc"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

const NativeClass kFileClass = {"std_file", &kStreamClass, kFileTag, kFileMethods};

}  // namespace sqstd

using namespace sqstd;

SQFILE sqstd_fopen(const SQChar* filename, const SQChar* mode) { return std::fopen(filename, mode); }

SQInteger sqstd_fread(SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file) {
  if (size <= 0 || count <= 0) return 0;
  return static_cast<SQInteger>(std::fread(buffer, static_cast<std::size_t>(size),
                                           static_cast<std::size_t>(count), static_cast<std::FILE*>(file)));
}

SQInteger sqstd_fwrite(const SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file) {
  if (size <= 0 || count <= 0) return 0;
  return static_cast<SQInteger>(std::fwrite(buffer, static_cast<std::size_t>(size),
                                            static_cast<std::size_t>(count), static_cast<std::FILE*>(file)));
}

SQInteger sqstd_fseek(SQFILE file, SQInteger offset, SQInteger origin) {
  const int whence = c_seek_origin(origin);
  return whence < 0 ? -1 : std::fseek(static_cast<std::FILE*>(file), offset, whence);
}

SQInteger sqstd_ftell(SQFILE file) {
  return static_cast<SQInteger>(std::ftell(static_cast<std::FILE*>(file)));
}
SQInteger sqstd_fflush(SQFILE file) { return std::fflush(static_cast<std::FILE*>(file)); }
SQInteger sqstd_fclose(SQFILE file) { return std::fclose(static_cast<std::FILE*>(file)); }
SQInteger sqstd_feof(SQFILE file) { return std::feof(static_cast<std::FILE*>(file)); }

SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own) {
  if (!push_instance(v, kFileClass)) return sq_throwerror(v, "cannot create a file object");
  if (!attach_file(v, -1, static_cast<std::FILE*>(file), own != SQFalse)) {
    sq_pop(v, 1);
    return sq_throwerror(v, "out of memory");
  }
  return SQ_OK;
}

SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE* file) {
  FileStream* f = file_at(v, idx);
  if (!f) return sq_throwerror(v, "not a file");
  *file = f->Handle();
  return SQ_OK;
}

// A file that starts with the two tag bytes FA FA is a compiled closure; anything else is source text,
// from which a UTF-8 byte-order mark is dropped.
SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar* filename, SQBool printerror) {
  std::string content;
  try {
    if (!filename || !read_whole_file(filename, content)) return sq_throwerror(v, "cannot open the file");
  } catch (const std::bad_alloc&) {
    return sq_throwerror(v, "out of memory");
  }
  const auto tag = static_cast<unsigned char>(SQ_BYTECODE_STREAM_TAG & 0xFF);
  if (content.size() >= 2 && static_cast<unsigned char>(content[0]) == tag &&
      static_cast<unsigned char>(content[1]) == tag) {
    MemoryReader reader{content.data(), content.size()};
    return sq_readclosure(v, MemoryReader::read, &reader);
  }
  std::size_t skip = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  return sq_compilebuffer(v, content.data() + skip, static_cast<SQInteger>(content.size() - skip), filename,
                          printerror);
}

SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar* filename, SQBool retval, SQBool printerror) {
  const SQInteger top = sq_gettop(v);
  if (SQ_FAILED(sqstd_loadfile(v, filename, printerror))) return SQ_ERROR;
  sq_push(v, -2);  // `this`
  if (SQ_FAILED(sq_call(v, 1, retval, SQTrue))) {
    sq_settop(v, top);
    return SQ_ERROR;
  }
  if (retval)
    sq_remove(v, -2);  // the closure under the result
  else
    sq_pop(v, 1);
  return SQ_OK;
}

// The closure is serialised to memory first, so a closure that cannot be written leaves an existing
// file untouched.
SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar* filename) {
  std::string bytes;
  if (SQ_FAILED(sq_writeclosure(v, append_to_string, &bytes))) return SQ_ERROR;
  std::FILE* f = filename ? std::fopen(filename, "wb") : nullptr;
  if (!f) return sq_throwerror(v, "cannot open the file");
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? SQ_OK : sq_throwerror(v, "io error");
}

SQRESULT sqstd_register_iolib(HSQUIRRELVM v) {
  if (SQ_FAILED(register_class(v, kStreamClass, "stream"))) return SQ_ERROR;
  if (SQ_FAILED(register_class(v, kFileClass, "file"))) return SQ_ERROR;
  const struct {
    const char* name;
    std::FILE* handle;
  } standard[] = {{"stdin", stdin}, {"stdout", stdout}, {"stderr", stderr}};
  for (const auto& s : standard) {
    if (SQ_FAILED(sqstd_createfile(v, s.handle, SQFalse))) return SQ_ERROR;
    set_slot(v, s.name);
  }
  register_functions(v, kIoGlobals);
  return SQ_OK;
}

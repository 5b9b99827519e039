#include "host/script/script_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <cstring>
#include <new>
#include <vector>

#include "host/package/package_reader.h"

namespace Torvan {

namespace {

// The read callback of sq_readclosure over a memory buffer: each request takes min(request, bytes left)
// and returns the count taken, 0 at the end.
struct MemoryStream {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position = 0;
};

SQInteger ReadFromMemory(SQUserPointer user, SQUserPointer destination, SQInteger request) {
  auto* stream = static_cast<MemoryStream*>(user);
  if (request <= 0) return 0;
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(request), stream->size - stream->position);
  std::memcpy(destination, stream->data + stream->position, count);
  stream->position += count;
  return static_cast<SQInteger>(count);
}

// The whole file with one zero byte after it (text compiles from a terminated buffer).
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& buffer) {
  Brel::PackageReader reader;
  if (!reader.Open(path)) return false;
  const std::uint32_t size = reader.GetSize();
  // The compiler takes the length as a signed 32-bit count.
  if (size >= static_cast<std::uint32_t>(std::numeric_limits<SQInteger>::max())) return false;
  try {
    buffer.assign(static_cast<std::size_t>(size) + 1, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (size > 0 && (!reader.Read(buffer.data(), size) || reader.GetLastCount() != size)) return false;
  return true;
}

bool IsCompiledClosure(const std::vector<std::uint8_t>& content, std::size_t size) {
  return size >= 2 && content[0] == 0xFA && content[1] == 0xFA;
}

}  // namespace

bool CompileFile(HSQUIRRELVM vm, const char* path, HSQOBJECT env) {
  if (!vm || !path) return false;
  std::vector<std::uint8_t> buffer;
  if (!ReadWholeFile(path, buffer)) return false;
  const std::size_t size = buffer.size() - 1;

  const SQInteger top = sq_gettop(vm);
  SQRESULT loaded;
  if (IsCompiledClosure(buffer, size)) {
    MemoryStream stream{buffer.data(), size};
    loaded = sq_readclosure(vm, ReadFromMemory, &stream);
  } else {
    loaded = sq_compilebuffer(vm, reinterpret_cast<const SQChar*>(buffer.data()),
                              static_cast<SQInteger>(size), path, SQTrue);
  }
  if (SQ_FAILED(loaded)) {
    sq_settop(vm, top);
    return false;
  }

  if (sq_isnull(env))
    sq_pushroottable(vm);
  else
    sq_pushobject(vm, env);
  const bool ran = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
  sq_settop(vm, top);
  return ran;
}

}  // namespace Torvan

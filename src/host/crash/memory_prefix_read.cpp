#include "host/crash/memory_prefix_read.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/crash/process_memory_map.h"

namespace Brel {

std::size_t ReadMemoryPrefix(std::uintptr_t address, std::uint8_t* out, std::size_t size,
                             const ProcessMemoryMap* map) {
  // Page by page, so that a readable start is copied even when a later page is not.
  const std::uintptr_t pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
  std::size_t copied = 0;
  while (copied < size) {
    const std::uintptr_t at = address + copied;
    if (at < address) break;  // wrapped past the top of the address space
    const std::size_t chunk = std::min<std::size_t>(size - copied, pageSize - at % pageSize);
    iovec local{out + copied, chunk};
    iovec remote{reinterpret_cast<void*>(at), chunk};
    const ssize_t count = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (count > 0) {
      copied += std::size_t(count);
      if (std::size_t(count) < chunk) break;
      continue;
    }
    const bool callRefused = count < 0 && (errno == EPERM || errno == ENOSYS);
    if (!callRefused || map == nullptr || !map->IsReadable(at, chunk)) break;
    std::memcpy(out + copied, reinterpret_cast<const void*>(at), chunk);
    copied += chunk;
  }
  return copied;
}

}  // namespace Brel

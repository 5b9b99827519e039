#pragma once

// Reading memory that may not be mapped, without faulting: used by the crash handler for the code
// dumps around a faulting address.

#include <cstddef>
#include <cstdint>

namespace Brel {

class ProcessMemoryMap;

// Copies bytes from `address` into `out` until `size` bytes are read or a byte cannot be read, and
// returns how many were copied. The copy goes through process_vm_readv on this process, which reports
// an unreadable page instead of raising a signal; where that call is not permitted, `map` (when given)
// decides which pages are readable.
std::size_t ReadMemoryPrefix(std::uintptr_t address, std::uint8_t* out, std::size_t size,
                             const ProcessMemoryMap* map);

}  // namespace Brel

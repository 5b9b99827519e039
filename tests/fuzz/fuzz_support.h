// What every fuzz target shares: a scratch working folder (readers take names inside the game folder),
// the input written there as one file, a machine for the readers that fill script values, and the key
// the package targets encipher with.
#pragma once

#include <squirrel.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "key_pair.h"

namespace vemra::fuzz {

// Makes a fresh folder under the temporary folder the working folder, once per process.
inline void EnterScratchFolder() {
  static const bool entered = [] {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("vemra-fuzz-" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    return true;
  }();
  (void)entered;
}

// The name, relative to the working folder, the input is written under.
inline constexpr char kInputName[] = "input.bin";

inline void WriteInput(const std::uint8_t* data, std::size_t size, const char* name = kInputName) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The replay version the replay target loads and its seeds are saved with.
inline constexpr std::uint32_t kReplayVersion = 6;

// One machine per process; the stack is reset after each input.
inline HSQUIRRELVM Machine() {
  static HSQUIRRELVM vm = sq_open(1024);
  sq_settop(vm, 0);
  return vm;
}

// A fresh table (or array) held by the machine until the next Machine() call.
inline HSQOBJECT NewContainer(HSQUIRRELVM vm, bool array = false) {
  if (array)
    sq_newarray(vm, 0);
  else
    sq_newtable(vm);
  HSQOBJECT container;
  sq_getstackobj(vm, -1, &container);
  return container;
}

// The key the package targets and their seeds share: the smallest block keeps each private-key
// operation cheap.
inline const pak::PrivateKey& FuzzKey() {
  static const pak::PrivateKey key = pak::GenerateKeyPair(64, pak::SeededRandom(0xf022));
  return key;
}

}  // namespace vemra::fuzz

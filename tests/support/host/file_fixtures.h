#pragma once

// Fixtures of the tests that read files through the host: throw-away package keys and packages built
// at test time with the packer's own library, file bytes, and the file hooks put back.

#include <cstdint>
#include <string>
#include <vector>

#include "host/files/file_hooks.h"
#include "key_pair.h"
#include "package_builder.h"
#include "support/temp_folder.h"

namespace vemra::testing {

using Bytes = std::vector<std::uint8_t>;

// Puts the default file hooks back when a test that replaced some of them ends.
struct RestoreFileHooks {
  ~RestoreFileHooks() { Brel::FileHooks::InstallDefaults(); }
};

Bytes TextBytes(const std::string& text);

// Bytes that differ at every position, so a misplaced read shows.
Bytes PatternBytes(std::size_t size, std::uint32_t seed);

// Throw-away keys made once per test run (512-bit, the block size packages use), from fixed seeds so
// every run sees the same bytes.
const pak::PrivateKey& TestKey();
const pak::PrivateKey& OtherKey();

Bytes BuildImage(const std::vector<pak::SourceFile>& files, bool withFolders = true,
                 const pak::PrivateKey& key = TestKey());

}  // namespace vemra::testing

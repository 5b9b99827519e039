#pragma once

// Shared fixtures of the file-layer tests: temporary folders, throw-away package keys and packages
// built at test time with the packer's own library.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/file_hooks.h"
#include "platform_services/temp_folder.h"
#include "key_pair.h"
#include "package_builder.h"

namespace vemra::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder per test (removed afterwards) whose Write makes the sub-folders a name needs.
class TempFolder {
 public:
  const std::filesystem::path& Path() const { return folder_.path(); }
  std::string operator/(const std::string& name) const { return (Path() / name).string(); }

  std::string Write(const std::string& name, const Bytes& content) const {
    std::filesystem::create_directories((Path() / name).parent_path());
    return folder_
        .Write(name, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()))
        .string();
  }

 private:
  vemra::platform::testing::TempFolder folder_;
};

// Runs a test body in another working folder.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// Puts the default file hooks back when a test that replaced some of them ends.
struct RestoreFileHooks {
  ~RestoreFileHooks() { Brel::FileHooks::InstallDefaults(); }
};

inline Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Bytes that differ at every position, so a misplaced read shows.
inline Bytes PatternBytes(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::uint8_t& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// Throw-away keys made once per test run (512-bit, the block size packages use), from fixed seeds so
// every run sees the same bytes.
inline const pak::PrivateKey& TestKey() {
  static const pak::PrivateKey key = pak::GenerateKeyPair(pak::kDefaultBlockSize, pak::SeededRandom(0x5eed1));
  return key;
}
inline const pak::PrivateKey& OtherKey() {
  static const pak::PrivateKey key = pak::GenerateKeyPair(pak::kDefaultBlockSize, pak::SeededRandom(0x5eed2));
  return key;
}

inline Bytes BuildImage(const std::vector<pak::SourceFile>& files, bool withFolders = true,
                        const pak::PrivateKey& key = TestKey()) {
  pak::BuildOptions options;
  options.withFolders = withFolders;
  return pak::BuildPackage(files, key, pak::SeededRandom(files.size() + 7), options);
}

}  // namespace vemra::testing

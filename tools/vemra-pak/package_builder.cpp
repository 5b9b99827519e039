#include "package_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "host/files/byte_order.h"
#include "host/files/loose_folders.h"
#include "host/package/package_format.h"
#include "host/files/path_hash.h"
#include "host/files/zlib_buffer.h"
#include "platform/files/file_names.h"

namespace vemra::pak {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Words(std::initializer_list<std::uint32_t> words) {
  Bytes bytes(words.size() * 4);
  std::size_t i = 0;
  for (std::uint32_t w : words) Brel::StoreU32(bytes.data() + 4 * i++, w);
  return bytes;
}

// Splits an engine name at its last separator (a trail byte 0x5C is no separator).
std::pair<std::string, std::string> SplitFolder(const std::string& name) {
  std::size_t split = std::string::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (Brel::IsNameLeadByte(static_cast<unsigned char>(name[i]))) {
      ++i;
    } else if (name[i] == '\\' || name[i] == '/') {
      split = i;
    }
  }
  if (split == std::string::npos) return {"", name};
  return {name.substr(0, split), name.substr(split + 1)};
}

std::uint32_t FolderHash(const std::string& folder) {
  return folder.empty() ? 0 : Brel::HashDirectory(folder.data(), static_cast<std::uint32_t>(folder.size()));
}

// Enciphers the blocks in parallel: each private-key operation is slow and they are independent.
std::vector<Bytes> EncipherAll(const PrivateKey& key, const std::vector<Bytes>& payloads, unsigned threads) {
  std::vector<Bytes> blocks(payloads.size());
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, payloads.size())));
  std::vector<std::thread> workers;
  std::vector<std::exception_ptr> errors(threads);
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      try {
        for (std::size_t i = t; i < payloads.size(); i += threads)
          blocks[i] = EncipherBlock(key, payloads[i]);
      } catch (...) {
        errors[t] = std::current_exception();
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  return blocks;
}

}  // namespace

std::vector<std::uint8_t> ScrambleEntry(const std::vector<std::uint8_t>& plain, const std::uint32_t key[4]) {
  std::uint8_t stored[Brel::kEntryKeySize];
  std::uint8_t negated[Brel::kEntryKeySize];
  for (int w = 0; w < 4; ++w) Brel::StoreU32(stored + 4 * w, key[w]);
  Brel::NegateKeyWords(stored, negated);
  Bytes out(plain.size());
  for (std::size_t p = 0; p < plain.size(); ++p) {
    out[p] = p < 4 ? plain[p] : static_cast<std::uint8_t>(plain[p] ^ negated[p % 16] ^ out[p - 4]);
  }
  return out;
}

std::vector<std::uint8_t> BuildPackage(const std::vector<SourceFile>& files, const PrivateKey& key,
                                       const RandomBytes& random, const BuildOptions& options) {
  const std::uint32_t blockSize = key.blockSize;

  // Entries and folders, checked the way the engine will look them up.
  std::map<std::uint32_t, std::set<std::string>> folders;
  std::set<std::uint32_t> nameKeys;
  std::vector<Bytes> entryPayloads;
  Bytes data;
  for (const SourceFile& file : files) {
    const std::optional<std::string> canonical = Brel::CanonicalRelativePath(file.name);
    // The name is hashed as written, so it must already be in the form lookups reduce names to.
    std::string normalised(file.name.size() + 1, '\0');
    normalised.resize(Brel::NormalizePath(normalised.data(), file.name.data(),
                                          static_cast<std::uint32_t>(file.name.size())));
    if (file.name.empty() || file.name.size() >= Brel::kMaxPathLength || !canonical ||
        *canonical != normalised) {
      throw std::invalid_argument("unusable file name: " + file.name);
    }
    const std::uint32_t nameKey =
        0u -
        Brel::HashPath(file.name.data(), static_cast<std::uint32_t>(file.name.size()), Brel::kFnvOffsetBasis);
    if (!nameKeys.insert(nameKey).second)
      throw std::invalid_argument("two files reach one entry: " + file.name);
    if (data.size() + file.content.size() > 0xFFFFFFFFu)
      throw std::invalid_argument("package larger than 4 GB");
    const auto [folder, leaf] = SplitFolder(file.name);
    folders[FolderHash(folder)].insert(leaf);

    std::uint8_t keyBytes[Brel::kEntryKeySize];
    random(keyBytes, sizeof keyBytes);
    std::uint32_t fileKey[4];
    for (int w = 0; w < 4; ++w) fileKey[w] = Brel::LoadU32(keyBytes + 4 * w);
    const auto size = static_cast<std::uint32_t>(file.content.size());
    const auto offset = static_cast<std::uint32_t>(data.size());
    const std::uint32_t contentHash = Brel::Fnv1a32(file.content.data(), size);
    entryPayloads.push_back(Words({size ^ fileKey[0], offset ^ fileKey[1]}));
    entryPayloads.push_back(Words({nameKey ^ fileKey[2], contentHash ^ fileKey[3]}));
    entryPayloads.push_back(Bytes(keyBytes, keyBytes + sizeof keyBytes));
    const Bytes stored = ScrambleEntry(file.content, fileKey);
    data.insert(data.end(), stored.begin(), stored.end());
  }

  std::vector<Bytes> payloads;
  if (!options.withFolders || files.empty()) {
    payloads.push_back(Words({0}));
  } else {
    payloads.push_back(Words({static_cast<std::uint32_t>(folders.size())}));
    std::string names;
    for (const auto& [hash, leaves] : folders) {
      payloads.push_back(Words({hash, static_cast<std::uint32_t>(leaves.size())}));
      for (const std::string& leaf : leaves) names.append(leaf).push_back('\0');
    }
    Bytes packed(names.size() + names.size() / 1000 + 64);
    const std::uint32_t packedSize =
        Brel::ZCompress(names.data(), static_cast<std::uint32_t>(names.size()), packed.data(),
                        static_cast<std::uint32_t>(packed.size()));
    if (packedSize == 0) throw std::runtime_error("name list does not compress");
    const std::uint32_t chunk = Brel::NameBlockPayloadSize(blockSize);
    const std::uint32_t nameBlocks = (packedSize + chunk - 1) / chunk;
    payloads.push_back(Words({packedSize, static_cast<std::uint32_t>(names.size()), nameBlocks}));
    for (std::uint32_t i = 0; i < nameBlocks; ++i) {
      const std::uint32_t begin = i * chunk;
      const std::uint32_t end = std::min(packedSize, begin + chunk);
      payloads.push_back(Bytes(packed.begin() + begin, packed.begin() + end));
    }
  }
  payloads.push_back(Words({static_cast<std::uint32_t>(files.size())}));
  payloads.insert(payloads.end(), entryPayloads.begin(), entryPayloads.end());

  Bytes image(Brel::kPackageMagic, Brel::kPackageMagic + sizeof Brel::kPackageMagic);
  image.push_back(0);
  for (const Bytes& block : EncipherAll(key, payloads, options.threads))
    image.insert(image.end(), block.begin(), block.end());
  image.insert(image.end(), data.begin(), data.end());
  return image;
}

std::vector<SourceFile> CollectFolder(const std::string& folder, const std::string& leaveOut) {
  namespace fs = std::filesystem;
  std::vector<SourceFile> files;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    std::error_code error;
    if (!leaveOut.empty() && fs::equivalent(item.path(), leaveOut, error)) continue;
    const std::string relative = fs::relative(item.path(), folder).generic_string();
    const std::optional<std::string> name = vemra::platform::NativeNameToEngineName(relative);
    if (!name) throw std::runtime_error("file name has no Shift-JIS spelling: " + relative);
    std::ifstream in(item.path(), std::ios::binary);
    SourceFile file{*name, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + item.path().string());
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
  return files;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace vemra::pak

// vemra-pak: makes key pairs and builds, lists and extracts package files.

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/package/package_key.h"
#include "key_pair.h"
#include "package_builder.h"
#include "package_contents.h"

namespace {

using namespace vemra::pak;

constexpr const char* kUsage =
    "usage:\n"
    "  vemra-pak keygen <private-key-file> [block-size]\n"
    "      makes a key pair, writes the private key and prints the public key for the engine\n"
    "  vemra-pak build <private-key-file> <folder> <package> [--no-folders]\n"
    "      packs every file below <folder>\n"
    "  vemra-pak list <package> [--key <key-file>] [--source <folder>]\n"
    "  vemra-pak extract <package> <output-folder> [--key <key-file>] [--source <folder>]\n"
    "      --key: the public (or private) key file; the engine's built-in key by default\n"
    "      --source: the folder the package was built from, to name its folders\n";

int Fail(const std::string& message) {
  std::cerr << "vemra-pak: " << message << "\n";
  return 1;
}

// A command line the tool cannot run: the usage on standard error and status 2, as command-line
// tools do.
constexpr int kWrongCommandLine = 2;
int WrongCommandLine() {
  std::cerr << kUsage;
  return kWrongCommandLine;
}

// The value after `flag` in args, removing both; nullopt when absent.
std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& flag) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == flag) {
      std::string value = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                 args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      return value;
    }
  }
  return std::nullopt;
}

bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (*it == flag) {
      args.erase(it);
      return true;
    }
  }
  return false;
}

int KeyGen(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return WrongCommandLine();
  const std::uint32_t blockSize =
      args.size() == 2 ? static_cast<std::uint32_t>(std::stoul(args[1])) : kDefaultBlockSize;
  const PrivateKey key = GenerateKeyPair(blockSize, SystemRandom());
  std::error_code error;
  if (std::filesystem::exists(args[0], error)) return Fail(args[0] + " exists; not overwriting a key");
  const std::string keyText = FormatPrivateKey(key);
  if (!WriteFile(args[0], std::vector<std::uint8_t>(keyText.begin(), keyText.end()))) {
    return Fail("cannot write " + args[0]);
  }
  std::filesystem::permissions(
      args[0], std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
  std::cout << "# public key file form\n"
            << FormatPublicKey(key.PublicKey()) << "\n"
            << "// src/host/package/package_public_key.h values\n"
            << FormatPublicKeySource(key.PublicKey());
  return 0;
}

int Build(std::vector<std::string> args) {
  BuildOptions options;
  options.withFolders = !TakeFlag(args, "--no-folders");
  if (args.size() != 3) return WrongCommandLine();
  const std::optional<std::string> text = ReadTextFile(args[0]);
  const std::optional<PrivateKey> key = text ? ParsePrivateKey(*text) : std::nullopt;
  if (!key) return Fail(args[0] + ": not a private key file");
  const std::vector<SourceFile> files = CollectFolder(args[1], args[2]);
  if (files.empty()) return Fail(args[1] + ": no files to pack");
  if (!WriteFile(args[2], BuildPackage(files, *key, SystemRandom(), options)))
    return Fail("cannot write " + args[2]);
  std::cout << args[2] << ": " << files.size() << " files\n";
  return 0;
}

// The key and folder names shared by list and extract.
bool ReadingOptions(std::vector<std::string>& args, Brel::PackageKey& key,
                    std::map<std::uint32_t, std::string>& folders) {
  if (const std::optional<std::string> keyFile = TakeOption(args, "--key")) {
    const std::optional<std::string> text = ReadTextFile(*keyFile);
    const std::optional<Brel::PackageKey> parsed = text ? ParsePublicKey(*text) : std::nullopt;
    if (!parsed) return false;
    key = *parsed;
  } else {
    key = Brel::BuiltInPackageKey();
  }
  if (const std::optional<std::string> source = TakeOption(args, "--source"))
    folders = FolderNamesFrom(*source);
  return true;
}

int List(std::vector<std::string> args) {
  Brel::PackageKey key;
  std::map<std::uint32_t, std::string> folders;
  if (!ReadingOptions(args, key, folders)) return Fail("unreadable key file");
  if (args.size() != 1) return WrongCommandLine();
  std::vector<ListedEntry> entries;
  if (!ListPackage(args[0], key, folders, entries)) return Fail(args[0] + ": not a package for this key");
  for (const ListedEntry& entry : entries) {
    std::printf("%10u  %08x  %s\n", entry.size, entry.contentHash, entry.path.c_str());
  }
  return 0;
}

int Extract(std::vector<std::string> args) {
  Brel::PackageKey key;
  std::map<std::uint32_t, std::string> folders;
  if (!ReadingOptions(args, key, folders)) return Fail("unreadable key file");
  if (args.size() != 2) return WrongCommandLine();
  return ExtractPackage(args[0], key, folders, args[1], std::cerr) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage;
      return 0;
    }
  }
  if (argc < 2) return WrongCommandLine();
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (command == "keygen") return KeyGen(args);
    if (command == "build") return Build(args);
    if (command == "list") return List(args);
    if (command == "extract") return Extract(args);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return WrongCommandLine();
}

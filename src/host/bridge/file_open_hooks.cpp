#include "host/bridge/file_open_hooks.h"

#include <atomic>

namespace Qel {

namespace {

std::atomic<FileOpenFunction> g_openRead{nullptr};
std::atomic<FileOpenFunction> g_openWrite{nullptr};

}  // namespace

void InstallFileOpenHooks(FileOpenFunction read, FileOpenFunction write) {
  g_openRead.store(read);
  g_openWrite.store(write);
}

FileOpenFunction FindFileOpenHook(std::string_view name) {
  if (name == kFileOpenReadName) return g_openRead.load();
  if (name == kFileOpenWriteName) return g_openWrite.load();
  return nullptr;
}

}  // namespace Qel

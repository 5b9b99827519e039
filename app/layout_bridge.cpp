#include "layout_bridge.h"

#include <memory>
#include <utility>

#include "host/bridge/file_open_hooks.h"
#include "host/bridge/layout_file_io.h"

namespace App {

namespace {

template <class Stream>
Qel::IFileIO* OpenStream(const char* name) {
  auto stream = std::make_unique<Stream>();
  if (!stream->Open(name)) return nullptr;
  return stream.release();
}

}  // namespace

Qel::IFileIO* OpenLayoutFileRead(const char* name) { return OpenStream<Qel::CFileIO_ReaderBR>(name); }

Qel::IFileIO* OpenLayoutFileWrite(const char* name) { return OpenStream<Qel::CFileIO_Writer>(name); }

bool SetUpLayoutGraphics(bool hasPackageSet, Qel::DX11DeviceSet set) {
  if (hasPackageSet) Qel::InstallFileOpenHooks(&OpenLayoutFileRead, &OpenLayoutFileWrite);
  Qel::HandOverDeviceSet(std::move(set));
  return true;
}

}  // namespace App

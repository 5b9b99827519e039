#pragma once

// What a threaded device hands out: objects of the GPU layer that stand for the backend's objects.
// The drawing thread and loaders hold and read these; commands carry the backend objects to the render
// thread. A stand-in keeps its backend object alive and, when it dies, passes it to the release list,
// which keeps it until every command published before has run.
//
// The stand-in holds its reference to the backend object in a block of its own, which the release
// list keeps as long as the object: binding commands carry the block's address and copy the reference
// on the render thread, so the object's reference count is the render thread's alone. Counted from
// both threads, its cache line crossed between them at every bind.

#include "platform/gpu/gpu_objects.h"
#include "platform/gpu/threaded/release_list.h"
#include "platform/system/huge_pages.h"

#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace vemra::gpu::threaded {

template <class Base>
class Proxy : public Base {
 public:
  // `baseArgs` make the stand-in's own part (its description, a view's stand-in texture).
  template <class... BaseArgs>
  Proxy(std::shared_ptr<Base> backend, std::shared_ptr<ReleaseList> releases, BaseArgs&&... baseArgs)
      : Base(std::forward<BaseArgs>(baseArgs)...),
        backend_(std::make_shared<std::shared_ptr<Base>>(std::move(backend))),
        releases_(std::move(releases)) {}
  ~Proxy() { releases_->Add(std::move(backend_)); }
  Proxy(const Proxy&) = delete;
  Proxy& operator=(const Proxy&) = delete;

  Base& Backend() const { return **backend_; }
  // Lives until every command recorded before the stand-in died has run.
  const std::shared_ptr<Base>& BackendShared() const { return *backend_; }
  const std::shared_ptr<ReleaseList>& Releases() const { return releases_; }

 private:
  std::shared_ptr<std::shared_ptr<Base>> backend_;
  std::shared_ptr<ReleaseList> releases_;
};

// A write map's memory. A frame's vertex stream fills megabytes of it front to back, which on plain pages
// cost the writers a page walk every 4 KB.
using ShadowBytes = std::vector<uint8_t, platform::HugePageAllocator<uint8_t>>;

// A write map of a dynamic resource hands out this memory, owned by the stand-in, so that the drawing
// thread need not wait; Unmap sends the written bytes, which the render thread maps in, in order.
//
// DrawQuad sends its bytes to the backend's buffers without writing them here. Until the next discard
// those bytes [backendOnlyBegin, backendOnlyEnd) are the backend's: an unmap of the whole buffer sends
// everything else, one of a named range sends that range. So a no-overwrite map must not rewrite bytes
// a quad was drawn from, which is what no-overwrite promises anyway.
struct MapShadow {
  ShadowBytes bytes;
  uint32_t rowPitch = 0;
  MapType type = MapType::WriteDiscard;
  bool mapped = false;     // through the shadow
  bool inBackend = false;  // mapped through a call on the render thread (reads, staging resources)
  uint32_t backendOnlyBegin = 0, backendOnlyEnd = 0;
};

// Streamed unmaps (Context::UnmapStream) send the render thread a reference to the shadow's bytes instead
// of a copy: the drawing thread writes them once. A discard map must then not write bytes such a command
// has yet to read, so it moves the shadow to another block, and the block it leaves is kept until the
// render thread has run past the commands that read it.
struct StreamBlocks {
  struct Retired {
    ShadowBytes bytes;
    uint64_t readUntil;
  };
  uint64_t readUntil = 0;  // queue position after the last command that reads the shadow's bytes; 0: none
  std::deque<Retired> retired;  // oldest first
  size_t retiredBytes = 0;
};

class ProxyBuffer : public Proxy<Buffer> {
 public:
  using Proxy::Proxy;
  ~ProxyBuffer() {
    if (stream.readUntil == 0 && stream.retired.empty()) return;
    // Commands recorded before may still read these bytes.
    struct Kept {
      ShadowBytes bytes;
      std::deque<StreamBlocks::Retired> retired;
    };
    Releases()->Add(std::make_shared<Kept>(Kept{std::move(map.bytes), std::move(stream.retired)}));
  }
  ProxyBuffer(const ProxyBuffer&) = delete;
  ProxyBuffer& operator=(const ProxyBuffer&) = delete;
  MapShadow map;
  StreamBlocks stream;
};

class ProxyTexture : public Proxy<Texture2D> {
 public:
  using Proxy::Proxy;
  // Takes the backend's description again (a swap chain's back buffer after a resize).
  void RefreshDesc() { desc_ = Backend().Desc(); }
  MapShadow map;
};

// The backend object of a stand-in the threaded device made.
template <class Base>
Base& BackendOf(const Base& object) {
  return static_cast<const Proxy<Base>&>(object).Backend();
}
template <class Base>
std::shared_ptr<Base> BackendOf(const std::shared_ptr<Base>& object) {
  return object ? static_cast<Proxy<Base>&>(*object).BackendShared() : nullptr;
}

template <class Base>
inline const std::shared_ptr<Base> kNoBackend;

// The stand-in's own reference to its backend object (a null one for null), for a command to copy on
// the render thread.
template <class Base>
const std::shared_ptr<Base>* HeldBackendOf(const std::shared_ptr<Base>& object) {
  return object ? &static_cast<Proxy<Base>&>(*object).BackendShared() : &kNoBackend<Base>;
}

}  // namespace vemra::gpu::threaded

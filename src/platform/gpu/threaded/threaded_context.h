#pragma once

// The immediate context of a threaded set: binding calls, draws, clears and transfers become commands
// for the backend's context on the render thread, in the order they were made. Bound() holds the
// stand-ins; the commands carry their backend objects.
//
// What waits for the render thread: maps other than writes of dynamic resources (reads of staging
// resources hand out the backend's memory), copies between buffers and those between textures whose
// outcome is the backend's (CopyResource), and RunOnBackend. Write maps of dynamic resources hand out
// the stand-in's own memory and send the bytes Unmap names as written; UnmapStream sends larger writes
// by reference to that memory instead (StreamBlocks). UpdateTexture and UpdateBuffer
// copy their data into the queue.

#include "platform/gpu/device.h"
#include "platform/gpu/threaded/render_thread.h"

#include <memory>

namespace vemra::gpu::threaded {

class ProxyBuffer;

class ThreadedContext : public Context {
 public:
  explicit ThreadedContext(std::shared_ptr<RenderThread> thread);
  ~ThreadedContext() override;

  void Draw(uint32_t vertexCount, uint32_t startVertex) override;
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override;
  bool DrawQuad(const QuadDraw& quad) override;
  void ClearRenderTargetView(RenderTargetView& target, const std::array<float, 4>& color) override;
  void ClearDepthStencilView(DepthStencilView& view, uint32_t clearFlags, float depth,
                             uint8_t stencil) override;
  MappedSubresource Map(Buffer& buffer, MapType type) override;
  MappedSubresource Map(Texture2D& texture, MapType type) override;
  bool UpdateTexture(Texture2D& texture, uint32_t mip, const SubresourceData& data) override;
  bool UpdateBuffer(Buffer& buffer, const void* data) override;
  bool CopyResource(Buffer& destination, Buffer& source) override;
  bool CopyResource(Texture2D& destination, Texture2D& source) override;
  void RunOnBackend(const std::function<void(Context&)>& work) override;
  // One command: the written bytes, then the draw.
  void UnmapStreamAndDraw(Buffer& buffer, ByteRange written, const DrawCall& draw) override;

 protected:
  void Apply(Binding binding, uint32_t slot) override;
  void UnmapBuffer(Buffer& buffer, ByteRange written) override;
  void UnmapStreamBuffer(Buffer& buffer, ByteRange written) override;
  void UnmapTexture(Texture2D& texture) override;

 private:
  // The buffers and layout DrawQuad names, as the render thread holds them for its quads.
  struct QuadSources {
    std::shared_ptr<Buffer> constants;
    std::shared_ptr<Buffer> vertices;
    std::shared_ptr<InputLayout> layout;
  };

  // UnmapStream's work, with the draw after it in the same command when `draw` is given.
  void SendStreamed(Buffer& buffer, ByteRange written, const DrawCall* draw);

  // Before a discard map: moves the shadow off bytes that streamed unmaps' commands have yet to read.
  void LeaveStreamedBytes(ProxyBuffer& buffer);

  // Whether a DrawQuad can be recorded as one command: its maps write shadows and its slot exists.
  bool RecordsQuad(const QuadDraw& quad) const;
  // Sends the quad's sources when they are not the ones the render thread holds.
  void SendQuadSources(const QuadDraw& quad);
  void RecordQuadBindings(const QuadDraw& quad);

  std::shared_ptr<RenderThread> thread_;
  Context* backend_;             // used on the render thread only
  QuadSources replayedSources_;  // render thread's
  // The stand-ins whose backend objects replayedSources_ holds (kept, so that their addresses name them).
  std::shared_ptr<Buffer> sentConstants_;
  std::shared_ptr<Buffer> sentVertices_;
  std::shared_ptr<InputLayout> sentLayout_;
};

}  // namespace vemra::gpu::threaded

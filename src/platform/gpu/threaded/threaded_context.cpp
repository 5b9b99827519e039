#include "platform/gpu/threaded/threaded_context.h"

#include "platform/gpu/threaded/threaded_objects.h"
#include "platform/gpu/validation.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vemra::gpu::threaded {

namespace {

// Whether a map of `shadow`'s resource is a write the stand-in's memory takes: a write map of a dynamic
// resource with CPU write access (as validation.h has it).
template <class Desc>
bool WritesShadow(const MapShadow& shadow, const Desc& desc, MapType type) {
  return desc.usage == Usage::Dynamic && (desc.cpuAccess & CpuAccessWrite) && type != MapType::Read &&
         !shadow.bytes.empty();
}

// Notes that bytes [begin, end) reached the backend's buffer only, after a map of `type`.
void NoteBackendOnly(MapShadow& shadow, MapType type, uint32_t begin, uint32_t end) {
  if (type == MapType::WriteDiscard || shadow.backendOnlyEnd <= shadow.backendOnlyBegin) {
    shadow.backendOnlyBegin = begin;
    shadow.backendOnlyEnd = end;
    return;
  }
  shadow.backendOnlyBegin = std::min(shadow.backendOnlyBegin, begin);
  shadow.backendOnlyEnd = std::max(shadow.backendOnlyEnd, end);
}

// Whether a map of the resource is open, through the stand-in or the backend.
bool IsMapped(const MapShadow& shadow) { return shadow.mapped || shadow.inBackend; }

// Payload parts start at this alignment, so that backends may read them as floats.
constexpr uint32_t AlignPart(uint32_t bytes) { return (bytes + 15u) & ~15u; }

// Bytes of a buffer's retired stream blocks past which a discard map waits for the render thread: a
// few frames' worth for the effect pools' 1 MiB buffers, so a pool chain of several buffers cannot
// hold hundreds of megabytes while the render thread lags.
constexpr size_t kMaxRetiredStreamBytes = size_t(8) << 20;
// Streamed writes smaller than this are copied into the queue.
constexpr uint32_t kMinReferencedStreamBytes = 512;

// A map the render thread makes, waited for. Out of line: every write map of a dynamic buffer (each
// effect draw's vertices and constants) takes the shadow's way, and this one's frame made theirs cost
// a dozen more instructions.
template <class Proxy>
[[gnu::noinline]] MappedSubresource MapInBackend(RenderThread& thread, Context& backend, Proxy& proxy,
                                                 MapType type) {
  MappedSubresource mapped;
  thread.CallInOrder([&] { mapped = backend.Map(proxy.Backend(), type); });
  proxy.map.inBackend = mapped.data != nullptr;
  return mapped;
}

}  // namespace

ThreadedContext::ThreadedContext(std::shared_ptr<RenderThread> thread)
    : thread_(std::move(thread)), backend_(&thread_->BackendContext()) {}

ThreadedContext::~ThreadedContext() {
  // No command that names this context may outlive it.
  thread_->CallInOrder([this] { replayedSources_ = {}; });
}

void ThreadedContext::Apply(Binding binding, uint32_t slot) {
  Context* b = backend_;
  const BoundState& s = bound_;
  switch (binding) {
    case Binding::InputLayout:
      thread_->Push([b, layout = HeldBackendOf(s.inputLayout)] { b->SetInputLayout(*layout); });
      break;
    case Binding::Topology: thread_->Push([b, t = s.topology] { b->SetPrimitiveTopology(t); }); break;
    case Binding::VertexBuffer: {
      const VertexBufferBinding& vb = s.vertexBuffers[slot];
      thread_->Push([b, slot, buffer = HeldBackendOf(vb.buffer), stride = vb.stride, offset = vb.offset] {
        b->SetVertexBuffer(slot, *buffer, stride, offset);
      });
      break;
    }
    case Binding::IndexBuffer:
      thread_->Push([b, buffer = HeldBackendOf(s.indexBuffer.buffer), format = s.indexBuffer.format,
                     offset = s.indexBuffer.offset] { b->SetIndexBuffer(*buffer, format, offset); });
      break;
    case Binding::VertexShader:
      thread_->Push([b, shader = HeldBackendOf(s.vertexShader)] { b->SetVertexShader(*shader); });
      break;
    case Binding::PixelShader:
      thread_->Push([b, shader = HeldBackendOf(s.pixelShader)] { b->SetPixelShader(*shader); });
      break;
    case Binding::VSConstantBuffer:
      thread_->Push([b, slot, buffer = HeldBackendOf(s.vsConstantBuffers[slot])] {
        b->SetVSConstantBuffer(slot, *buffer);
      });
      break;
    case Binding::PSConstantBuffer:
      thread_->Push([b, slot, buffer = HeldBackendOf(s.psConstantBuffers[slot])] {
        b->SetPSConstantBuffer(slot, *buffer);
      });
      break;
    case Binding::PSShaderResource:
      thread_->Push(
          [b, slot, view = HeldBackendOf(s.psResources[slot])] { b->SetPSShaderResource(slot, *view); });
      break;
    case Binding::PSSampler:
      thread_->Push(
          [b, slot, sampler = HeldBackendOf(s.psSamplers[slot])] { b->SetPSSampler(slot, *sampler); });
      break;
    case Binding::Rasterizer:
      thread_->Push([b, state = HeldBackendOf(s.rasterizer)] { b->SetRasterizerState(*state); });
      break;
    case Binding::Viewport: thread_->Push([b, viewport = s.viewport] { b->SetViewport(viewport); }); break;
    case Binding::Scissor: thread_->Push([b, rect = s.scissor] { b->SetScissorRect(rect); }); break;
    case Binding::Blend:
      thread_->Push([b, state = HeldBackendOf(s.blend), factor = s.blendFactor, mask = s.sampleMask] {
        b->SetBlendState(*state, &factor, mask);
      });
      break;
    case Binding::DepthStencil:
      thread_->Push([b, state = HeldBackendOf(s.depthStencil), ref = s.stencilRef] {
        b->SetDepthStencilState(*state, ref);
      });
      break;
    case Binding::RenderTargets:
      thread_->Push([b, target = HeldBackendOf(s.renderTarget), depth = HeldBackendOf(s.depthStencilView)] {
        b->SetRenderTargets(*target, *depth);
      });
      break;
  }
}

void ThreadedContext::Draw(uint32_t vertexCount, uint32_t startVertex) {
  thread_->Push([b = backend_, vertexCount, startVertex] { b->Draw(vertexCount, startVertex); });
}

void ThreadedContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
  thread_->Push([b = backend_, indexCount, startIndex, baseVertex] {
    b->DrawIndexed(indexCount, startIndex, baseVertex);
  });
}

// ---- DrawQuad: one command with the constant and vertex bytes, replayed as the backend's DrawQuad ----

bool ThreadedContext::RecordsQuad(const QuadDraw& quad) const {
  if (!quad.vertices || !*quad.vertices) return false;
  const auto& vertices = static_cast<const ProxyBuffer&>(**quad.vertices);
  if (vertices.map.mapped || !WritesShadow(vertices.map, vertices.Desc(), quad.vertexMap)) return false;
  if (!quad.constants) return true;
  const auto& constants = static_cast<const ProxyBuffer&>(**quad.constants);
  return quad.constantSlot < kMaxConstantBuffers && !constants.map.mapped &&
         WritesShadow(constants.map, constants.Desc(), MapType::WriteDiscard);
}

void ThreadedContext::SendQuadSources(const QuadDraw& quad) {
  const bool constantsNew = quad.constants && quad.constants->get() != sentConstants_.get();
  const bool layoutNew = quad.layout && quad.layout->get() != sentLayout_.get();
  const bool verticesNew = quad.vertices->get() != sentVertices_.get();
  if (!constantsNew && !layoutNew && !verticesNew) return;
  if (constantsNew) sentConstants_ = *quad.constants;
  if (layoutNew) sentLayout_ = *quad.layout;
  if (verticesNew) sentVertices_ = *quad.vertices;
  thread_->Push([this, sources = QuadSources{BackendOf(sentConstants_), BackendOf(sentVertices_),
                                             BackendOf(sentLayout_)}]() mutable {
    replayedSources_ = std::move(sources);
  });
}

// The state the default DrawQuad leaves in Bound(); the backend's DrawQuad sets its own the same way.
void ThreadedContext::RecordQuadBindings(const QuadDraw& quad) {
  if (quad.constants && bound_.vsConstantBuffers[quad.constantSlot] != *quad.constants)
    bound_.vsConstantBuffers[quad.constantSlot] = *quad.constants;
  if (quad.layout && bound_.inputLayout != *quad.layout) bound_.inputLayout = *quad.layout;
  VertexBufferBinding& slot0 = bound_.vertexBuffers[0];
  if (slot0.buffer != *quad.vertices) slot0.buffer = *quad.vertices;
  slot0.stride = quad.stride;
  slot0.offset = quad.vertexOffset;
  bound_.topology = PrimitiveTopology::TriangleStrip;
}

bool ThreadedContext::DrawQuad(const QuadDraw& quad) {
  if (!RecordsQuad(quad)) return Context::DrawQuad(quad);
  // The bytes go to the backend's buffers only; copying them into the stand-ins' memory as well cost
  // as much as the rest of the call (the vertex buffer is large and cold). See MapShadow.
  auto& vertices = static_cast<ProxyBuffer&>(**quad.vertices);
  NoteBackendOnly(vertices.map, quad.vertexMap, quad.vertexOffset, quad.vertexOffset + quad.vertexBytes);
  if (quad.constants) {
    auto& constants = static_cast<ProxyBuffer&>(**quad.constants);
    NoteBackendOnly(constants.map, MapType::WriteDiscard, 0, quad.constantBytes);
  }
  SendQuadSources(quad);
  RecordQuadBindings(quad);

  struct Recorded {
    ThreadedContext* self;
    uint32_t constantSlot, constantBytes, vertexOffset, stride, vertexBytes;
    MapType vertexMap;
    bool constants, layout;
  };
  const Recorded recorded{this,
                          quad.constantSlot,
                          quad.constants ? quad.constantBytes : 0,
                          quad.vertexOffset,
                          quad.stride,
                          quad.vertexBytes,
                          quad.vertexMap,
                          quad.constants != nullptr,
                          quad.layout != nullptr};
  const uint32_t verticesAt = AlignPart(recorded.constantBytes);
  thread_->Push(
      [recorded, verticesAt](uint8_t* payload) {
        const QuadSources& sources = recorded.self->replayedSources_;
        QuadDraw replay;
        if (recorded.constants) {
          replay.constants = &sources.constants;
          replay.constantSlot = recorded.constantSlot;
          replay.constantData = payload;
          replay.constantBytes = recorded.constantBytes;
        }
        if (recorded.layout) replay.layout = &sources.layout;
        replay.vertices = &sources.vertices;
        replay.vertexMap = recorded.vertexMap;
        replay.vertexOffset = recorded.vertexOffset;
        replay.stride = recorded.stride;
        replay.vertexData = payload + verticesAt;
        replay.vertexBytes = recorded.vertexBytes;
        recorded.self->backend_->DrawQuad(replay);
      },
      verticesAt + quad.vertexBytes,
      [&](uint8_t* payload) {
        if (recorded.constants) std::memcpy(payload, quad.constantData, recorded.constantBytes);
        std::memcpy(payload + verticesAt, quad.vertexData, quad.vertexBytes);
      });
  return true;
}

void ThreadedContext::ClearRenderTargetView(RenderTargetView& target, const std::array<float, 4>& color) {
  thread_->Push([b = backend_, view = &BackendOf(target), color] { b->ClearRenderTargetView(*view, color); });
}

void ThreadedContext::ClearDepthStencilView(DepthStencilView& view, uint32_t clearFlags, float depth,
                                            uint8_t stencil) {
  thread_->Push([b = backend_, backendView = &BackendOf(view), clearFlags, depth, stencil] {
    b->ClearDepthStencilView(*backendView, clearFlags, depth, stencil);
  });
}

// ---- Transfers ----

MappedSubresource ThreadedContext::Map(Buffer& buffer, MapType type) {
  auto& proxy = static_cast<ProxyBuffer&>(buffer);
  MapShadow& shadow = proxy.map;
  if (IsMapped(shadow)) return {};
  if (!WritesShadow(shadow, proxy.Desc(), type)) return MapInBackend(*thread_, *backend_, proxy, type);
  shadow.mapped = true;
  shadow.type = type;
  if (type == MapType::WriteDiscard) {
    shadow.backendOnlyBegin = shadow.backendOnlyEnd = 0;
    LeaveStreamedBytes(proxy);
  }
  return {shadow.bytes.data(), proxy.Desc().byteWidth};
}

void ThreadedContext::UnmapBuffer(Buffer& buffer, ByteRange written) {
  auto& proxy = static_cast<ProxyBuffer&>(buffer);
  MapShadow& shadow = proxy.map;
  Buffer* backendBuffer = &proxy.Backend();
  if (shadow.inBackend) {
    shadow.inBackend = false;
    thread_->Push([b = backend_, backendBuffer, written] { b->Unmap(*backendBuffer, written); });
    return;
  }
  if (!shadow.mapped) return;
  shadow.mapped = false;
  const uint32_t size = proxy.Desc().byteWidth;
  const uint32_t begin = std::min(written.offset, size);
  const uint32_t bytes = std::min(written.size, size - begin);
  // The bytes sent, in at most two parts: a whole-buffer unmap leaves out what only the backend has.
  struct Part {
    uint32_t at, bytes;
  };
  if (begin != 0 || bytes != size || shadow.backendOnlyEnd <= shadow.backendOnlyBegin) {
    // One part, as a constant buffer's fill sends: a command without the parts' loop.
    thread_->Push(
        [b = backend_, backendBuffer, type = shadow.type, range = ByteRange{begin, bytes}](uint8_t* payload) {
          const MappedSubresource mapped = b->Map(*backendBuffer, type);
          if (mapped.data == nullptr) return;
          std::memcpy(static_cast<uint8_t*>(mapped.data) + range.offset, payload, range.size);
          b->Unmap(*backendBuffer, range);
        },
        bytes, [&](uint8_t* payload) { std::memcpy(payload, shadow.bytes.data() + begin, bytes); });
    return;
  }
  const std::array<Part, 2> parts{
      {{0, shadow.backendOnlyBegin}, {shadow.backendOnlyEnd, size - shadow.backendOnlyEnd}}};
  thread_->Push(
      [b = backend_, backendBuffer, type = shadow.type, parts,
       range = ByteRange{begin, bytes}](uint8_t* payload) {
        const MappedSubresource mapped = b->Map(*backendBuffer, type);
        if (mapped.data == nullptr) return;
        for (const Part& part : parts) {
          if (part.bytes == 0) continue;
          std::memcpy(static_cast<uint8_t*>(mapped.data) + part.at, payload, part.bytes);
          payload += part.bytes;
        }
        b->Unmap(*backendBuffer, range);
      },
      parts[0].bytes + parts[1].bytes,
      [&](uint8_t* payload) {
        for (const Part& part : parts) {
          if (part.bytes == 0) continue;
          std::memcpy(payload, shadow.bytes.data() + part.at, part.bytes);
          payload += part.bytes;
        }
      });
}

void ThreadedContext::LeaveStreamedBytes(ProxyBuffer& buffer) {
  StreamBlocks& stream = buffer.stream;
  if (stream.readUntil == 0) return;
  if (stream.readUntil <= thread_->RunPosition()) {
    stream.readUntil = 0;
    return;
  }
  ShadowBytes& bytes = buffer.map.bytes;
  const size_t size = bytes.size();
  stream.retired.push_back({std::move(bytes), stream.readUntil});
  stream.retiredBytes += size;
  stream.readUntil = 0;
  // A render thread far behind must not make the drawing thread hold ever more memory: wait for it,
  // then keep one block.
  if (stream.retiredBytes > kMaxRetiredStreamBytes) {
    thread_->CallInOrder([] {});
    bytes = std::move(stream.retired.front().bytes);
    stream.retired.clear();
    stream.retiredBytes = 0;
    return;
  }
  if (stream.retired.front().readUntil > thread_->RunPosition()) return void(bytes.assign(size, 0));
  bytes = std::move(stream.retired.front().bytes);
  stream.retired.pop_front();
  stream.retiredBytes -= size;
}

void ThreadedContext::UnmapStreamBuffer(Buffer& buffer, ByteRange written) {
  SendStreamed(buffer, written, nullptr);
}

void ThreadedContext::UnmapStreamAndDraw(Buffer& buffer, ByteRange written, const DrawCall& draw) {
  SendStreamed(buffer, written, &draw);
}

void ThreadedContext::SendStreamed(Buffer& buffer, ByteRange written, const DrawCall* draw) {
  auto& proxy = static_cast<ProxyBuffer&>(buffer);
  MapShadow& shadow = proxy.map;
  const uint32_t size = proxy.Desc().byteWidth;
  const uint32_t begin = std::min(written.offset, size);
  const uint32_t bytes = std::min(written.size, size - begin);
  // A whole-buffer unmap after a DrawQuad sends parts; those go the copying way, in a command of
  // their own.
  const bool parts = begin == 0 && bytes == size && shadow.backendOnlyEnd > shadow.backendOnlyBegin;
  if (!shadow.mapped || parts) {
    UnmapBuffer(buffer, written);
    if (draw != nullptr) Submit(*draw);
    return;
  }
  shadow.mapped = false;
  // The draw's fields packed with the flags, so that the command with its source pointer fills one
  // 64-byte line rather than spilling 16 bytes into the next: every effect draw sends one.
  struct Write {
    Context* backend;
    Buffer* buffer;
    ByteRange range;
    uint32_t count, start;
    int32_t baseVertex;
    bool indexed, draws;
    MapType type;
    // The map may fail; the draw is made all the same, as a separate Unmap and Draw would.
    void Run(const uint8_t* source) const {
      const MappedSubresource mapped = backend->Map(*buffer, type);
      if (mapped.data != nullptr) {
        std::memcpy(static_cast<uint8_t*>(mapped.data) + range.offset, source, range.size);
        backend->Unmap(*buffer, range);
      }
      if (draws) backend->Submit(DrawCall{count, start, baseVertex, indexed});
    }
  };
  static_assert(sizeof(Write) == 40);
  const DrawCall call = draw != nullptr ? *draw : DrawCall{};
  const Write write{backend_,        &proxy.Backend(), {begin, bytes},  call.count, call.start,
                    call.baseVertex, call.indexed,     draw != nullptr, shadow.type};
  // Small writes are copied into the queue: the render thread reading lines the drawing thread is
  // still filling next to them cost more than the copy (a quad's 96 bytes measured slower by
  // reference).
  if (bytes < kMinReferencedStreamBytes) {
    thread_->Push([write](uint8_t* payload) { write.Run(payload); }, bytes,
                  [&](uint8_t* payload) { std::memcpy(payload, shadow.bytes.data() + begin, bytes); });
    return;
  }
  thread_->Push([write, source = shadow.bytes.data() + begin] { write.Run(source); });
  proxy.stream.readUntil = thread_->Position();
}

MappedSubresource ThreadedContext::Map(Texture2D& texture, MapType type) {
  auto& proxy = static_cast<ProxyTexture&>(texture);
  MapShadow& shadow = proxy.map;
  if (IsMapped(shadow)) return {};
  if (!WritesShadow(shadow, proxy.Desc(), type)) return MapInBackend(*thread_, *backend_, proxy, type);
  shadow.mapped = true;
  shadow.type = type;
  return {shadow.bytes.data(), shadow.rowPitch};
}

void ThreadedContext::UnmapTexture(Texture2D& texture) {
  auto& proxy = static_cast<ProxyTexture&>(texture);
  MapShadow& shadow = proxy.map;
  Texture2D* backendTexture = &proxy.Backend();
  if (shadow.inBackend) {
    shadow.inBackend = false;
    thread_->Push([b = backend_, backendTexture] { b->Unmap(*backendTexture); });
    return;
  }
  if (!shadow.mapped) return;
  shadow.mapped = false;
  const Texture2DDesc& desc = proxy.Desc();
  const uint32_t rowBytes = FormatRowBytes(desc.format, desc.width);
  const uint32_t rows = FormatRowCount(desc.format, desc.height);
  thread_->Push(
      [b = backend_, backendTexture, type = shadow.type, rowBytes, rows](uint8_t* payload) {
        const MappedSubresource mapped = b->Map(*backendTexture, type);
        if (mapped.data == nullptr) return;
        CopyRows(static_cast<uint8_t*>(mapped.data), mapped.rowPitch, payload, rowBytes, rowBytes, rows);
        b->Unmap(*backendTexture);
      },
      size_t(rowBytes) * rows,
      [&](uint8_t* payload) {
        CopyRows(payload, rowBytes, shadow.bytes.data(), shadow.rowPitch, rowBytes, rows);
      });
}

bool ThreadedContext::UpdateTexture(Texture2D& texture, uint32_t mip, const SubresourceData& data) {
  const Texture2DDesc& desc = texture.Desc();
  if (desc.usage != Usage::Default || mip >= desc.mipLevels || data.data == nullptr) return false;
  const uint32_t rowBytes = FormatRowBytes(desc.format, MipSize(desc.width, mip));
  const uint32_t rows = FormatRowCount(desc.format, MipSize(desc.height, mip));
  const uint32_t pitch = data.rowPitch ? data.rowPitch : rowBytes;
  thread_->Push(
      [b = backend_, backendTexture = &BackendOf(texture), mip, rowBytes](uint8_t* payload) {
        b->UpdateTexture(*backendTexture, mip, {payload, rowBytes});
      },
      size_t(rowBytes) * rows,
      [&](uint8_t* payload) {
        CopyRows(payload, rowBytes, static_cast<const uint8_t*>(data.data), pitch, rowBytes, rows);
      });
  return true;
}

bool ThreadedContext::UpdateBuffer(Buffer& buffer, const void* data) {
  const auto& proxy = static_cast<const ProxyBuffer&>(buffer);
  if (proxy.Desc().usage != Usage::Default || proxy.map.inBackend || data == nullptr) return false;
  const uint32_t bytes = proxy.Desc().byteWidth;
  thread_->Push([b = backend_, backendBuffer = &proxy.Backend()](
                    uint8_t* payload) { b->UpdateBuffer(*backendBuffer, payload); },
                bytes, [&](uint8_t* payload) { std::memcpy(payload, data, bytes); });
  return true;
}

bool ThreadedContext::CopyResource(Buffer& destination, Buffer& source) {
  bool copied = false;
  thread_->CallInOrder([&] { copied = backend_->CopyResource(BackendOf(destination), BackendOf(source)); });
  return copied;
}

// Queued like a draw: whatever reads the destination later (draws, read-backs through a map, which wait)
// runs after it. The outcome is known here, from the stand-ins, except for the formats whose copies
// depend on how the backend stores them (these are never staged).
bool ThreadedContext::CopyResource(Texture2D& destination, Texture2D& source) {
  auto& d = static_cast<ProxyTexture&>(destination);
  auto& s = static_cast<ProxyTexture&>(source);
  if (!ValidateCopy(d, s).empty() || IsMapped(d.map) || IsMapped(s.map)) return false;
  const Format format = d.Desc().format;
  if (IsBlockCompressed(format) || format == Format::D24_UNorm_S8_UInt) {
    bool copied = false;
    thread_->CallInOrder([&] { copied = backend_->CopyResource(d.Backend(), s.Backend()); });
    return copied;
  }
  thread_->Push([b = backend_, backendDestination = &d.Backend(), backendSource = &s.Backend()] {
    b->CopyResource(*backendDestination, *backendSource);
  });
  return true;
}

void ThreadedContext::RunOnBackend(const std::function<void(Context&)>& work) {
  thread_->CallInOrder([&] { work(*backend_); });
}

}  // namespace vemra::gpu::threaded

#pragma once

// Value types of the GPU layer: formats, flags and the description structs objects are made from.
// The layer is shaped like Direct3D 11 and keeps its conventions (see device.h). Every description
// struct is complete when value-initialised: `BlendDesc{}` is the opaque blend, `SamplerDesc{}` the
// linear clamp sampler, and so on, so callers name only the fields they change.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vemra::gpu {

enum class Format : uint8_t {
  Unknown,
  R8G8B8A8_UNorm,
  B8G8R8A8_UNorm,
  B5G5R5A1_UNorm,  // 16 bits: blue in bits 0-4, green 5-9, red 10-14, alpha bit 15
  R16G16B16A16_Float,
  R32_Float,
  R32G32_Float,
  R32G32B32_Float,
  R32G32B32A32_Float,
  R8G8B8A8_UInt,  // vertex data only: four bytes reaching the shader as integers (uvec4)
  R16_UInt,       // index data
  R32_UInt,       // index data
  BC1_UNorm,      // 4x4 blocks of 8 bytes, 1-bit alpha
  BC2_UNorm,      // 4x4 blocks of 16 bytes, explicit 4-bit alpha
  BC3_UNorm,      // 4x4 blocks of 16 bytes, interpolated alpha
  D24_UNorm_S8_UInt,
};

// Bytes per texel, or per 4x4 block for the block-compressed formats; 0 for Unknown.
uint32_t FormatBytes(Format format);
bool IsBlockCompressed(Format format);
// Bytes of one row of texels (one row of blocks for block-compressed formats) at the given width.
uint32_t FormatRowBytes(Format format, uint32_t width);
// Rows of texels (rows of blocks for block-compressed formats) at the given height.
uint32_t FormatRowCount(Format format, uint32_t height);
// Writes `rows` rows of `rowBytes` from src (pitch srcPitch) to dst (pitch dstPitch).
void CopyRows(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch, uint32_t rowBytes,
              uint32_t rows);

enum class Usage : uint8_t {
  Default,    // GPU read/write; contents set at creation or by update/copy
  Immutable,  // contents fixed at creation
  Dynamic,    // written by the CPU through map (discard / no-overwrite)
  Staging,    // CPU-side copy target for read-back (map Read)
};

enum BindFlags : uint32_t {
  BindNone = 0,
  BindVertexBuffer = 1u << 0,
  BindIndexBuffer = 1u << 1,
  BindConstantBuffer = 1u << 2,
  BindShaderResource = 1u << 3,
  BindRenderTarget = 1u << 5,
  BindDepthStencil = 1u << 6,
};

enum CpuAccessFlags : uint32_t {
  CpuAccessNone = 0,
  CpuAccessWrite = 1u << 0,
  CpuAccessRead = 1u << 1,
};

enum class MapType : uint8_t {
  Read,              // staging resources
  WriteDiscard,      // the previous contents are dropped; the GPU may still be reading them
  WriteNoOverwrite,  // the caller promises not to touch bytes a pending draw reads
};

// Bytes [offset, offset + size) of a buffer.
struct ByteRange {
  uint32_t offset = 0;
  uint32_t size = 0;
};

// Initial contents of one mip level (or of a whole buffer): rows `rowPitch` bytes apart, top row
// first. A row pitch of 0 means tightly packed.
struct SubresourceData {
  const void* data = nullptr;
  uint32_t rowPitch = 0;
};

struct BufferDesc {
  uint32_t byteWidth = 0;
  Usage usage = Usage::Default;
  uint32_t bindFlags = BindNone;
  uint32_t cpuAccess = CpuAccessNone;
};

struct Texture2DDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t mipLevels = 1;  // 0 = the full chain down to 1x1
  Format format = Format::R8G8B8A8_UNorm;
  Usage usage = Usage::Default;
  uint32_t bindFlags = BindShaderResource;
  uint32_t cpuAccess = CpuAccessNone;
};

// A view selects the mips a shader may read (the sampled range of the texture).
struct ShaderResourceViewDesc {
  uint32_t mostDetailedMip = 0;
  uint32_t mipLevels = ~0u;  // ~0u = all from mostDetailedMip down
};

enum class Blend : uint8_t {
  Zero,
  One,
  SrcColor,
  InvSrcColor,
  SrcAlpha,
  InvSrcAlpha,
  DestAlpha,
  InvDestAlpha,
  DestColor,
  InvDestColor,
  SrcAlphaSat,
  BlendFactor,
  InvBlendFactor,
};
enum class BlendOp : uint8_t { Add, Subtract, RevSubtract, Min, Max };
enum ColorWriteMask : uint8_t {
  ColorWriteRed = 1,
  ColorWriteGreen = 2,
  ColorWriteBlue = 4,
  ColorWriteAlpha = 8,
  ColorWriteAll = 15,
};

// Render target 0 only: the layer binds one render target at a time.
struct BlendDesc {
  bool enable = false;
  Blend src = Blend::One;
  Blend dest = Blend::Zero;
  BlendOp op = BlendOp::Add;
  Blend srcAlpha = Blend::One;
  Blend destAlpha = Blend::Zero;
  BlendOp opAlpha = BlendOp::Add;
  uint8_t writeMask = ColorWriteAll;
};

enum class FillMode : uint8_t { Solid, Wireframe };
enum class CullMode : uint8_t { None, Front, Back };

struct RasterizerDesc {
  FillMode fill = FillMode::Solid;
  CullMode cull = CullMode::Back;
  bool frontCounterClockwise = false;
  int32_t depthBias = 0;
  float depthBiasClamp = 0.0f;  // not honoured by the GL backend
  float slopeScaledDepthBias = 0.0f;
  bool depthClipEnable = true;
  bool scissorEnable = false;
};

enum class ComparisonFunc : uint8_t {
  Never,
  Less,
  Equal,
  LessEqual,
  Greater,
  NotEqual,
  GreaterEqual,
  Always
};
enum class StencilOp : uint8_t { Keep, Zero, Replace, IncrSat, DecrSat, Invert, Incr, Decr };

struct StencilFaceDesc {
  StencilOp fail = StencilOp::Keep;
  StencilOp depthFail = StencilOp::Keep;
  StencilOp pass = StencilOp::Keep;
  ComparisonFunc func = ComparisonFunc::Always;
};

struct DepthStencilDesc {
  bool depthEnable = true;
  bool depthWrite = true;
  ComparisonFunc depthFunc = ComparisonFunc::Less;
  bool stencilEnable = false;
  uint8_t stencilReadMask = 0xFF;
  uint8_t stencilWriteMask = 0xFF;
  StencilFaceDesc frontFace{};
  StencilFaceDesc backFace{};
};

enum class Filter : uint8_t { Point, Linear };
enum class AddressMode : uint8_t { Wrap, Mirror, Clamp, Border };

struct SamplerDesc {
  Filter minFilter = Filter::Linear;
  Filter magFilter = Filter::Linear;
  Filter mipFilter = Filter::Linear;
  // Comparison filtering only affects depth textures read with a comparison in the shader; with
  // colour textures a comparison sampler samples like a plain one.
  bool comparison = false;
  ComparisonFunc comparisonFunc = ComparisonFunc::Never;
  AddressMode addressU = AddressMode::Clamp;
  AddressMode addressV = AddressMode::Clamp;
  AddressMode addressW = AddressMode::Clamp;
  float mipLodBias = 0.0f;
  uint32_t maxAnisotropy = 1;
  std::array<float, 4> borderColor = {1.0f, 1.0f, 1.0f, 1.0f};
  float minLod = -3.402823466e38f;
  float maxLod = 3.402823466e38f;
};

// One vertex attribute of an input layout. Shader inputs are matched by semantic name and index.
struct InputElement {
  std::string semantic{};  // "POSITION", "TEXCOORD", ...
  uint32_t semanticIndex = 0;
  Format format = Format::R32G32B32_Float;
  uint32_t inputSlot = 0;
  uint32_t byteOffset = 0;  // within the slot's vertex
};

// One input of a vertex shader: its semantic and the GLSL `in` variable that receives it.
struct ShaderInput {
  std::string semantic{};
  uint32_t semanticIndex = 0;
  std::string variable{};
};

// A named shader resource and the register (slot) it is bound from.
struct ShaderSlot {
  std::string name{};
  uint32_t slot = 0;
};

// Shaders are GLSL 3.30 sources ("#version 330 core" is added when the source has no #version line)
// written for these conventions:
// - vertex inputs are declared in `inputs`, in declaration order (that order is the input signature);
// - constant buffers are std140 uniform blocks (`layout(std140, row_major) uniform Name {...}`), each
//   listed in `constantBuffers` with the register it is bound from; row_major lets the engine's
//   row-vector matrices be uploaded as they are and used as `position * matrix`. The two shaders of a
//   pair form one GL program, so a block name both declare is one block (bound from the vertex
//   stage's register): give each stage's blocks their own names;
// - textures are sampler2D uniforms listed in `textures`; texture register n is always sampled with
//   sampler register n;
// - gl_Position is in Direct3D clip space (y up, depth 0..w); the backend maps it to the target.
//
// A vertex shader whose clip position is its first input's (x, y, z, 1) times a row-major 4 x 4 matrix
// in constant buffer 0 may give `clipSpaceForm`: the same shader for vertices already in clip space.
// That form reads the clip position from `in vec4 in_clip_position` (kClipPositionInput), up to four
// floats of constant buffer 0 from `in vec4 in_copied_constants` (kCopiedConstantsInput; floats it is
// not given read 0), and its other inputs as the shader does. A backend may then transform runs of
// draws on the CPU and draw them as one with that form.
inline constexpr const char* kClipPositionInput = "in_clip_position";
inline constexpr const char* kCopiedConstantsInput = "in_copied_constants";

struct ClipSpaceForm {
  std::string source{};       // empty: the shader has no such form
  uint32_t matrixOffset = 0;  // bytes into constant buffer 0
  uint32_t copiedOffset = 0;  // the constants the form reads per vertex: bytes into constant buffer 0,
  uint32_t copiedFloats = 0;  // and how many floats (0-4)
};

struct VertexShaderDesc {
  std::string source{};
  std::vector<ShaderInput> inputs{};
  std::vector<ShaderSlot> constantBuffers{};
  ClipSpaceForm clipSpaceForm{};
};

struct PixelShaderDesc {
  std::string source{};
  std::vector<ShaderSlot> constantBuffers{};
  std::vector<ShaderSlot> textures{};
};

enum class PrimitiveTopology : uint8_t {
  Undefined,
  PointList,
  LineList,
  LineStrip,
  TriangleList,
  TriangleStrip
};

enum ClearFlags : uint32_t { ClearDepth = 1, ClearStencil = 2 };

struct Viewport {
  float topLeftX = 0.0f, topLeftY = 0.0f;
  float width = 0.0f, height = 0.0f;
  float minDepth = 0.0f, maxDepth = 1.0f;
  bool operator==(const Viewport&) const = default;
};

// Pixel rectangle, right and bottom exclusive, origin at the top left of the render target.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct MappedSubresource {
  void* data = nullptr;
  uint32_t rowPitch = 0;
};

// Limits of the binding model.
inline constexpr uint32_t kMaxVertexBuffers = 8;
inline constexpr uint32_t kMaxConstantBuffers = 14;  // per stage
inline constexpr uint32_t kMaxShaderResources = 16;
inline constexpr uint32_t kMaxSamplers = 16;

}  // namespace vemra::gpu

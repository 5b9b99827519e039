#include "effects/runtime/graphics/vertex_formats.h"

#include <iterator>

namespace Ov {

namespace {

using Halvex::VertexElementDesc;

enum Semantic : std::int32_t { kPosition, kNormal, kTangent, kBinormal, kColor, kTexcoord };
enum Format : std::int32_t { kFloat2 = 1, kFloat3 = 2, kFloat4 = 3, kUNorm4 = 4 };
constexpr VertexElementDesc kEnd = {Halvex::kEndOfFormat, 0, 0, 0, 0};

constexpr VertexElementDesc Present(std::int32_t semantic, std::int32_t format, std::int32_t slot = 0,
                                    std::int32_t index = 0) {
  return {semantic, index, format, slot, -1};
}
// Kept so that every standard format has the same shape.
constexpr VertexElementDesc Absent(std::int32_t semantic, std::int32_t format) {
  return {semantic, 0, format, 4, semantic == kColor ? 16 : 0};
}

}  // namespace

std::vector<VertexElementDesc> StandardFormatDescriptions() {
  std::vector<VertexElementDesc> out;
  for (std::uint32_t index = 0; index < kStandardFormatCount; ++index) {
    const bool bit0 = index & 1, bit1 = index & 2, bit4 = index & 16;
    const std::int32_t slot = bit4 && !(bit0 && !bit1) ? 1 : 0;
    std::int32_t positionFormat = kFloat3;
    if (bit0 && !bit1) positionFormat = bit4 ? kFloat4 : kFloat2;
    out.push_back(Present(kPosition, positionFormat, slot));
    const bool normal = bit1, basis = bit0 && bit1;
    out.push_back(normal ? Present(kNormal, kFloat3, slot) : Absent(kNormal, kFloat3));
    out.push_back(basis ? Present(kTangent, kFloat3, slot) : Absent(kTangent, kFloat3));
    out.push_back(basis ? Present(kBinormal, kFloat3, slot) : Absent(kBinormal, kFloat3));
    out.push_back(index & 4 ? Present(kColor, kUNorm4) : Absent(kColor, kUNorm4));
    out.push_back(index & 8 ? Present(kTexcoord, kFloat2) : Absent(kTexcoord, kFloat2));
    out.push_back(kEnd);
  }
  return out;
}

std::shared_ptr<Halvex::CInputLayoutData> CreateStandardLayouts() {
  return Halvex::CreateInputLayoutData(StandardFormatDescriptions(), kStandardFormatCount);
}

std::shared_ptr<Halvex::CInputLayoutData> CreateEngineLayouts(std::uint32_t set) {
  static constexpr VertexElementDesc kSet0[] = {Present(kPosition, kFloat3),
                                                Present(kTexcoord, kFloat2, 0, 0),
                                                Present(kTexcoord, kFloat2, 0, 1), kEnd};
  static constexpr VertexElementDesc kSet1[] = {Present(kPosition, kFloat3), Present(kColor, kUNorm4),
                                                Present(kTexcoord, kFloat2, 0, 0),
                                                Present(kTexcoord, kFloat2, 0, 1), kEnd};
  static constexpr VertexElementDesc kSet2[] = {
      Present(kPosition, kFloat3),       Present(kColor, kUNorm4),          Present(kTexcoord, kFloat2, 0, 0),
      Present(kTexcoord, kFloat2, 0, 1), Present(kTexcoord, kFloat2, 0, 2), kEnd};
  static constexpr VertexElementDesc kSet3[] = {Present(kPosition, kFloat4), Present(kColor, kUNorm4),
                                                Present(kTexcoord, kFloat2, 0, 0),
                                                Present(kTexcoord, kFloat2, 0, 1), kEnd};
  static constexpr VertexElementDesc kSet4[] = {
      Present(kPosition, kFloat4),       Present(kColor, kUNorm4),          Present(kTexcoord, kFloat2, 0, 0),
      Present(kTexcoord, kFloat2, 0, 1), Present(kTexcoord, kFloat2, 0, 2), kEnd};
  static constexpr VertexElementDesc kSet5[] = {
      Present(kPosition, kFloat3),       Present(kColor, kUNorm4),          Present(kTexcoord, kFloat2, 0, 0),
      Present(kTexcoord, kFloat3, 0, 1), Present(kTexcoord, kFloat2, 0, 2), kEnd};
  static constexpr std::span<const VertexElementDesc> kSets[] = {kSet0, kSet1, kSet2, kSet3, kSet4, kSet5};
  if (set >= std::size(kSets)) return nullptr;
  return Halvex::CreateInputLayoutData(kSets[set], 1);
}

}  // namespace Ov

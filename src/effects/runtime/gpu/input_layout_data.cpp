#include "effects/runtime/gpu/input_layout_data.h"

namespace Halvex {

namespace {

enum Semantic : std::int32_t { kPosition, kNormal, kTangent, kBinormal, kColor, kTexcoord };

constexpr std::uint8_t kSemanticCodes[] = {Brel::kSemanticPosition, Brel::kSemanticNormal,
                                           Brel::kSemanticTangent,  Brel::kSemanticBinormal,
                                           Brel::kSemanticColor,    Brel::kSemanticTexcoord};
constexpr std::uint8_t kFormatCodes[] = {Brel::kInputFloat1, Brel::kInputFloat2, Brel::kInputFloat3,
                                         Brel::kInputFloat4, 6};
constexpr std::uint32_t kFormatSizes[] = {4, 8, 12, 16, 4};

bool Known(const VertexElementDesc& d) {
  return d.semantic >= 0 && d.semantic <= kTexcoord && d.format >= 0 && d.format <= 4;
}

// Absent placeholders: every element but POSITION at offset 0, COLOR at offset 16.
bool Absent(const VertexElementDesc& d) {
  if (d.semantic == kColor) return d.offset == 16;
  return d.semantic != kPosition && d.offset == 0;
}

}  // namespace

std::shared_ptr<CInputLayoutData> CreateInputLayoutData(std::span<const VertexElementDesc> descriptions,
                                                        std::uint32_t formats) {
  auto data = std::make_shared<CInputLayoutData>();
  std::size_t next = 0;
  for (std::uint32_t f = 0; f < formats && next < descriptions.size(); ++f) {
    VertexFormatTable table;
    std::array<std::uint32_t, kInputSlots> strides{};
    std::uint16_t offset = 0;
    std::uint8_t positions = 0, texcoords = 0;
    for (; next < descriptions.size() && descriptions[next].semantic != kEndOfFormat; ++next) {
      const VertexElementDesc& d = descriptions[next];
      if (!Known(d)) continue;
      const std::uint32_t size = kFormatSizes[d.format];
      if (d.slot >= 0 && d.slot < std::int32_t(kInputSlots)) {
        if (d.offset != -1) strides[d.slot] = std::uint32_t(d.offset);
        strides[d.slot] += size;
      }
      if (Absent(d) || table.count == kMaxFormatElements) continue;
      std::uint8_t index = 0;
      if (d.semantic == kPosition) index = positions++;
      if (d.semantic == kTexcoord) index = texcoords++;
      table.elements[table.count++] = {0,    offset, kFormatCodes[d.format], 0, kSemanticCodes[d.semantic],
                                       index};
      offset = std::uint16_t(offset + size);
    }
    if (next < descriptions.size()) ++next;  // the end marker
    data->tables.push_back(table);
    data->strides.push_back(strides);
    ++data->count;
  }
  return data;
}

}  // namespace Halvex

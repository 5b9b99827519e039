#include "framework/animation/layers/layer_drawing.h"

#include "host/files/byte_order.h"

#include <bit>
#include <cstring>

namespace Torvan {

int LayerSamplerIndex(int index) {
  return index >= 0 && index < Brel::kSamplerStateCount ? index : kNoLayerSampler;
}

Brel::Color4 UnpackLayerColor(std::uint32_t argb) {
  constexpr float kScale = 1.0f / 255.0f;
  return {float((argb >> 16) & 0xFF) * kScale, float((argb >> 8) & 0xFF) * kScale,
          float(argb & 0xFF) * kScale, float(argb >> 24) * kScale};
}

bool ReadLayerFrameRecord(Brel::FileBytes& body, const LayerLoadContext& context, bool withTransform,
                          int valueCount, LayerFrameRecord& record) {
  std::uint8_t bytes[LayerFrameRecordBytes(true, LayerFrameRecord::kMostValues)];
  const std::uint32_t size = LayerFrameRecordBytes(withTransform, valueCount);
  body.Bytes(bytes, size);
  if (!body.Ok()) return false;
  const std::uint8_t* at = bytes;
  if (withTransform) {
    for (int i = 0; i < 16; ++i)
      record.transform.m[i / 4][i % 4] = std::bit_cast<float>(Brel::LoadU32(at + 4 * i));
    at += 64;
  }
  record.color = UnpackLayerColor(Brel::LoadU32(at));
  const std::uint16_t textureIndex = Brel::LoadU16(at + 4);
  for (int i = 0; i < valueCount; ++i) record.values[i] = std::int16_t(Brel::LoadU16(at + 6 + 2 * i));
  record.empty = textureIndex == kNoTextureIndex || textureIndex >= context.textures.size();
  record.texture = record.empty ? nullptr : context.textures[textureIndex];
  return true;
}

}  // namespace Torvan

#pragma once

// Take file images written field by field.

#include "support/render/file_bytes_builder.h"

#include <array>
#include <optional>

namespace meshes_test {

struct CurveSpec {
  std::vector<std::uint32_t> keys = {0};
  std::vector<std::array<float, 4>> values = {{0, 0, 0, 1}};
  std::optional<std::uint32_t> claimedKeys{}, claimedValues{};  // counts written in place of the sizes
};

struct ClipCurves {
  CurveSpec translation{.values = {{0, 0, 0, 0}}};
  CurveSpec rotation;
  CurveSpec scale{.values = {{1, 1, 1, 0}}};
};

struct TakeNodeSpec {
  std::string name;
  bool animated = false;
  std::vector<ClipCurves> clips{};  // one per clip of the take when animated
  std::vector<TakeNodeSpec> children{};
};

struct ClipSpec {
  std::string name;
  std::uint32_t value = 0;
  std::uint32_t length = 100;
};

inline void WriteCurve(FileImage& image, const CurveSpec& curve, int width) {
  image.U32(curve.claimedKeys.value_or(std::uint32_t(curve.keys.size())));
  for (std::uint32_t key : curve.keys) image.U32(key);
  image.U32(curve.claimedValues.value_or(std::uint32_t(curve.values.size())));
  for (const auto& value : curve.values)
    for (int i = 0; i < width; ++i) image.F32(value[i]);
}

inline void WriteTakeNode(FileImage& image, const TakeNodeSpec& node, bool root) {
  image.String(node.name).U8(node.animated);
  if (!root && node.animated) {
    for (const ClipCurves& clip : node.clips) {
      WriteCurve(image, clip.translation, 3);
      WriteCurve(image, clip.rotation, 4);
      WriteCurve(image, clip.scale, 3);
    }
  }
  image.U32(std::uint32_t(node.children.size()));
  for (const TakeNodeSpec& child : node.children) WriteTakeNode(image, child, false);
}

inline FileImage TakeImage(const std::vector<ClipSpec>& clips, const TakeNodeSpec& root) {
  FileImage image;
  image.U32(std::uint32_t(clips.size()));
  for (const ClipSpec& clip : clips) image.String(clip.name).U32(clip.value);
  for (const ClipSpec& clip : clips) image.U32(clip.length);
  WriteTakeNode(image, root, true);
  return image;
}

// A translation-only clip: x goes through `xs` at `keys`.
inline ClipCurves MovingClip(std::vector<std::uint32_t> keys, std::vector<float> xs) {
  ClipCurves clip;
  clip.translation.keys = keys;
  clip.translation.values.clear();
  for (float x : xs) clip.translation.values.push_back({x, 0, 0, 0});
  return clip;
}

}  // namespace meshes_test

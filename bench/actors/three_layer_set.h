#pragma once

// The actor benchmarks' set: a working folder of its own (entered while this lives) holding
// data/bench.anm, take 1 of three 16 x 16 rectangles over one picture (data/bench.png) with a 6 x 6 box
// in each shape group; reference take 0 is take 1.

#include "animation_files.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>

namespace bench_actors {

class SetFolder {
 public:
  SetFolder() {
    namespace assets = vemra::assets;
    char pattern[] = "/tmp/vemra_actors_bench_XXXXXX";
    folder_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    assets::Rgba picture(16, 16);
    for (std::uint32_t y = 0; y < 16; ++y)
      for (std::uint32_t x = 0; x < 16; ++x) picture.Set(x, y, 0x40C0FFFFu - ((x ^ y) & 1) * 0x20202000u);
    std::filesystem::create_directory("data");
    assets::SaveFile("data/bench.png", assets::WritePng(picture));
    assets::AnimSetFile file;
    file.references = {{true, 1}};
    file.resources.push_back({.textures = {{.kind = 0, .name = "bench.png"}}});
    assets::AnimTake take;
    take.id = 1;
    take.loop = 1;
    assets::AnimKeyFrame frame;
    assets::AnimShape box;
    box.extentA = box.extentB = 6;
    for (auto& group : frame.shapeGroups) group.push_back(box);
    take.keyFrames = {frame};
    for (float offset : {-8.0f, -4.0f, 0.0f}) {
      assets::AnimLayerFrame quad;
      quad.transform[12] = quad.transform[13] = offset;
      quad.values = {0, 0, 16, 16};
      assets::AnimPrimitiveLayer layer;
      layer.frames = {quad};
      take.layers.push_back(assets::WritePrimitiveLayer(layer));
    }
    file.takes = {take};
    assets::SaveFile("data/bench.anm", assets::WriteAnimationSet(file));
  }
  ~SetFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  SetFolder(const SetFolder&) = delete;
  SetFolder& operator=(const SetFolder&) = delete;

 private:
  std::filesystem::path folder_, previous_;
};

}  // namespace bench_actors

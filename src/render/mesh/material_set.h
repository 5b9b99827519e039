#pragma once

// The materials of one mesh load, each read from its file once: a mesh may name one material in many
// vertex blocks, or many times in one, and each load also looks up its textures.

#include "render/mesh/material.h"

#include <string>
#include <unordered_map>

namespace Brel {

class MaterialSet {
 public:
  // The material of that file with its textures resolved; an empty one when the file does not load.
  const Material& Get(const std::string& path);

 private:
  std::unordered_map<std::string, Material> loaded_;
};

}  // namespace Brel

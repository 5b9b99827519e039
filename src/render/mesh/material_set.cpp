#include "render/mesh/material_set.h"

namespace Brel {

const Material& MaterialSet::Get(const std::string& path) {
  const auto [entry, added] = loaded_.try_emplace(path);
  if (added && entry->second.Load(path.c_str())) entry->second.ResolveTextures(nullptr);
  return entry->second;
}

}  // namespace Brel

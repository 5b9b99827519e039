#pragma once

// Holder kind 0: a set file's texture table, read into the load's texture table.
//
// Body: u16 entry count C, then C entries, entry i filling table index i:
//   u8 kind; kinds 0, 1 and 128: u32 name length n, n bytes (no terminator);
//   kind 1 also: i16 x, i16 y, i16 width - 1, i16 height - 1 (a sub-rectangle of the picture).
// Kind 0 loads folder/name, kind 1 the sub-rectangle of the picture folder/name (clipped to it), kind
// 128 the name as it stands. A name whose eighth character is '\' has a '/' there (kinds 0 and 1).
// Any other kind has no body and leaves its entry empty; so does a texture that does not load.
// Names reach files only through the package reader, which keeps them inside the game's packages and
// folders.

#include "framework/animation/layers/layer_interfaces.h"

namespace Torvan {

// folder/name, with a '\' at the name's eighth character taken as '/' (set files of every version).
std::string SetFolderFileName(const std::string& folder, std::string name);

class TextureResourceHolder final : public ILayerResourceHolder {
 public:
  ~TextureResourceHolder() override;
  bool Read(Brel::FileBytes& file, const std::string& folder, Brel::Palette* palette,
            LayerLoadContext& context) override;

 private:
  LayerLoadContext* context_ = nullptr;  // emptied when the holder goes at the end of the load
};

}  // namespace Torvan

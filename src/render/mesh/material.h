#pragma once

// Brel::IMaterial: how drawing code asks for the textures of what it draws (meshes, 2D controllers).
// Brel::Material: a ".mat" file's five texture names with their textures, colours and values.
//
// File (little-endian, strings are a u32 length and that many bytes):
//   u32 version; 18 and above: names 1-5, 16 float colours (four RGBA), three u32, one u32.
//   Below 18: 8 bytes skipped; names 1-4 from version 12 (name 5 from 15), a single name (name 2)
//   below 12; colours: 64 bytes from 14, version 13 four B, G, R, A byte quads (each byte / 255),
//   none below 13; the three u32 from 16, the last u32 only in 17.
// Getter to name: GetTexture0 name 2, GetTexture1 name 3, GetTexture2 name 1, GetTexture3 name 4; name 5
// is loaded but has no getter.

#include "render/device/gpu_textures.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Brel {

class FileBytes;

class IMaterial {
 public:
  virtual D3D11Texture* GetTexture0() const = 0;
  virtual D3D11Texture* GetTexture1() const = 0;
  virtual D3D11Texture* GetTexture2() const = 0;
  virtual D3D11Texture* GetTexture3() const = 0;

 protected:
  ~IMaterial() = default;
};

class Material : public IMaterial {
 public:
  static constexpr std::uint32_t kCurrentVersion = 18;

  D3D11Texture* GetTexture0() const override { return textures[1].get(); }
  D3D11Texture* GetTexture1() const override { return textures[2].get(); }
  D3D11Texture* GetTexture2() const override { return textures[0].get(); }
  D3D11Texture* GetTexture3() const override { return textures[3].get(); }

  virtual ~Material() = default;
  // Reads the file through the current package set. False when it does not open or is cut short (the
  // material is then left empty).
  virtual bool Load(const char* path);
  // Writes version 18 and the current layout; nothing when the file cannot be created.
  virtual void Save(const char* path) const;
  // Loads each named texture as name + ".dds", else ".png", else ".bmp" (folder + name when a folder is
  // given); a texture found under none stays empty.
  virtual void ResolveTextures(const char* folder);
  virtual void ReadOld(FileBytes& file, std::uint32_t version);
  virtual void Read(FileBytes& file, std::uint32_t version);

  std::array<std::shared_ptr<D3D11Texture>, 5> textures;
  std::array<std::string, 5> names;
  std::array<float, 16> colors{};
  std::array<std::uint32_t, 3> values{};
  std::uint32_t lastValue = 0;
};

}  // namespace Brel

#include "render/mesh/material.h"

#include "host/files/byte_order.h"
#include "host/files/file_bytes.h"
#include "host/files/file_writer.h"
#include "host/package/package_reader.h"

#include <cstdio>
#include <cstring>

namespace Brel {

bool Material::Load(const char* path) {
  PackageReader reader;
  if (!path || !reader.Open(path)) return false;
  FileBytes file(reader);
  const std::uint32_t version = file.U32();
  if (version >= kCurrentVersion)
    Read(file, version);
  else
    ReadOld(file, version);
  if (file.Ok()) return true;
  *this = Material();
  return false;
}

void Material::Read(FileBytes& file, std::uint32_t) {
  for (std::string& name : names) name = file.String();
  for (float& color : colors) {
    const std::uint32_t bits = file.U32();
    std::memcpy(&color, &bits, 4);
  }
  for (std::uint32_t& value : values) value = file.U32();
  lastValue = file.U32();
}

void Material::ReadOld(FileBytes& file, std::uint32_t version) {
  file.Skip(8);
  if (version >= 12) {
    for (int i = 0; i < 4; ++i) names[i] = file.String();
    if (version >= 15) names[4] = file.String();
  } else {
    names[1] = file.String();
  }
  if (version >= 14) {
    for (float& color : colors) {
      const std::uint32_t bits = file.U32();
      std::memcpy(&color, &bits, 4);
    }
  } else if (version == 13) {
    for (int i = 0; i < 4; ++i) {
      std::uint8_t bgra[4];
      file.Bytes(bgra, 4);
      if (!file.Ok()) break;
      const float kByte = 1.0f / 255.0f;
      colors[i * 4 + 0] = bgra[2] * kByte;
      colors[i * 4 + 1] = bgra[1] * kByte;
      colors[i * 4 + 2] = bgra[0] * kByte;
      colors[i * 4 + 3] = bgra[3] * kByte;
    }
  }
  if (version >= 16)
    for (std::uint32_t& value : values) value = file.U32();
  if (version == 17) lastValue = file.U32();
}

void Material::Save(const char* path) const {
  FileWriter writer;
  if (!writer.Open(path)) return;
  auto u32 = [&](std::uint32_t value) {
    std::uint8_t bytes[4];
    StoreU32(bytes, value);
    writer.Write(bytes, 4);
  };
  u32(kCurrentVersion);
  for (const std::string& name : names) {
    u32(std::uint32_t(name.size()));
    writer.Write(name.data(), std::uint32_t(name.size()));
  }
  for (float color : colors) {
    std::uint32_t bits;
    std::memcpy(&bits, &color, 4);
    u32(bits);
  }
  for (std::uint32_t value : values) u32(value);
  u32(lastValue);
}

void Material::ResolveTextures(const char* folder) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    const std::string base = folder ? std::string(folder) + names[i] : names[i];
    bool found = false;
    for (const char* extension : {".dds", ".png", ".bmp"}) {
      // Probed first, so that a name found under none of the endings is reported once, not once each.
      const std::string path = base + extension;
      if (!PackageReader().Open(path.c_str())) continue;
      found = true;
      textures[i] = D3D11Texture::Create(path.c_str());
      if (textures[i]) break;
    }
    if (!found) {
      std::printf("Material: texture not found %s (.dds, .png, .bmp)\n", base.c_str());
      std::fflush(stdout);
    }
  }
}

}  // namespace Brel

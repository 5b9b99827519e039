#pragma once

// Torvan::Texture: the script handle on a picture file loaded as a texture, at once or on the job thread,
// which can also be saved to and rebuilt from Base64 text (zlib-packed B, G, R, A pixels).
//
// A background load never touches the object from the job thread: the work loads into a holder of its
// own and the game thread moves the result into the object when the work is done, if the object still
// exists then (a heap-allocated ticket the object clears in its destructor tells).

#include "render/device/gpu_textures.h"

#include <memory>
#include <string>

#include "sqrat.h"

namespace Torvan {

class Texture {
 public:
  Texture();
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  bool Load(const char* path);
  void LoadBackground(const char* path, Sqrat::Object environment, Sqrat::Object callback);
  std::string GetBase64(const char* path, int width, int height) const;
  bool CreateFromBase64(const char* text, int width, int height);
  // 256 each while there is no texture.
  int Width() const { return texture ? texture->width : 256; }
  int Height() const { return texture ? texture->height : 256; }

  std::shared_ptr<Brel::D3D11Texture> texture;

 private:
  struct Ticket {
    Texture* owner;
  };
  std::shared_ptr<Ticket> ticket_;
};

// Binds "Texture" into `torvan`.
void RegisterTextureClass(Sqrat::Table torvan);

}  // namespace Torvan

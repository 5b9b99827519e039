// AnimationSet2D::Create: one take built from an Animation2DProperty instead of a file.
//
// `textureName` names either a folder (folder mode: each picture found there is a key frame's texture,
// shown whole or through the rectangle left, top, width, height) or a texture (sheet mode: key frame k
// shows cell k of a strip of width x height cells starting at left, top). With a current package set
// only its folders count as folders, and the pictures are listed from it; without one the disk is
// asked. `index` picks the cells or pictures, `frame` gives the durations in frames.
//
// Everything is checked and the take built apart from the set, so a refusal leaves the set as it was.

#include "framework/animation/layers/layer_drawing.h"
#include "framework/animation/layers/rectangle_layer_builder.h"
#include "framework/animation/sets/animation_2d_property.h"
#include "framework/animation/sets/animation_set_2d.h"
#include "framework/animation/sets/set_reading.h"
#include "host/files/path_hash.h"
#include "host/package/file_finder.h"
#include "host/package/package_set.h"
#include "render/device/gpu_textures.h"
#include "render/image/image.h"

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace Torvan {
namespace {

// A take keeps its key frame count in 8 bits.
constexpr std::int64_t kMostKeyFrames = 255;
constexpr std::uint32_t kTimeUnitsPerFrame = 100;

bool IsNumber(SQObjectType type) { return type == OT_INTEGER || type == OT_FLOAT; }

// The first `count` elements of a script array as integers; empty when one is missing or no number.
std::optional<std::vector<std::int64_t>> ArrayIntegers(const Sqrat::Object& array, std::int64_t count) {
  HSQUIRRELVM vm = array.GetVM();
  const SQInteger top = sq_gettop(vm);
  array.Push();
  std::optional<std::vector<std::int64_t>> values;
  if (sq_getsize(vm, -1) >= count) {
    values.emplace();
    values->reserve(std::size_t(count));
    for (SQInteger i = 0; i < count; ++i) {
      sq_pushinteger(vm, i);
      SQInteger value = 0;
      if (SQ_FAILED(sq_rawget(vm, -2)) || !IsNumber(sq_gettype(vm, -1)) ||
          SQ_FAILED(sq_getinteger(vm, -1, &value))) {
        values.reset();
        break;
      }
      values->push_back(value);
      sq_settop(vm, top + 1);
    }
  }
  sq_settop(vm, top);
  return values;
}

// The cells or pictures of the key frames from `index`: an array's elements, 0 to n - 1 for an integer
// n, 0 to `whenNull` - 1 for null. Empty for any other value, an element that is no number, or more key
// frames than a take holds.
std::optional<std::vector<std::int64_t>> KeyFrameSelection(const Sqrat::Object& index,
                                                           std::int64_t whenNull) {
  std::int64_t count = whenNull;
  switch (index.GetType()) {
    case OT_NULL: break;
    case OT_INTEGER: count = sq_objtointeger(&index.GetObject()); break;
    case OT_ARRAY: {
      HSQUIRRELVM vm = index.GetVM();
      index.Push();
      const SQInteger size = sq_getsize(vm, -1);
      sq_poptop(vm);
      if (size > kMostKeyFrames) return std::nullopt;
      return ArrayIntegers(index, size);
    }
    default: return std::nullopt;
  }
  if (count > kMostKeyFrames) return std::nullopt;
  std::vector<std::int64_t> selection;
  for (std::int64_t i = 0; i < count; ++i) selection.push_back(i);
  return selection;
}

// Durations in frames from `frame`: one integer for every key frame, or an array with an entry for
// each of the `count` key frames (further entries are not read). Empty for a negative duration or a
// take longer than its 32-bit time can count.
std::optional<std::vector<std::uint32_t>> Durations(const Sqrat::Object& frame, std::size_t count) {
  std::vector<std::int64_t> values;
  if (frame.GetType() == OT_INTEGER) {
    values.assign(count, sq_objtointeger(&frame.GetObject()));
  } else if (frame.GetType() != OT_ARRAY) {
    return std::nullopt;
  } else if (auto elements = ArrayIntegers(frame, std::int64_t(count))) {
    values = std::move(*elements);
  } else {
    return std::nullopt;
  }
  std::vector<std::uint32_t> durations;
  std::uint64_t length = 0;
  for (std::int64_t value : values) {
    if (value < 0) return std::nullopt;
    length += std::uint64_t(value) * kTimeUnitsPerFrame;
    if (length > UINT32_MAX) return std::nullopt;
    durations.push_back(std::uint32_t(value));
  }
  return durations;
}

// The text of a script string; empty for any other value.
std::optional<std::string> StringOf(const Sqrat::Object& value) {
  if (value.GetType() != OT_STRING) return std::nullopt;
  HSQUIRRELVM vm = value.GetVM();
  value.Push();
  const SQChar* text = nullptr;
  sq_getstring(vm, -1, &text);
  std::string result(text ? text : "");
  sq_poptop(vm);
  return result;
}

bool NamesFolder(const std::string& name, const Brel::PackageSet* packages) {
  if (!packages) return Brel::IsDirectory(name.c_str());
  Brel::PackageSet::NameSet::const_iterator first, last;
  return packages->FindDirectory(name.c_str(), first, last);
}

// The textures of the folder's pictures whose names match `pattern` (null: every name), in listing
// order; pictures that do not load are left out. Empty when the pattern is no regular expression
// (or one too costly to match), which is the script's mistake, not an exception to throw through it.
std::optional<std::vector<std::shared_ptr<Brel::D3D11Texture>>> FolderTextures(
    const std::string& folder, const char* pattern, const Brel::PackageSet* packages,
    Brel::Palette* palette) {
  std::vector<std::shared_ptr<Brel::D3D11Texture>> textures;
  Brel::FileFinder finder;
  try {
    for (bool found = finder.FindFirst(folder.c_str(), pattern, packages); found; found = finder.FindNext())
      if (auto texture = Brel::D3D11Texture::Create((folder + "/" + finder.GetName()).c_str(), palette))
        textures.push_back(std::move(texture));
  } catch (const std::regex_error&) {
    return std::nullopt;
  }
  return textures;
}

// The take of one rectangle layer: key frame k shows frameAt(k) for durations[k] frames.
template <class FrameAt>
bool BuildTake(TakeList& list, const Animation2DProperty& property, const AnimationKinds& kinds,
               const std::vector<std::uint32_t>& durations, FrameAt frameAt) {
  RectangleLayerBuilder layer(kinds);
  if (!layer.Ready()) return false;
  const std::size_t count = durations.size();
  Animation2DKeyFrameData* keyFrames = nullptr;
  if (count != 0 && !(keyFrames = ArenaArray<Animation2DKeyFrameData>(count))) return false;
  Actor2DTakeData& take = list.emplace_back();
  take.keyFrames = keyFrames;
  take.keyFrameCount = std::uint8_t(count);
  take.loop = property.isLoop ? 1 : 0;
  layer.SetSampler(int(property.filter));
  layer.ReserveFrames(count);
  for (std::size_t k = 0; k < count; ++k) {
    take.length += durations[k] * kTimeUnitsPerFrame;
    keyFrames[k].endTime = take.length;
    layer.AddFrame(frameAt(k));
  }
  take.layers.push_back(layer.TakeLayer());
  return true;
}

// What every key frame shares: blend, origin and source record.
RectangleFrame FrameOf(const Animation2DProperty& property, std::shared_ptr<Brel::D3D11Texture> texture,
                       float u, float v, float width, float height) {
  return {.texture = std::move(texture),
          .u = u,
          .v = v,
          .width = width,
          .height = height,
          .blend = int(property.blend),
          .transform = Brel::MatrixTranslation(-property.offsetX, -property.offsetY, 0),
          .keepSource = property.enableSource};
}

bool BuildSheetTake(TakeList& list, const Animation2DProperty& property, const AnimationKinds& kinds,
                    Brel::Palette* palette) {
  if (property.width <= 0 || property.height <= 0) return false;
  std::shared_ptr<Brel::D3D11Texture> texture =
      Brel::D3D11Texture::Create(property.textureName.c_str(), palette);
  if (!texture) return false;
  const auto cells = KeyFrameSelection(property.index, texture->imageWidth / property.width);
  if (!cells) return false;
  const auto durations = Durations(property.frame, cells->size());
  if (!durations) return false;
  const float width = float(property.width), height = float(property.height);
  return BuildTake(list, property, kinds, *durations, [&](std::size_t k) {
    // In double: a script's cell numbers may be any 64-bit value.
    const float u = float(double(property.left) + double((*cells)[k]) * property.width);
    return FrameOf(property, texture, u, float(property.top), width, height);
  });
}

bool BuildFolderTake(TakeList& list, const Animation2DProperty& property, const AnimationKinds& kinds,
                     const Brel::PackageSet* packages, Brel::Palette* palette) {
  const std::optional<std::string> pattern = StringOf(property.regex);
  const auto textures =
      FolderTextures(property.textureName, pattern ? pattern->c_str() : nullptr, packages, palette);
  if (!textures || textures->empty()) return false;
  const auto pictures = KeyFrameSelection(property.index, std::int64_t(textures->size()));
  if (!pictures) return false;
  for (std::int64_t picture : *pictures)
    if (picture < 0 || picture >= std::int64_t(textures->size())) return false;
  const auto durations = Durations(property.frame, pictures->size());
  if (!durations) return false;
  const bool whole = property.width == 0 || property.height == 0;
  return BuildTake(list, property, kinds, *durations, [&](std::size_t k) {
    const std::shared_ptr<Brel::D3D11Texture>& texture = (*textures)[std::size_t((*pictures)[k])];
    return FrameOf(property, texture, float(property.left), float(property.top),
                   float(whole ? texture->width : property.width),
                   float(whole ? texture->height : property.height));
  });
}

}  // namespace

bool AnimationSet2D::Create(const Animation2DProperty* property, const AnimationKinds& kinds) {
  // `filter` must name an entry of the sampler table.
  if (!property || property->filter > std::uint32_t(INT32_MAX) ||
      LayerSamplerIndex(int(property->filter)) == kNoLayerSampler)
    return false;
  const Brel::PackageSet* packages = Brel::PackageSet::GetCurrent();
  Brel::Palette palette;
  Brel::Palette* paletteInUse =
      !property->paletteName.empty() && palette.Load(property->paletteName.c_str(), packages) ? &palette
                                                                                              : nullptr;
  TakeList built;
  const bool ok = NamesFolder(property->textureName, packages)
                      ? BuildFolderTake(built, *property, kinds, packages, paletteInUse)
                      : BuildSheetTake(built, *property, kinds, paletteInUse);
  if (!ok) return false;
  Actor2DTakeData& take = built.front();
  takes_.splice(takes_.end(), built);
  takeTable_[property->id] = &take;
  return true;
}

}  // namespace Torvan

#include "framework/animation/sets/set_file_reader.h"

#include "framework/animation/sets/set_reading.h"
#include "render/image/image.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Torvan {
namespace {

constexpr std::uint32_t kMaxKeyFrames = 255;
constexpr std::uint32_t kKeyFrameHead = 2 + 2 * Animation2DKeyFrameData::kVariableCount + 4 * 2 + 1;
constexpr std::uint32_t kSmallestKeyFrame = kKeyFrameHead + 3 + 1;  // no shapes, no points
constexpr std::uint32_t kSmallestTake = 4 + 2 * 2 + 1 + 4 + 1;
constexpr std::uint32_t kShapeBytes = 19;

KeyFrameShape DecodeShape(const std::uint8_t* bytes) {
  KeyFrameShape shape;
  shape.kind = bytes[0];
  shape.extentA = LoadF32(bytes + 1);
  shape.extentB = LoadF32(bytes + 5);
  shape.radius = shape.kind == 1 ? shape.extentA : 1.0f;
  shape.x = LoadF32(bytes + 9);
  shape.y = LoadF32(bytes + 13);
  TurnShape(shape, LoadI16(bytes + 17));
  return shape;
}

bool Finite(const std::uint8_t* shape) {
  for (int field = 0; field < 4; ++field)
    if (!std::isfinite(LoadF32(shape + 1 + 4 * field))) return false;
  return true;
}

class SetFileReader {
 public:
  SetFileReader(Brel::FileBytes& file, const AnimationKinds& kinds, LayerLoadContext& context,
                StagedSetFile& staged, SetFileFailure& failure)
      : file_(file), kinds_(kinds), context_(context), staged_(staged), failure_(failure) {}

  bool Read(const std::string& path, const char* paletteName) {
    return ReadReferences() && ReadResourceBlocks(path, paletteName) && ReadTakes() && ReadAliases();
  }

 private:
  bool Check(bool condition, const char* reason) { return CheckRead(file_, failure_, condition, reason); }

  bool ReadReferences() { return ReadReferenceEntries(file_, failure_, staged_.referenceIds); }

  bool ReadResourceBlocks(const std::string& path, const char* paletteName) {
    const std::uint8_t count = file_.U8();
    if (!Check(true, "resource block count")) return false;
    Brel::Palette* palette = nullptr;
    if (paletteName && *paletteName && palette_.Load(paletteName, context_.packages)) palette = &palette_;
    const std::string folder = SetFileFolder(path);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t kind = file_.U8();
      if (!Check(true, "resource block kind")) return false;
      const HolderKindRegistry::Factory* factory = kinds_.holders.Find(kind);
      // A block carries no size, so there is no way past one of an unknown kind.
      if (!Check(factory != nullptr, "unknown resource holder kind")) return false;
      holders_.push_back((*factory)());
      if (!Check(holders_.back() != nullptr, "unknown resource holder kind")) return false;
      if (!Check(holders_.back()->Read(file_, folder, palette, context_), "malformed resource block"))
        return false;
    }
    return true;
  }

  bool ReadTakes() {
    const std::uint32_t count = file_.U32();
    if (!Check(file_.Fits(count, kSmallestTake), "take count exceeds the bytes left")) return false;
    Actor2DTakeData* previous = nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t id = file_.U32();
      if (!ReadTake(AppendTake(staged_, id, previous))) return false;
    }
    return true;
  }

  bool ReadTake(Actor2DTakeData& take) {
    take.variables[0] = file_.U16();
    take.variables[1] = file_.U16();
    take.loop = file_.U8();
    const std::uint32_t keyFrames = file_.U32();
    if (!Check(keyFrames <= kMaxKeyFrames, "more than 255 key frames")) return false;
    if (!Check(file_.Fits(keyFrames, kSmallestKeyFrame), "key frame count exceeds the bytes left"))
      return false;
    if (keyFrames != 0) {
      take.keyFrames = ArenaArray<Animation2DKeyFrameData>(keyFrames);
      if (!Check(take.keyFrames != nullptr, "out of memory for key frames")) return false;
      take.keyFrameCount = std::uint8_t(keyFrames);
    }
    for (std::uint32_t i = 0; i < keyFrames; ++i)
      if (!ReadKeyFrame(take, take.keyFrames[i])) return false;
    return ReadLayers(take);
  }

  bool ReadKeyFrame(Actor2DTakeData& take, Animation2DKeyFrameData& frame) {
    std::uint8_t head[kKeyFrameHead];
    file_.Bytes(head, kKeyFrameHead);
    if (!Check(true, "key frame")) return false;
    take.length += std::uint32_t(std::int32_t(LoadI16(head)) * 100);
    frame.endTime = take.length;
    for (std::size_t v = 0; v < Animation2DKeyFrameData::kVariableCount; ++v)
      frame.variables[v] = LoadI16(head + 2 + 2 * v);
    frame.flags[0] = Brel::LoadU32(head + 50);
    frame.flags[1] = Brel::LoadU32(head + 54);
    const std::uint8_t shapeCount = head[58];

    shapes_.clear();
    std::uint32_t end = 0;
    for (int group = 0; group < 3; ++group) {
      const std::uint8_t count = file_.U8();
      end += count;
      if (!Check(end <= shapeCount, "shape groups exceed the shape count")) return false;
      if (!Check(file_.Fits(count, kShapeBytes), "shape count exceeds the bytes left")) return false;
      std::uint8_t bytes[255 * kShapeBytes];
      file_.Bytes(bytes, count * kShapeBytes);
      if (!Check(true, "shapes")) return false;
      for (std::uint32_t s = 0; s < count; ++s) {
        if (!Check(Finite(bytes + s * kShapeBytes), "shape value not finite")) return false;
        shapes_.push_back(DecodeShape(bytes + s * kShapeBytes));
      }
      frame.shapeGroupEnds[group] = std::uint8_t(end);
    }
    if (!StoreShapes(file_, failure_, frame, shapes_, shapeCount)) return false;
    const std::uint8_t pointCount = file_.U8();
    return Check(true, "point count") && ReadPoints(file_, failure_, frame, pointCount);
  }

  bool ReadLayers(Actor2DTakeData& take) {
    const std::uint8_t count = file_.U8();
    if (!Check(file_.Fits(count, 5), "layer count exceeds the bytes left")) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t kind = file_.U8();
      const std::uint32_t size = file_.U32();
      if (!Check(file_.Fits(size, 1), "layer body exceeds the bytes left")) return false;
      const LayerKindRegistry::Factory* factory = kinds_.layers.Find(kind);
      ILayer* layer = factory ? (*factory)() : nullptr;
      if (!layer) {  // unknown kinds are skipped by their size
        file_.Skip(size);
        if (!Check(true, "layer body")) return false;
        continue;
      }
      take.layers.push_back(layer);
      const std::uint64_t bodyEnd = file_.Position() + size, fileEnd = file_.End();
      file_.SetEnd(bodyEnd);
      const bool read = layer->Read(file_, context_);
      if (!Check(read && file_.Position() <= bodyEnd, "malformed layer record")) return false;
      file_.SetEnd(fileEnd);
      // What the layer left of its body is skipped, so the next record starts where the size says.
      file_.Skip(std::uint32_t(bodyEnd - file_.Position()));
      if (!Check(true, "layer body")) return false;
    }
    return true;
  }

  bool ReadAliases() {
    const std::uint32_t count = file_.U32();
    if (!Check(file_.Fits(count, 8), "alias count exceeds the bytes left")) return false;
    staged_.aliases.resize(count);
    for (auto& [alias, target] : staged_.aliases) {
      alias = file_.U32();
      target = file_.U32();
    }
    return Check(true, "aliases");
  }

  Brel::FileBytes& file_;
  const AnimationKinds& kinds_;
  LayerLoadContext& context_;
  StagedSetFile& staged_;
  SetFileFailure& failure_;
  Brel::Palette palette_;
  std::vector<KeyFrameShape> shapes_;  // one key frame's shapes before their array is allocated
  // Kept to the end of the load (the texture holder empties the table when it goes).
  std::vector<std::unique_ptr<ILayerResourceHolder>> holders_;
};

}  // namespace

StagedSetFile::~StagedSetFile() {
  for (Actor2DTakeData& take : takes) ReleaseTakeStorage(take);
}

std::string SetFileFolder(const std::string& path) {
  std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) cut = path.rfind('\\');
  return cut == std::string::npos ? path : path.substr(0, cut);
}

bool ReadSetFile(Brel::FileBytes& file, const std::string& path, const char* paletteName,
                 const AnimationKinds& kinds, LayerLoadContext& context, StagedSetFile& staged,
                 SetFileFailure& failure) {
  return SetFileReader(file, kinds, context, staged, failure).Read(path, paletteName);
}

}  // namespace Torvan

#include "framework/animation/sets/older_set_file_reader.h"

#include "framework/animation/layers/composite_rectangle_layer.h"
#include "framework/animation/layers/older_format_parts.h"
#include "framework/animation/layers/texture_resource_holder.h"
#include "framework/animation/sets/set_reading.h"
#include "host/files/path_hash.h"
#include "host/package/package_reader.h"
#include "render/device/gpu_textures.h"
#include "render/device/pooled_object.h"
#include "render/image/image.h"

#include <algorithm>
#include <cstring>

namespace Torvan {
namespace {

constexpr std::uint32_t kAliasRecord = 0xFFFFFFFF;
constexpr std::uint32_t kMaxKeyFrames = 255;
constexpr std::uint32_t kMaxEntries = 16;
constexpr std::uint32_t kMaxLegacyShapes = 10;
constexpr std::uint32_t kNameField = 128;
constexpr std::uint32_t kHiddenRecordBytes = 66;
constexpr std::uint32_t kShapeBytes = 18;
constexpr std::uint32_t kPointBytes = 8;
constexpr std::uint32_t kLegacyPoints = 3;
constexpr std::uint32_t kBitmapHeader = 22;  // its packed size stands in the last 4 bytes
constexpr std::uint8_t kFileEntry = 0;
constexpr std::uint8_t kClippedFileEntry = 4;
constexpr std::uint8_t kFirstCompositeMode = 2;
constexpr std::uint8_t kLastCompositeMode = 7;
constexpr std::uint32_t kKeyFrameBody = 2 * Animation2DKeyFrameData::kVariableCount + 4 * 2;
constexpr float kRadiansPerDegree = 0.017453292f;

enum PartKind : std::uint8_t { kSprite, kRing, kCylinder, kShearedSprite };
constexpr std::uint32_t kKindValueCount[4] = {0, 3, 4, 2};

// The fields of one part record that the version and kind call for.
struct PartRecord {
  std::uint32_t texture = 0;
  std::uint8_t kind = kSprite;
  std::int16_t rect[4] = {};
  std::int16_t values[4] = {};
  std::int16_t offset[2] = {};
  std::uint8_t transformFlag = 1;
  std::int16_t blend = 0;
  std::uint8_t argb[4] = {255, 255, 255, 255};
  std::int16_t scale[2] = {100, 100};
  std::int16_t angles[3] = {};  // pitch, yaw, roll
  std::uint8_t compositeMode = 0;
  std::uint8_t flags = 0;

  bool Composite() const {
    return compositeMode >= kFirstCompositeMode && compositeMode <= kLastCompositeMode;
  }

  Brel::MATRIX Transform() const {
    const Brel::MATRIX shift = Brel::MatrixTranslation(-float(offset[0]), -float(offset[1]), 0);
    if (transformFlag == 0) return Brel::MatrixMultiply(Brel::MatrixScaling(2, 2, 1), shift);
    if (transformFlag != 2) return shift;
    const Brel::MATRIX scaled =
        Brel::MatrixMultiply(shift, Brel::MatrixScaling(scale[0] / 100.0f, scale[1] / 100.0f, 1));
    return Brel::MatrixMultiply(
        scaled, Brel::MatrixRotationRollPitchYaw(angles[0] * kRadiansPerDegree, angles[1] * kRadiansPerDegree,
                                                 angles[2] * kRadiansPerDegree));
  }
};

// A box shape from pixel edges (right and bottom inclusive), turned about z by `angle` degrees.
KeyFrameShape OlderShape(const std::int32_t (&edges)[4], std::int16_t angle) {
  const double left = edges[0], top = edges[1], right = edges[2], bottom = edges[3];
  KeyFrameShape shape;
  shape.extentA = float((right - left + 1) * 0.5);
  shape.extentB = float((bottom - top + 1) * 0.5);
  shape.x = float((left + right + 1) * 0.5);
  shape.y = float((top + bottom + 1) * 0.5);
  TurnShape(shape, angle);
  return shape;
}

KeyFrameShape DecodeOlderShape(const std::uint8_t* bytes) {
  std::int32_t edges[4];
  for (int i = 0; i < 4; ++i) edges[i] = std::int32_t(Brel::LoadU32(bytes + 4 * i));
  return OlderShape(edges, LoadI16(bytes + 16));
}

class OlderSetFileReader {
 public:
  OlderSetFileReader(Brel::PackageReader& reader, Brel::FileBytes& file, std::uint8_t version,
                     const Brel::PackageSet* packages, const TextureBinder* binders, StagedSetFile& staged,
                     SetFileFailure& failure)
      : reader_(reader),
        file_(file),
        version_(version),
        packages_(packages),
        binders_(binders),
        staged_(staged),
        failure_(failure) {}

  bool Read(const std::string& path, const char* paletteName) {
    staged_.olderFormat = true;
    if (!ReadReferenceEntries(file_, failure_, staged_.referenceIds)) return false;
    for (std::uint32_t id : staged_.referenceIds)
      if (id != kAbsentTakeId) presentReferences_.push_back(id);
    if (paletteName && *paletteName && palette_.Load(paletteName, packages_)) paletteInUse_ = &palette_;
    if (!ReadTextures(SetFileFolder(path))) return false;
    const std::uint16_t ignored = file_.U16();
    file_.Skip(std::uint32_t(ignored) * kNameField);
    if (!Check(true, "ignored records")) return false;
    if (!ReadRecords()) return false;
    // Applied last first, so that of two aliases of one id the earlier one wins.
    std::reverse(staged_.aliases.begin(), staged_.aliases.end());
    staged_.parts.shrink_to_fit();
    return true;
  }

 private:
  bool Check(bool condition, const char* reason) { return CheckRead(file_, failure_, condition, reason); }
  bool Modern() const { return version_ >= 14; }

  // A texture of the set's folder; a path too long for any package name stays empty.
  std::shared_ptr<Brel::D3D11Texture> FileTexture(const std::string& path) {
    if (path.size() >= Brel::kMaxPathLength) return nullptr;
    return Brel::D3D11Texture::Create(path.c_str(), paletteInUse_);
  }

  // The picture's sub-rectangle, 2 pixels wider and higher than asked, clipped to the picture; empty
  // when the picture does not load or the rectangle starts outside it.
  std::shared_ptr<Brel::D3D11Texture> ClippedTexture(const std::string& path, std::uint32_t x,
                                                     std::uint32_t y, std::uint32_t width,
                                                     std::uint32_t height) {
    Brel::Image image;
    if (path.size() >= Brel::kMaxPathLength || !image.Load(path.c_str(), paletteInUse_, packages_))
      return nullptr;
    if (x >= image.width || y >= image.height) return nullptr;
    image.width = std::uint32_t(std::min<std::uint64_t>(width + 2ull, image.width - x));
    image.height = std::uint32_t(std::min<std::uint64_t>(height + 2ull, image.height - y));
    image.x = int(x);
    image.y = int(y);
    return Brel::D3D11Texture::CreateFromImage(image, paletteInUse_);
  }

  // An engine bitmap inside the set file. Its header gives its length, so a picture that does not
  // decode leaves its entry empty and the reading goes on after it.
  bool ReadEmbeddedBitmap(std::shared_ptr<Brel::D3D11Texture>& entry) {
    std::uint8_t header[kBitmapHeader];
    file_.Bytes(header, kBitmapHeader);
    if (!Check(std::memcmp(header, "BRBM", 4) == 0, "embedded bitmap without its signature")) return false;
    const std::uint32_t packed = Brel::LoadU32(header + kBitmapHeader - 4);
    if (!Check(file_.Fits(packed, 1), "embedded bitmap exceeds the bytes left")) return false;
    const std::uint64_t end = file_.Position() + packed;
    reader_.Seek(-std::int32_t(kBitmapHeader), 1);
    Brel::Image image;
    if (image.ReadEngineBitmap(reader_)) entry = Brel::D3D11Texture::CreateFromImage(image, paletteInUse_);
    reader_.Seek(std::int32_t(std::int64_t(end) - std::int64_t(reader_.Tell())), 1);
    return Check(file_.Position() == end, "embedded bitmap");
  }

  bool ReadTextures(const std::string& folder) {
    const std::uint16_t count = file_.U16();
    if (!Check(file_.Fits(count, version_ <= 11 ? kNameField : 1), "texture count exceeds the bytes left"))
      return false;
    textures_.assign(count, nullptr);
    for (std::shared_ptr<Brel::D3D11Texture>& entry : textures_) {
      if (version_ <= 11) {
        char field[kNameField];
        file_.Bytes(field, kNameField);
        if (!Check(true, "texture name")) return false;
        entry = FileTexture(folder + "/" + std::string(field, strnlen(field, kNameField)));
        continue;
      }
      const std::uint8_t kind = file_.U8();
      if (kind != kFileEntry && kind != kClippedFileEntry) {
        if (!ReadEmbeddedBitmap(entry)) return false;
        continue;
      }
      const std::string path = SetFolderFileName(folder, file_.String());
      if (kind == kFileEntry) {
        if (!Check(true, "texture name")) return false;
        entry = FileTexture(path);
        continue;
      }
      std::uint32_t rect[4];
      for (std::uint32_t& value : rect) value = file_.U32();
      if (!Check(true, "texture rectangle")) return false;
      entry = ClippedTexture(path, rect[0], rect[1], rect[2], rect[3]);
    }
    return true;
  }

  bool ReadRecords() {
    const std::uint32_t count = file_.U32();
    if (!Check(file_.Fits(count, 5), "record count exceeds the bytes left")) return false;
    Actor2DTakeData* previous = nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
      file_.U8();
      const std::uint32_t id = file_.U32();
      if (!Check(true, "record")) return false;
      if (id == kAliasRecord) {
        const std::uint32_t alias = file_.U32(), target = file_.U32();
        if (!Check(true, "alias record")) return false;
        staged_.aliases.emplace_back(alias, target);
        continue;
      }
      Actor2DTakeData& take = AppendTake(staged_, id, previous);
      const bool reference =
          id != kContinuesPreviousTake &&
          std::find(presentReferences_.begin(), presentReferences_.end(), id) != presentReferences_.end();
      if (!ReadTake(take, reference)) return false;
    }
    return true;
  }

  bool ReadTake(Actor2DTakeData& take, bool reference) {
    take.variables[0] = file_.U16();
    take.variables[1] = file_.U16();
    take.loop = file_.U8();
    const std::uint8_t hidden = file_.U8();
    file_.Skip(std::uint32_t(hidden) * kHiddenRecordBytes);
    const std::uint32_t keyFrames = file_.U32();
    if (!Check(keyFrames <= kMaxKeyFrames, "more than 255 key frames")) return false;
    const std::uint32_t smallest =
        2 + 1 + 1 + kKeyFrameBody + (Modern() ? 5 : 3 + kLegacyPoints * kPointBytes);
    if (!Check(file_.Fits(keyFrames, smallest), "key frame count exceeds the bytes left")) return false;
    if (keyFrames != 0) {
      take.keyFrames = ArenaArray<Animation2DKeyFrameData>(keyFrames);
      if (!Check(take.keyFrames != nullptr, "out of memory for key frames")) return false;
      take.keyFrameCount = std::uint8_t(keyFrames);
    }
    for (std::uint32_t i = 0; i < keyFrames; ++i)
      if (!ReadKeyFrame(take, take.keyFrames[i], hidden, reference)) return false;
    return true;
  }

  bool ReadKeyFrame(Actor2DTakeData& take, Animation2DKeyFrameData& frame, std::uint8_t hidden,
                    bool reference) {
    std::uint8_t head[3] = {};
    file_.Bytes(head, 3);
    take.length += std::uint32_t(std::int32_t(LoadI16(head)) * 100);
    frame.endTime = take.length;
    const std::uint8_t entries = head[2];
    if (!Check(entries <= kMaxEntries, "more than 16 entries in a key frame")) return false;
    if (!Check(entries >= hidden, "fewer entries than hidden entries")) return false;
    file_.Skip(entries + 1u);
    const std::uint32_t parts = entries - hidden;
    if (!Check(true, "key frame")) return false;
    if (parts != 0) {
      frame.parts = ArenaArray<IAnimationLayer*>(parts);
      if (!Check(frame.parts != nullptr, "out of memory for parts")) return false;
      frame.partCount = std::uint8_t(parts);
    }
    for (std::uint32_t p = 0; p < parts; ++p) {
      std::shared_ptr<IAnimationLayer> part = ReadPart(reference);
      if (!part) return false;
      frame.parts[p] = part.get();
      staged_.parts.push_back(std::move(part));
    }
    std::uint8_t body[kKeyFrameBody];
    file_.Bytes(body, kKeyFrameBody);
    if (!Check(true, "key frame variables")) return false;
    for (std::size_t v = 0; v < Animation2DKeyFrameData::kVariableCount; ++v)
      frame.variables[v] = LoadI16(body + 2 * v);
    frame.flags[0] = Brel::LoadU32(body + 48);
    frame.flags[1] = Brel::LoadU32(body + 52);
    return Modern() ? ReadShapesAndPoints(frame) : ReadLegacyShapesAndPoints(frame);
  }

  // One group of `count` older shape records, appended to the key frame's shapes.
  bool ReadShapeGroup(std::uint32_t count) {
    if (!Check(file_.Fits(count, kShapeBytes), "shape count exceeds the bytes left")) return false;
    std::uint8_t bytes[255 * kShapeBytes];
    file_.Bytes(bytes, count * kShapeBytes);
    if (!Check(true, "shapes")) return false;
    for (std::uint32_t s = 0; s < count; ++s) shapes_.push_back(DecodeOlderShape(bytes + s * kShapeBytes));
    return true;
  }

  bool ReadShapesAndPoints(Animation2DKeyFrameData& frame) {
    const std::uint8_t shapeCount = file_.U8();
    shapes_.clear();
    for (int group = 0; group < 3; ++group) {
      const std::uint8_t count = file_.U8();
      if (!Check(shapes_.size() + count <= shapeCount, "shape groups exceed the shape count")) return false;
      if (!ReadShapeGroup(count)) return false;
      frame.shapeGroupEnds[group] = std::uint8_t(shapes_.size());
    }
    if (!StoreShapes(file_, failure_, frame, shapes_, shapeCount)) return false;
    const std::uint8_t points = file_.U8();
    return Check(true, "point count") && ReadPoints(file_, failure_, frame, points);
  }

  bool ReadLegacyShapesAndPoints(Animation2DKeyFrameData& frame) {
    shapes_.clear();
    if (file_.U8() != 0) {
      std::uint8_t box[16];
      file_.Bytes(box, 16);
      if (!Check(true, "legacy box")) return false;
      std::int32_t edges[4];
      for (int i = 0; i < 4; ++i) edges[i] = std::int32_t(Brel::LoadU32(box + 4 * i));
      shapes_.push_back(OlderShape(edges, 0));
    }
    frame.shapeGroupEnds[0] = std::uint8_t(shapes_.size());
    for (int group = 1; group < 3; ++group) {
      const std::uint8_t count = file_.U8();
      if (!Check(shapes_.size() + count <= kMaxLegacyShapes, "more than 10 shapes in a key frame"))
        return false;
      if (!ReadShapeGroup(count)) return false;
      frame.shapeGroupEnds[group] = std::uint8_t(shapes_.size());
    }
    return StoreShapes(file_, failure_, frame, shapes_, shapes_.size()) &&
           ReadPoints(file_, failure_, frame, kLegacyPoints);
  }

  // A part is read in three runs (each field read alone costs more than the rest of the part).
  bool ReadPartRecord(PartRecord& part) {
    const bool kinded = version_ >= 15;
    std::uint8_t bytes[32] = {};
    file_.Bytes(bytes, kinded ? 13 : 12);
    if (!Check(true, "part")) return false;
    const std::uint8_t* at = bytes;
    auto i16 = [&at] {
      const std::int16_t value = LoadI16(at);
      at += 2;
      return value;
    };
    part.texture = Brel::LoadU32(at);
    at += 4;
    if (kinded) part.kind = *at++;
    if (!Check(part.kind <= kShearedSprite, "part kind above 3")) return false;
    for (std::int16_t& value : part.rect) value = i16();

    const std::uint32_t values = kinded ? kKindValueCount[part.kind] : 0;
    file_.Bytes(bytes, 2 * values + 5);
    if (!Check(true, "part")) return false;
    at = bytes;
    for (std::uint32_t i = 0; i < values; ++i) part.values[i] = i16();
    for (std::int16_t& value : part.offset) value = i16();
    part.transformFlag = *at;

    const std::uint32_t block = part.transformFlag == 2 ? 16 : 0;
    file_.Bytes(bytes, block + 1 + (version_ >= 16 ? 1 : 0));
    if (!Check(true, "part")) return false;
    at = bytes;
    if (block != 0) {
      part.blend = i16();
      for (std::uint8_t& byte : part.argb) byte = *at++;
      for (std::int16_t& value : part.scale) value = i16();
      for (std::int16_t& value : part.angles) value = i16();
    }
    part.compositeMode = *at++;
    if (version_ >= 16) part.flags = *at;
    if (!Check(part.blend >= 0 && part.blend <= 4, "part blend outside 0-4")) return false;
    if (!Check(part.texture < textures_.size(), "part texture index beyond the texture list")) return false;
    return Check(!part.Composite() ||
                     std::size_t(part.compositeMode - kFirstCompositeMode) < staged_.referenceIds.size(),
                 "composite part binder beyond the reference count");
  }

  std::shared_ptr<IAnimationLayer> ReadPart(bool reference) {
    PartRecord record;
    if (!ReadPartRecord(record)) return nullptr;
    const std::shared_ptr<Brel::D3D11Texture>& texture = textures_[record.texture];
    const float u = record.rect[0], v = record.rect[1], w = record.rect[2], h = record.rect[3];
    const float* values = nullptr;
    std::shared_ptr<IAnimationLayer> made;
    auto finish = [&](auto& part) {
      part.primitive.SetBlend(record.transformFlag == 2 ? record.blend + 1 : 1);
      part.primitive.SetTransform(record.Transform());
      part.color = {record.argb[1] / 255.0f, record.argb[2] / 255.0f, record.argb[3] / 255.0f,
                    record.argb[0] / 255.0f};
      if (reference || record.Composite() || (record.flags & 1) != 0) {
        part.source = NewSource();
        *part.source = {u, v, w, h, {}, texture};
        for (int i = 0; values && i < 3; ++i) part.source->parameters[i] = values[i];
      }
    };
    if (record.Composite()) {
      auto part = Brel::MakePooled<CompositeSpriteLayerData>();
      part->primitive.SetTexture(texture, u, v, w, h);
      const std::uint8_t mode = std::uint8_t(record.compositeMode - 1);
      part->primitive.maskCount = CompositeRectangleLayer::Mode(mode).passKind;
      part->primitive.constantsHook = binders_ + (record.compositeMode - kFirstCompositeMode);
      finish(*part);
      made = std::move(part);
    } else if (record.kind == kRing) {
      auto part = Brel::MakePooled<RingLayerData>();
      const float radii[3] = {float(record.values[0]), float(record.values[1]), 0};
      part->primitive.SetTexture(texture, u, v, w, h, radii[0], radii[1], record.values[2]);
      values = radii;
      finish(*part);
      made = std::move(part);
    } else if (record.kind == kCylinder) {
      auto part = Brel::MakePooled<CylinderLayerData>();
      const float sizes[3] = {float(record.values[0]), float(record.values[1]), float(record.values[2])};
      part->primitive.SetTexture(texture, u, v, w, h, sizes[0], sizes[1], sizes[2], record.values[3]);
      values = sizes;
      finish(*part);
      made = std::move(part);
    } else {
      auto part = Brel::MakePooled<SpriteLayerData>();
      if (record.kind == kShearedSprite)
        part->primitive.SetTextureSkewed(texture, u, v, w, h, record.values[0], record.values[1]);
      else
        part->primitive.SetTexture(texture, u, v, w, h);
      finish(*part);
      made = std::move(part);
    }
    return made;
  }

  Brel::PackageReader& reader_;
  Brel::FileBytes& file_;
  const std::uint8_t version_;
  const Brel::PackageSet* packages_;
  const TextureBinder* binders_;
  StagedSetFile& staged_;
  SetFileFailure& failure_;
  std::vector<std::uint32_t> presentReferences_;
  Brel::Palette palette_;
  Brel::Palette* paletteInUse_ = nullptr;
  std::vector<std::shared_ptr<Brel::D3D11Texture>> textures_;  // this load's texture list
  std::vector<KeyFrameShape> shapes_;                          // one key frame's shapes
};

}  // namespace

bool ReadOlderSetFile(Brel::PackageReader& reader, Brel::FileBytes& file, std::uint8_t version,
                      const std::string& path, const char* paletteName, const Brel::PackageSet* packages,
                      const TextureBinder* binders, StagedSetFile& staged, SetFileFailure& failure) {
  return OlderSetFileReader(reader, file, version, packages, binders, staged, failure)
      .Read(path, paletteName);
}

}  // namespace Torvan

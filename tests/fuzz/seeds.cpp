// fuzz_seeds <folder>: writes a seed corpus for every fuzz target into <folder>/<target>/, made by the
// engine's own writers, so the corpora are generated rather than kept.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/data_files/byte_buffer.h"
#include "host/data_files/table_image.h"
#include "host/files/zlib_buffer.h"
#include "host/package/index_decipherer.h"
#include "host/package/package_format.h"
#include "animation_files.h"
#include "older_animation_files.h"
#include "image_files.h"
#include "font_files.h"
#include "model_files.h"
#include "effect_files.h"
#include "input/replay/input_recorder.h"
#include "net/transport/packets.h"
#include "host/data_files/table_packing.h"
#include "net/tables/update_image.h"
#include "net_datagram_scene.h"
#include "package_builder.h"
#include "sound_files.h"
#include "sound_input.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path root;

void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  fs::create_directories(root / target);
  std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

void AppendU32(Bytes& out, std::uint32_t value) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + 4);
}

Bytes Packed(const Bytes& plain) {
  Bytes packed(plain.size() + plain.size() / 100 + 64);
  packed.resize(Brel::ZCompress(plain.data(), static_cast<std::uint32_t>(plain.size()), packed.data(),
                                static_cast<std::uint32_t>(packed.size())));
  return packed;
}

const char* const kScripts[] = {
    "local a = [1, 2.5, \"s\", null, true]; foreach (i, v in a) print(i + \":\" + v);",
    "function f(x, y = 2, ...) { return x + y + vargv.len(); } return f(1);",
    "class A { v = 1; constructor(x) { v = x; } function get() { return v; } static s = 3; }\n"
    "class B extends A { function get() { return base.get() * 2; } } return B(4).get();",
    "local t = {a = 1, [2] = \"b\", c = {d = [1, {e = 2}]}}; t.f <- function() { return this.a; };",
    "function gen() { for (local i = 0; i < 3; i++) yield i; } foreach (v in gen()) print(v);",
    "try { throw \"x\"; } catch (e) { print(e); } local s = \"a\" + 1 + 2.5 + null;",
    "local x = 0; while (x < 10) { x += 2; if (x == 6) continue; if (x > 8) break; } switch (x) { case 10: "
    "x = 1; break; default: x = 2; }",
    "enum E { A, B = 5, C } const K = 7; local f = @(a) a * K + E.B; return f(2) <=> 3;",
};

void CompilerAndClosureSeeds() {
  HSQUIRRELVM vm = sq_open(1024);
  int index = 0;
  for (const char* script : kScripts) {
    const std::string name = "script" + std::to_string(index++);
    Seed("squirrel_compiler", name, FromText(script));
    if (SQ_FAILED(sq_compilebuffer(vm, script, static_cast<SQInteger>(std::strlen(script)), "seed", SQFalse)))
      continue;
    Bytes stream;
    sq_writeclosure(
        vm,
        [](SQUserPointer up, SQUserPointer data, SQInteger size) -> SQInteger {
          auto* out = static_cast<Bytes*>(up);
          out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
          return size;
        },
        &stream);
    sq_settop(vm, 0);
    Seed("closure_loader", name, stream);
  }
  sq_close(vm);
}

void TableImageSeeds() {
  HSQUIRRELVM vm = sq_open(1024);
  const char* const tables[] = {
      "return {a = 1, b = 2.5, c = \"text\", d = true, e = null}",
      "return {list = [1, [2, 3], {x = 4}], [7] = \"seven\", nested = {deeper = {deepest = []}}}",
      "return [1, \"two\", 3.0, [4], {five = 5}]",
  };
  int index = 0;
  for (const char* source : tables) {
    sq_compilebuffer(vm, source, static_cast<SQInteger>(std::strlen(source)), "seed", SQFalse);
    sq_pushroottable(vm);
    sq_call(vm, 1, SQTrue, SQFalse);
    HSQOBJECT value;
    sq_getstackobj(vm, -1, &value);
    Torvan::ByteBuffer image;
    Torvan::WriteTableImage(image, vm, value);
    const Bytes plain(image.Bytes().begin(), image.Bytes().begin() + image.GetPosition());
    const std::uint8_t arrayBit = value._type == OT_ARRAY ? 2 : 0;
    Bytes memoryForm{arrayBit};
    memoryForm.insert(memoryForm.end(), plain.begin(), plain.end());
    Seed("table_image", "memory" + std::to_string(index), memoryForm);
    const Bytes packed = Packed(plain);
    Bytes fileForm{static_cast<std::uint8_t>(1 | arrayBit)};
    AppendU32(fileForm, static_cast<std::uint32_t>(packed.size()));
    fileForm.insert(fileForm.end(), packed.begin(), packed.end());
    Seed("table_image", "file" + std::to_string(index++), fileForm);
    sq_settop(vm, 0);
  }
  sq_close(vm);
}

void CsvAndJsonSeeds() {
  Seed("csv", "plain", FromText("id,name,value\n1,one,1.5\n2,\"t,wo\",2\n# comment\n3,three , 3 \n"));
  Seed("csv", "keyed", FromText("key,name,count,flag\ntype,s,i,b\n10,apple,3,true\n11,pear,0x1F,false\r\n"));
  Seed("csv", "shift_jis", FromText("key,a\n1,\x83\x41\x83\x43\n2,\"#x\"y\n"));
  Bytes body;
  AppendU32(body, 3);
  const std::vector<std::vector<std::string>> rows = {{"key", "a", "b"}, {"1", "x", "y  "}, {}};
  for (const auto& row : rows) {
    AppendU32(body, static_cast<std::uint32_t>(row.size()));
    for (const std::string& cell : row) {
      AppendU32(body, static_cast<std::uint32_t>(cell.size()));
      body.insert(body.end(), cell.begin(), cell.end());
    }
  }
  const Bytes packed = Packed(body);
  Bytes binary = FromText("BRCS");
  binary.push_back(0);
  AppendU32(binary, static_cast<std::uint32_t>(packed.size()));
  AppendU32(binary, static_cast<std::uint32_t>(body.size()));
  binary.insert(binary.end(), packed.begin(), packed.end());
  Seed("csv", "binary", binary);

  Seed("json", "values",
       FromText("{\"b\": true, \"n\": -3.9e2, \"s\": \"\\u0041\\n\", \"a\": [1, [2], {\"k\": null}]}"));
  Seed("json", "nested", FromText("{\"o\": {\"p\": {\"q\": [[[]]]}}, \"e\": {}, \"x\": 1e300}"));
}

void FileReaderSeeds() {
  Bytes program{4};
  const std::pair<std::uint8_t, std::int32_t> operations[] = {{0, 10}, {1, -4}, {4 + 1, 3}, {2, 0}};
  for (const auto& [kind, argument] : operations) {
    program.push_back(kind);
    AppendU32(program, static_cast<std::uint32_t>(argument));
  }
  for (int k = 0; k < 300; ++k) program.push_back(static_cast<std::uint8_t>(k * 7));
  Seed("file_reader", "reads", program);
}

void PackageSeeds() {
  const vemra::pak::PrivateKey& key = vemra::fuzz::FuzzKey();
  const std::vector<std::vector<vemra::pak::SourceFile>> packages = {
      {{"a.txt", FromText("alpha")}},
      {{"data\\one.csv", FromText("1,2\n")},
       {"data\\two.bin", Bytes(300, 7)},
       {"script\\boot.nut", FromText("print(1)")}},
  };
  int index = 0;
  for (const auto& files : packages) {
    for (const bool withFolders : {true, false}) {
      vemra::pak::BuildOptions options;
      options.withFolders = withFolders;
      options.threads = 1;
      const Bytes image = vemra::pak::BuildPackage(files, key, vemra::pak::SeededRandom(index), options);
      const std::string name = "package" + std::to_string(index++);
      Seed("package_reader", name, image);

      // The index target takes the plain payloads: decipher blocks until one does not decipher.
      Brel::IndexDecipherer decipherer(key.PublicKey());
      Bytes records(2, 0);
      std::uint16_t count = 0;
      std::size_t at = sizeof Brel::kPackageMagic + 1;
      Bytes payload(key.blockSize);
      std::uint32_t payloadSize = 0;
      while (at + key.blockSize <= image.size() &&
             decipherer.Decipher(image.data() + at, payload.data(), payloadSize)) {
        records.push_back(static_cast<std::uint8_t>(payloadSize));
        records.insert(records.end(), payload.begin(), payload.begin() + payloadSize);
        at += key.blockSize;
        ++count;
      }
      std::memcpy(records.data(), &count, 2);
      records.insert(records.end(), image.begin() + static_cast<std::ptrdiff_t>(at), image.end());
      Seed("package_index", name, records);
    }
  }
}

// The image target takes a leading byte that picks the depth asked for.
Bytes Prefixed(std::uint8_t first, const Bytes& file) {
  Bytes out{first};
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

void SoundSeeds() {
  namespace sg = vemra::soundgen;
  using vemra::fuzz::JoinSoundInput;
  using vemra::fuzz::SoundKind;
  const std::vector<std::int16_t> stereo = sg::MakeTone(600, 2, 22050);
  const std::vector<std::int16_t> mono = sg::MakeTone(400, 1, 11025);
  const sg::PcmFormat stereo16{2, 16, 22050};
  const sg::PcmFormat mono8{1, 8, 11025};
  const Bytes loop = sg::MakeLoopFile(100, 300);
  const Bytes noLoop;
  Seed("sound", "brwa",
       JoinSoundInput(SoundKind::Wave, loop, sg::MakeEngineWave(stereo16, sg::ToPcm(stereo, 16))));
  Seed("sound", "riff", JoinSoundInput(SoundKind::Wave, noLoop, sg::MakeRiffWave(mono8, sg::ToPcm(mono, 8))));
  sg::RiffLayout layout;
  layout.formatChunkBytes = 18;
  layout.listBeforeData = true;
  layout.formatFirst = false;
  Seed("sound", "riff_chunks",
       JoinSoundInput(SoundKind::Wave, loop, sg::MakeRiffWave(stereo16, sg::ToPcm(stereo, 16), layout)));
  const Bytes ogg = sg::EncodeOgg(sg::MakeTone(2000, 2, 22050), 2, 22050, 0.0f);
  if (ogg.empty()) return;
  Seed("sound", "ogg", JoinSoundInput(SoundKind::Ogg, noLoop, ogg));
  Seed("sound", "ogg_loop", JoinSoundInput(SoundKind::Ogg, loop, ogg));
  // A loop running past the last sample wraps at the end of the stream instead.
  Seed("sound", "ogg_loop_past_end", JoinSoundInput(SoundKind::Ogg, sg::MakeLoopFile(1500, 5000), ogg));
}

void ImageSeeds() {
  namespace as = vemra::assets;
  as::Rgba picture(5, 3);
  for (std::uint32_t i = 0; i < 15; ++i) picture.Set(i % 5, i / 5, 0x10305070u * (i + 1) | (i * 17));
  as::PngOptions indexed;
  indexed.kind = as::PngKind::Indexed;
  as::PngOptions interlacedGrey;
  interlacedGrey.kind = as::PngKind::Grey;
  interlacedGrey.interlaced = true;
  as::PngOptions keyed;
  keyed.kind = as::PngKind::Rgb;
  keyed.rgbKey = true;
  keyed.keyColour = 0x103050;
  std::uint16_t entries16[256];
  std::uint32_t entries32[256];
  for (std::uint32_t i = 0; i < 256; ++i) {
    entries16[i] = static_cast<std::uint16_t>(0x8000 | i * 3);
    entries32[i] = 0xFF000000u | i * 0x010203u;
  }
  const std::vector<std::uint8_t> indices(15, 7);
  const std::pair<const char*, Bytes> files[] = {
      {"png_rgba", as::WritePng(picture)},
      {"png_indexed", as::WritePng(picture, indexed)},
      {"png_grey_interlaced", as::WritePng(picture, interlacedGrey)},
      {"png_keyed", as::WritePng(picture, keyed)},
      {"bmp24", as::WriteBmp24(picture)},
      {"bmp32", as::WriteBmp32Bitfields(picture)},
      {"bmp8", as::WriteBmp8(5, 3, indices, {0x112233, 0x445566, 0x778899, 0xAABBCC, 0, 0, 0, 0xFFFFFF})},
      {"brbm", as::WriteBrbm32(picture, 6)},
      {"brpa", as::WriteBrpa(entries16, entries32)},
      {"dds_bc1", as::WriteDds(picture, as::DdsFormat::Bc1, 0)},
      {"dds_bc3", as::WriteDds(picture, as::DdsFormat::Bc3, 2)},
  };
  std::uint8_t choice = 0;
  for (const auto& [name, file] : files) Seed("image", name, Prefixed(choice++, file));
}

void ModelSeeds() {
  namespace as = vemra::assets;
  const as::DemoModel model = as::MakeDemoModel("input", "none", 3, 4, 3);
  Seed("mesh", "tube", model.mesh);
  for (std::uint32_t version : {11u, 13u, 14u, 17u, 18u}) {
    as::MaterialData material;
    material.version = version;
    material.names = {"a", "b", "c", "d", "e"};
    material.colors[0] = 0.5f;
    Seed("mesh", "material" + std::to_string(version), as::WriteMaterial(material));
  }
  Seed("take", "tube", model.take);
}

// Versions 10 to 16: every part kind, transform flags 0 to 2, a composite part, hidden entries, a
// chain, shapes and points, aliases, and a texture list with a clipped entry and an embedded bitmap.
void OlderAnimationSetSeeds() {
  namespace as = vemra::assets;
  for (std::uint8_t version = 10; version <= 16; ++version) {
    as::OldSetFile set{.version = version};
    set.references = {{true, 1}, {false, 0}};
    set.textures = {{.kind = 0, .name = "a.png"},
                    {.kind = 4, .name = "b.png", .x = 1, .width = 6, .height = 6},
                    {.kind = 7, .bitmap = as::Rgba(3, 2)}};
    set.ignoredRecords = 1;
    as::OldKeyFrame frame{.duration = 2};
    frame.parts = {{.texture = 2, .width = 3, .height = 2, .transformFlag = 2, .blend = 4, .roll = 30},
                   {.texture = 1, .kind = 1, .kindValues = {2, 5, 8}, .transformFlag = 0},
                   {.kind = 2, .kindValues = {3, 2, 6, 5}, .compositeMode = 2, .flags = 1},
                   {.kind = 3, .kindValues = {4, -4}}};
    frame.shapeGroups[0] = {{.left = 0, .top = 0, .right = 7, .bottom = 7, .angle = 45}};
    frame.shapeGroups[2] = {{.left = -3, .top = 1, .right = 2, .bottom = 9}};
    frame.legacyBox = as::OldShape{.right = 3, .bottom = 3};
    frame.points = {{1, 2}, {3, 4}, {5, 6}};
    as::OldTake take{.id = 1, .variables = {3, 4}, .loop = 1, .hidden = 1};
    take.keyFrames = {frame, frame};
    as::OldTake next{.id = as::kContinuesPreviousTake};
    next.keyFrames = {frame};
    set.records = {{.take = take},
                   {.take = {.id = 1}, .alias = true, .aliasId = 8},
                   {.take = next},
                   {.take = {.id = 3}, .alias = true, .aliasId = 8}};
    Seed("animation_set", "older" + std::to_string(version), as::WriteOldAnimationSet(set));
  }
}

void AnimationSetSeeds() {
  namespace as = vemra::assets;
  Seed("animation_set", "demo", as::MakeDemoAnimation("sheet.png").set);
  // Every record kind once: references, a texture table of each entry kind, a chain, shapes in all
  // three groups, points, a counted layer (kind 5: u32 texture, u32 n, n bytes), an unknown layer kind
  // and aliases.
  as::AnimSetFile set;
  set.references = {{true, 1}, {false, 0}};
  set.resources.push_back(
      {.textures = {{.kind = 0, .name = "a.png"},
                    {.kind = 1, .name = "b.png", .x = 2, .widthLessOne = 7, .heightLessOne = 7},
                    {.kind = 128, .name = "c.png"},
                    {.kind = 9}}});
  as::AnimTake take{.id = 1, .variables = {1, 2}, .loop = 1};
  as::AnimKeyFrame frame;
  frame.shapeGroups[0] = {{.kind = 0, .extentA = 1, .extentB = 2, .x = 3, .y = 4, .angle = 30}};
  frame.shapeGroups[1] = {{.kind = 1, .extentA = 5}};
  frame.shapeGroups[2] = {{.kind = 2, .extentA = 1, .extentB = 1, .angle = -45}};
  frame.points = {{1, -1}, {70000, 2}};
  take.keyFrames = {frame, frame};
  take.layers = {{.kind = 5, .body = {1, 0, 0, 0, 3, 0, 0, 0, 9, 9, 9}}, {.kind = 4, .body = Bytes(12, 0)}};
  as::AnimTake next{.id = as::kContinuesPreviousTake};
  next.keyFrames = {frame};
  set.takes = {take, next, {.id = 3}};
  set.aliases = {{9, 1}, {10, 99}};
  Seed("animation_set", "records", as::WriteAnimationSet(set));
  // The engine's layer kinds: every kind with source records, an empty frame (0xFFFF), an index past
  // the texture table, composite modes 5 and 11, and a trail without frames.
  as::AnimSetFile layers;
  layers.references = {{true, 1}};
  layers.resources.push_back({.textures = {{.kind = 128, .name = "a.png"}}});
  as::AnimTake kinds{.id = 1, .loop = 1};
  kinds.keyFrames = {frame, frame};
  const std::vector<std::int16_t> values[] = {
      {0, 0, 8, 8}, {0, 0, 8, 8, 2, 4, 6}, {0, 0, 8, 8, 2, 3, 5, 4}, {0, 0, 8, 8, 3, -3}};
  for (std::uint8_t kind = 0; kind < 4; ++kind)
    kinds.layers.push_back(as::WritePrimitiveLayer(
        {.kind = kind,
         .flags = 1,
         .frames = {{.values = values[kind]}, {.texture = 0xFFFF, .values = values[kind]}}}));
  for (std::uint8_t mode : {5, 11})
    kinds.layers.push_back(
        as::WritePrimitiveLayer({.kind = 128,
                                 .sampler = 1,
                                 .mode = mode,
                                 .flags = 1,
                                 .frames = {{.values = values[0]}, {.texture = 3, .values = values[0]}}}));
  kinds.layers.push_back(as::WriteTrailLayer(
      {.width = 4, .length = 6, .frames = {{.texture = 0, .w = 8, .h = 8}, {.texture = 0xFFFF}}}));
  kinds.layers.push_back(as::WriteTrailLayer({.width = 2, .length = 2}));
  layers.takes = {kinds};
  Seed("animation_set", "layers", as::WriteAnimationSet(layers));
  OlderAnimationSetSeeds();
}

void ReplaySeeds() {
  Brel::InputRecorder recorder;
  const std::uint8_t header[] = {1, 2, 3, 0, 255};
  recorder.SetHeader(header, sizeof header);
  for (const std::int32_t index : {0, 2}) recorder.SetDevice(index, nullptr);
  for (int frame = 0; frame < 900; ++frame) {
    recorder.PushWord(0, static_cast<std::uint16_t>((frame / 30 % 4) | ((frame % 7 == 0) << 4)));
    if (frame % 3 == 0) recorder.PushWord(2, static_cast<std::uint16_t>(frame));
  }
  fs::create_directories(root / "replay");
  recorder.Save((root / "replay" / "tracks").string().c_str(), vemra::fuzz::kReplayVersion);
  // A header in the script recorders' framing: P, R, then a stream that inflates to R bytes.
  const Bytes image = FromText("an image of the userdata table");
  Bytes framed;
  const Bytes packedImage = Packed(image);
  AppendU32(framed, static_cast<std::uint32_t>(packedImage.size()));
  AppendU32(framed, static_cast<std::uint32_t>(image.size()));
  framed.insert(framed.end(), packedImage.begin(), packedImage.end());
  Seed("replay", "framed_header", framed);
  Brel::InputRecorder framedReplay;
  framedReplay.SetHeader(framed.data(), static_cast<std::uint32_t>(framed.size()));
  framedReplay.Save((root / "replay" / "framed").string().c_str(), vemra::fuzz::kReplayVersion);
  Brel::InputRecorder empty;
  empty.Save((root / "replay" / "empty").string().c_str(), vemra::fuzz::kReplayVersion);
}

void FontSeeds() {
  namespace as = vemra::assets;
  as::FontTextureFile font;
  std::string error;
  const as::FontOptions options{.fontPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                                .size = 12,
                                .margin = 1,
                                .characters = "Ab1\\[]|\u3042\u6f22"};
  if (as::WriteFontTexture(options, font, error))
    Seed("font", "font", font.file);
  else
    std::cerr << "fuzz_seeds: no font seed: " << error << "\n";
  Seed("font", "text", FromText("line\\nnext \\R[\x8a\xbf|\x82\xa9\x82\xf1] \\T[12] end\x82"));
}

void EffectDefinitionSeeds() {
  namespace as = vemra::assets;
  namespace eft = vemra::assets::eft;
  Seed("effect_definition", "empty", as::WriteEffectDefinition({}));
  as::EffectDefinition every;
  for (std::uint8_t kind = 1; kind <= 12; ++kind) every.elements.push_back(as::EffectElement(kind));
  every.elements[0]
      .Set<std::uint8_t>(eft::kIntervalMin, 0)
      .Set<std::uint8_t>(eft::Slot(0) + eft::kColumns, 0);
  every.textureNames = {"Texture/Effect/spark.dds", "FB"};
  Seed("effect_definition", "every_kind", as::WriteEffectDefinition(every));
  as::EffectDefinition shortened;
  shortened.elements = {as::EffectElement(3).Set<std::uint16_t>(eft::kSize, 100),
                        as::EffectElement(7).Set<std::uint16_t>(eft::kSize, 230)};
  Seed("effect_definition", "short_elements", as::WriteEffectDefinition(shortened));
}

// One datagram of every type the target's cores take, each from the sender it must come from.
// Wrapped images of every format the texture loader reads.
void EffectTextureSeeds() {
  namespace as = vemra::assets;
  as::Rgba picture(8, 4);
  for (std::uint32_t x = 0; x < 8; ++x) picture.Set(x, x % 4, 0xFF8040FFu - x * 0x10000000u);
  Seed("effect_texture", "png", as::WrapEffectTexture(as::WritePng(picture)));
  Seed("effect_texture", "dds", as::WrapEffectTexture(as::WriteDds(picture, as::DdsFormat::Bc3, 0)));
  Seed("effect_texture", "bmp", as::WrapEffectTexture(as::WriteBmp24(picture)));
  Seed("effect_texture", "brbm", as::WrapEffectTexture(as::WriteBrbm32(picture, 8)));
}

// Effect layer record bodies: one that plays the definition the target writes, one whose file is absent.
void EffectLayerSeeds() {
  namespace as = vemra::assets;
  Seed("effect_layer", "plays",
       as::WriteEffectLayer({.effect = "a.eft", .startFrame = 2, .stopFrame = 8}).body);
  Seed("effect_layer", "absent", as::WriteEffectLayer({.color = 0x80FF4020, .effect = "none.eft"}).body);
}

void NetDatagramSeeds() {
  namespace nd = vemra::fuzz::net;
  using namespace Brel::Net;
  auto seed = [](const std::string& name, std::uint8_t selector, auto encode) {
    Bytes out(2000);
    out[0] = selector;
    out.resize(1 + encode(out.data() + 1));
    Seed("net_datagram", name, out);
  };
  const Bytes chunk = {1, 2, 3};
  const FragmentHeader fragment = FragmentAt(chunk.size(), 0);
  const std::uint8_t toClient = nd::kToClient;
  seed("status", nd::kFromPeer, [](auto* o) { return Encode(Status{0, nd::kPeerToken, 1, 2, 3}, o); });
  seed("ping_reply", nd::kFromLocalPeer, [](auto* o) {
    return Encode(PingReply{2, nd::kLocalPeerToken, 0}, o);
  });
  seed("peer_data", nd::kFromPeer, [&](auto* o) { return EncodePeerData(o, 0, chunk); });
  seed("relay_request", nd::kFromPeer, [](auto* o) {
    return Encode(EndpointNotice{kRelayRequest, nd::kLocalPeer}, o);
  });
  seed("punch", nd::kFromUpstream, [](auto* o) { return EncodePunch(o); });
  seed("step0_from_upstream", nd::kFromUpstream, [](auto* o) {
    return Encode(PeerCheck{0, nd::kForger}, o);
  });
  seed("step2", nd::kFromPeer, [](auto* o) { return Encode(PeerCheck{2, nd::kJoiner}, o); });
  seed("join", nd::kFromForger, [](auto* o) { return Encode(Join{MakeSessionId(nullptr), 1}, o); });
  seed("join_data", nd::kFromJoiner, [&](auto* o) {
    return Encode(JoinData{MakeSessionId(nullptr), 1, 0, fragment, chunk}, o);
  });
  seed("join_data_second", nd::kFromForger, [](auto* o) {
    const std::vector<std::uint8_t> rest(1000 - 512, 4);
    return Encode(JoinData{MakeSessionId(nullptr), nd::kReceivingToken, 0, FragmentAt(1000, 1), rest}, o);
  });
  seed("redirect_to_knocker", nd::kFromUpstream, [](auto* o) {
    return Encode(Redirect{2, nd::kServer, {nd::kJoiner, nd::kForger}}, o);
  });
  seed("leave", nd::kFromPeer, [](auto* o) { return Encode(LeaveNotice{nd::kPeerToken, 0}, o); });
  seed("ping", toClient | nd::kFromServer, [](auto* o) { return Encode(Ping{nd::kPeerToken, 0}, o); });
  seed("status_reply", toClient | nd::kFromServer, [](auto* o) {
    return Encode(StatusReply{nd::kPeerToken, 0}, o);
  });
  seed("server_data", toClient | nd::kFromServer, [&](auto* o) { return EncodeServerData(o, chunk); });
  seed("relay_notice", toClient | nd::kFromServer, [](auto* o) {
    return Encode(EndpointNotice{kRelayNotice, nd::kForger}, o);
  });
  seed("step0_from_server", toClient | nd::kFromServer, [](auto* o) {
    return Encode(PeerCheck{0, nd::kJoiner}, o);
  });
  seed("accept_data", toClient | nd::kFromServer, [&](auto* o) {
    return Encode(AcceptData{0, nd::kPeerToken, nd::kPeer, 0, fragment, chunk}, o);
  });
  seed("reject_data", toClient | nd::kFromServer, [&](auto* o) {
    return Encode(RejectData{0, fragment, chunk}, o);
  });
  seed("redirect", toClient | nd::kFromServer, [](auto* o) {
    return Encode(Redirect{1, nd::kPeer, {nd::kJoiner}}, o);
  });
  seed("kick", toClient | nd::kFromServer, [](auto* o) { return Encode(KickNotice{nd::kPeerToken, 0}, o); });
}

// A replica's images (selector 0) and a source's changes (selector 1, then the image capacity byte);
// a table as peers send it.
void NetTableSeeds() {
  using Torvan::ReplicatedValue;
  auto image = [](std::uint32_t revision,
                  const std::vector<std::pair<std::string, ReplicatedValue>>& records) {
    Bytes raw, out(4096);
    Torvan::BeginUpdateImage(raw, revision);
    for (const auto& [key, value] : records) Torvan::AppendUpdateRecord(raw, key, value);
    Torvan::EndUpdateImage(raw);
    out.resize(
        static_cast<std::size_t>(Torvan::PackUpdateImage(raw, out.data(), static_cast<int>(out.size()))));
    out.insert(out.begin(), 0);
    return out;
  };
  Seed("net_table_update", "golden", image(1, {{"a", ReplicatedValue::Integer(1)}}));
  Seed("net_table_update", "kinds",
       image(101, {{"B", ReplicatedValue::Float(2.5f)},
                   {"a", ReplicatedValue::Bool(true)},
                   {"ab", ReplicatedValue::String("xyz")},
                   {"b", ReplicatedValue::Integer(-3)}}));
  Bytes changes = {1, 0};
  const Bytes change = {0,   'a', 4,   1,   0,   0, 0,   2, 's', 't', 'r', 3, 5,
                        'h', 'e', 'l', 'l', 'o', 0, 'a', 2, 0,   0,   0,   0};
  changes.insert(changes.end(), change.begin(), change.end());
  changes.push_back(0xF8);
  changes.insert(changes.end(), 255, 'k');
  changes.insert(changes.end(), {3, 255});
  changes.insert(changes.end(), 255, 'v');
  Seed("net_table_update", "changes", changes);

  // net_framework_message: records of selector, length, payload; a TableUpdate from a child, its
  // TableAck from the parent with a table pass, and a message of another type.
  Bytes update = image(3, {{"a", ReplicatedValue::Integer(1)}});
  update.erase(update.begin());
  const Bytes updateHeader = {1, 0, 0, 0, 3, 0, 0, 0};
  update.insert(update.begin(), updateHeader.begin(), updateHeader.end());
  Bytes messages = {2, static_cast<std::uint8_t>(update.size())};
  messages.insert(messages.end(), update.begin(), update.end());
  messages.insert(messages.end(), {0x81, 8, 0, 0, 0, 0, 4, 0, 0, 0, 4, 8, 13, 0, 0, 0, 1, 0, 0, 0});
  // The input session's: a SyncStart from the parent, InputFrames of player 1 from slot 0 with a step,
  // and a SyncEnd from the parent.
  messages.insert(messages.end(), {1, 8, 4, 3, 1, 0, 1, 0, 0, 0});
  messages.insert(messages.end(), {0x40, 28, 6, 1, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 1,
                                   0,    0,  0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0});
  messages.insert(messages.end(), {0x41, 12, 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  // Script messages: one with sequence 7 from slot 1 and its repeat, a plain one from the parent, and a
  // ScriptAck from the parent.
  const Bytes scriptMessage = {13, 0, 0, 0, 7, 0, 0, 0, 5, 0, 0, 0, 0x78, 0x9c, 3, 0, 0, 0, 0, 1};
  for (int copy = 0; copy < 2; ++copy) {
    messages.insert(messages.end(), {2, static_cast<std::uint8_t>(scriptMessage.size())});
    messages.insert(messages.end(), scriptMessage.begin(), scriptMessage.end());
  }
  messages.insert(messages.end(), {1, 8, 13, 0, 0, 0, 0, 0, 0, 0});
  messages.insert(messages.end(), {1, 8, 14, 0, 0, 0, 7, 0, 0, 0});
  // Streaming: a one-fragment header of stream 9 (one track) from the parent with a firing that
  // completes it, input for its track, an idle, and a request of the server's stream from a child.
  messages.insert(messages.end(), {0x21, 20, 10, 1, 0, 0, 9, 0, 0, 0, 0, 1, 0, 0, 4, 0, 4, 0, 1, 2, 3, 4});
  messages.insert(messages.end(), {0x01, 20, 11, 1, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 7, 0, 8, 0});
  messages.insert(messages.end(), {0x21, 8, 12, 0, 0, 0, 9, 0, 0, 0});
  messages.insert(messages.end(),
                  {0x00, 24, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Seed("net_framework_message", "messages", messages);

  HSQUIRRELVM vm = vemra::fuzz::Machine();
  const HSQOBJECT table = vemra::fuzz::NewContainer(vm);
  sq_pushstring(vm, "a", -1);
  sq_pushinteger(vm, 1);
  sq_newslot(vm, -3, SQFalse);
  sq_pushstring(vm, "s", -1);
  sq_pushstring(vm, "text", -1);
  sq_newslot(vm, -3, SQFalse);
  sq_pushstring(vm, "t", -1);
  sq_newtable(vm);
  sq_newslot(vm, -3, SQFalse);
  Bytes packed;
  Torvan::PackTableToVector(vm, table, packed);
  Seed("net_peer_table", "table", packed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seeds <folder>\n";
    return 2;
  }
  root = argv[1];
  CompilerAndClosureSeeds();
  TableImageSeeds();
  CsvAndJsonSeeds();
  FileReaderSeeds();
  PackageSeeds();
  SoundSeeds();
  ImageSeeds();
  ModelSeeds();
  AnimationSetSeeds();
  ReplaySeeds();
  FontSeeds();
  NetDatagramSeeds();
  NetTableSeeds();
  EffectDefinitionSeeds();
  EffectTextureSeeds();
  EffectLayerSeeds();
  return 0;
}

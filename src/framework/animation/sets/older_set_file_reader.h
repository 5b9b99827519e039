#pragma once

// The reader of 2D animation set files of versions 10 to 16, whose key frames hold their drawable
// parts directly. All integers little-endian, no padding:
//
//   u8 version (read by the caller) | u8 N, N x (u8 present, u32 take id) reference takes
//   u16 C, C x texture entry | u16 U, U x 128 bytes (dropped) | u32 R, R x record
//   texture entry: 10-11 a 128-byte name (zero-terminated unless it fills the field); 12-16 u8 kind:
//              0 u32 length + name, 4 the same and 4 x u32 x, y, width, height (the picture's
//              sub-rectangle 2 pixels wider and higher, clipped), else an engine bitmap (BRBM)
//   record:    u8 dropped, u32 id; FF FF FF FF: u32 alias, u32 target (applied last first);
//              else (FE FF FF FF: continues the take before it) 2 x u16 variables, u8 loop, u8 X,
//              X x 66 bytes, u32 K (at most 255), K x key frame
//   key frame: i16 duration, u8 E (X <= E <= 16), E + 1 bytes, (E - X) x part, 24 x i16 variables,
//              2 x u32 flag words, then 14-16: u8 S, 3 x (u8 G, G x shape), u8 P, P x (i32 x, i32 y);
//              10-13: u8 box flag [4 x i32 box: group 1], 2 x (u8 G, G x shape) groups 2 and 3
//              (10 shapes at most in all), 3 x (i32 x, i32 y)
//   shape:     4 x i32 left, top, right, bottom (inclusive), i16 angle: a box shape
//   part:      u32 texture, [15-16: u8 kind 0-3], 4 x i16 x, y, width, height, [15-16: ring 3 x i16,
//              cylinder 4 x i16, sheared sprite 2 x i16], 2 x i16 offset, u8 transform flag
//              (2: i16 blend 0-4, u8 A, R, G, B, 2 x i16 scale in hundredths, 3 x i16 pitch, yaw,
//              roll in degrees), u8 composite mode (2-7: binder mode - 2), [16: u8 flags]
//
// Every count and index is checked before it is used; the file is staged whole before a set changes.

#include "framework/animation/layers/layer_load_context.h"
#include "framework/animation/sets/set_file_reader.h"

namespace Brel {
class PackageReader;
}

namespace Torvan {

constexpr std::uint8_t kOldestSetVersion = 10;

// `file` reads `reader` and stands after the version byte; `binders` are the set's (at least N of
// them), which composite parts keep the address of. False with `failure` set when the file is
// malformed; `staged` then holds whatever was read so far.
bool ReadOlderSetFile(Brel::PackageReader& reader, Brel::FileBytes& file, std::uint8_t version,
                      const std::string& path, const char* paletteName, const Brel::PackageSet* packages,
                      const TextureBinder* binders, StagedSetFile& staged, SetFileFailure& failure);

}  // namespace Torvan

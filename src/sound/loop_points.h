#pragma once
// Loop points of a sound: the file named like the sound with the extension ".sfl", a RIFF file as sound
// editors write it for cue points and labelled regions. Two little-endian u32 values are read, each 16
// bytes after a tag found anywhere in the file:
//   "cue"   (3 bytes matched)  loop start in sample frames (the first cue point's position)
//   "adtl"                     loop length in sample frames (the first labelled text's length)
// A later match replaces an earlier one; a value counts only when its four bytes lie inside the file.
#include <cstdint>

namespace Brel {

struct LoopPoints {
  std::uint32_t start = 0;  // sample frames
  std::uint32_t end = 0;    // start + length; 0: no loop
};

// Reads the loop file of the sound `name` through the current package set. No loop when the name has
// no '.', the file is missing or empty, a value is missing or 0, or the end does not fit in 32 bits.
LoopPoints ReadLoopPoints(const char* name);

}  // namespace Brel

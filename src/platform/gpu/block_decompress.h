#pragma once

// Decoders for the block-compressed texture formats, for drivers without S3TC support.
//
// Every format stores 4x4 texel blocks, rows of blocks top first, each block's texels row by row:
//   BC1 (8 bytes):  colour0, colour1 as little-endian R5G6B5, then 32 bits of 2-bit indices (texel i
//                   at bits 2i). colour0 > colour1: four colours (c0, c1, 2/3 c0 + 1/3 c1,
//                   1/3 c0 + 2/3 c1); otherwise three (c0, c1, midpoint) and index 3 = transparent black.
//   BC2 (16 bytes): 64 bits of 4-bit alpha (texel i at bits 4i, value * 17), then a BC1 colour block
//                   that always uses the four-colour mode.
//   BC3 (16 bytes): alpha0, alpha1, then 48 bits of 3-bit alpha indices (texel i at bits 3i);
//                   alpha0 > alpha1: eight values interpolated in sevenths; otherwise six in fifths plus
//                   0 and 255. Then a four-colour BC1 colour block.

#include "platform/gpu/gpu_types.h"

#include <cstdint>
#include <vector>

namespace vemra::gpu {

// Decodes one block into 16 RGBA8 texels (64 bytes, row by row).
void DecodeBc1Block(const uint8_t* block, uint8_t* rgba);
void DecodeBc2Block(const uint8_t* block, uint8_t* rgba);
void DecodeBc3Block(const uint8_t* block, uint8_t* rgba);

// Decodes a width x height image of `format` (BC1-3) to tightly packed RGBA8 rows, top first.
// `rowPitch` is the distance between rows of blocks in bytes (0 = tightly packed).
std::vector<uint8_t> DecompressBlocks(Format format, uint32_t width, uint32_t height, const void* data,
                                      uint32_t rowPitch);

}  // namespace vemra::gpu

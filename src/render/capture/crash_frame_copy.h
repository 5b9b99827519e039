#pragma once

// Keeps a recent copy of the presented frame in memory for the crash record's window image
// (host/crash/crash_window_image.h): the handler cannot read the GPU, so the drawing thread reads the
// back buffer back every `everyFrames` presents into one of two buffers (crash_frame_slots.h) and the
// handler takes the last complete one. The read-back waits for the GPU, hence only every so many
// frames; between copies a present costs one counter step. It works through the module's present and
// release hooks, so the module knows nothing of it.

#include <cstdint>

namespace Brel::D3D11Graphics {

// Copies every `everyFrames` presents and registers the image source and the module's hooks; 0 stops
// copying, removes the source and the hooks and frees the kept staging texture. The module's Release
// frees that texture too, which belongs to the device; the last copied frame stays available to the
// crash record. Call on the drawing thread, or before it starts.
void CopyFramesForCrashRecord(std::uint32_t everyFrames);

}  // namespace Brel::D3D11Graphics

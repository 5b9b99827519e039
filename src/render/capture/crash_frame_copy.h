#pragma once

// Keeps a recent copy of the presented frame in memory for the crash record's window image
// (host/crash_window_image.h): the handler cannot read the GPU, so the drawing thread reads the back
// buffer back every `everyFrames` presents into one of two buffers (render/capture/crash_frame_slots.h) and
// the handler takes the last complete one. The read-back waits for the GPU, hence only every so
// many frames; between copies a present costs one counter step.

#include <cstdint>

namespace Brel::D3D11Graphics {

// Copies every `everyFrames` presents and registers the image source; 0 stops copying, removes the
// source and frees the kept staging texture. Call on the drawing
// thread, or before it starts.
void CopyFramesForCrashRecord(std::uint32_t everyFrames);

// Frees the kept staging texture, which belongs to the device (the module's Release calls it); the
// last copied frame stays available to the crash record.
void DropCrashFrameCopyTexture();

// Called by Present with the frame about to be shown, on the drawing thread.
void NoteFrameForCrashRecord();

}  // namespace Brel::D3D11Graphics

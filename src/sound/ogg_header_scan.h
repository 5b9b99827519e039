#pragma once
// The headers of every Vorbis stream in an Ogg file, checked before the file reaches vorbisfile.
//
// vorbisfile reads the headers of every link of a chained file when it opens it, and may find a page
// by seeking into the middle of another, so the scan looks at every page with a sound checksum,
// wherever it starts (also inside another page's body), and gathers the three header packets of
// each stream that begins there. A Vorbis stream whose headers are complete must keep the rules of
// vorbis_setup_check.h; one whose headers end with the file can never be decoded and is left to
// vorbisfile.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Brel {

// Empty when every Vorbis stream in the file may be decoded; else why not.
std::string CheckOggVorbisHeaders(const std::uint8_t* data, std::size_t size);

}  // namespace Brel

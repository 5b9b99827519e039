#include "sound_files.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string_view>

namespace vemra::soundgen {

namespace {

void PutU16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(Bytes& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

void PutTag(Bytes& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

void PutChunk(Bytes& out, std::string_view tag, const Bytes& body) {
  PutTag(out, tag);
  PutU32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

Bytes RiffOf(const Bytes& chunks) {
  Bytes out;
  PutTag(out, "RIFF");
  PutU32(out, static_cast<std::uint32_t>(chunks.size() + 4));
  PutTag(out, "WAVE");
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

}  // namespace

std::vector<std::int16_t> MakeTone(std::uint32_t frames, std::uint16_t channels, std::uint32_t rate,
                                   double frequency, double amplitude) {
  std::vector<std::int16_t> samples(std::size_t{frames} * channels);
  double phase[2] = {0.0, 0.0};
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double sweep = 1.0 + 0.25 * std::sin(2.0 * std::numbers::pi * i / (3.1 * rate));
    for (std::uint16_t c = 0; c < channels; ++c) {
      const double pitch = frequency * sweep * (c == 0 ? 1.0 : 1.5);
      phase[c % 2] += 2.0 * std::numbers::pi * pitch / rate;
      samples[std::size_t{i} * channels + c] =
          static_cast<std::int16_t>(std::lround(32767.0 * amplitude * std::sin(phase[c % 2])));
    }
  }
  return samples;
}

Bytes ToPcm(const std::vector<std::int16_t>& samples, std::uint16_t bits) {
  Bytes out;
  out.reserve(samples.size() * bits / 8);
  for (std::int16_t sample : samples) {
    if (bits == 8)
      out.push_back(static_cast<std::uint8_t>((sample >> 8) + 128));
    else
      PutU16(out, static_cast<std::uint16_t>(sample));
  }
  return out;
}

Bytes FormatRecord(const PcmFormat& format) {
  const std::uint32_t blockAlign = format.channels * format.bits / 8u;
  Bytes out;
  PutU16(out, 1);
  PutU16(out, format.channels);
  PutU32(out, format.rate);
  PutU32(out, format.rate * blockAlign);
  PutU16(out, blockAlign);
  PutU16(out, format.bits);
  PutU16(out, 0);
  return out;
}

Bytes MakeRiffWave(const PcmFormat& format, const Bytes& pcm, const RiffLayout& layout) {
  Bytes chunks;
  if (!layout.formatFirst) PutChunk(chunks, "junk", Bytes(6, 0));
  Bytes formatBody = FormatRecord(format);
  formatBody.resize(layout.formatChunkBytes, 0);
  PutChunk(chunks, "fmt ", formatBody);
  if (layout.listBeforeData) {
    Bytes info;
    PutTag(info, "INFO");
    PutChunk(info, "INAM", Bytes{'t', 'o', 'n', 'e', 0, 0});
    PutChunk(chunks, "LIST", info);
  }
  PutTag(chunks, "data");
  PutU32(chunks, layout.declaredDataBytes.value_or(static_cast<std::uint32_t>(pcm.size())));
  chunks.insert(chunks.end(), pcm.begin(), pcm.end());
  return RiffOf(chunks);
}

Bytes MakeEngineWave(const PcmFormat& format, const Bytes& pcm,
                     std::optional<std::uint32_t> declaredDataBytes) {
  Bytes out;
  PutTag(out, "BRWA");
  out.push_back(0);
  const Bytes record = FormatRecord(format);
  out.insert(out.end(), record.begin(), record.end());
  PutU32(out, declaredDataBytes.value_or(static_cast<std::uint32_t>(pcm.size())));
  out.insert(out.end(), pcm.begin(), pcm.end());
  return out;
}

Bytes MakeLoopFile(std::uint32_t startFrames, std::uint32_t lengthFrames) {
  Bytes chunks;
  Bytes cue;
  PutU32(cue, 1);            // points
  PutU32(cue, 1);            // name
  PutU32(cue, startFrames);  // position
  PutTag(cue, "data");       // chunk
  PutU32(cue, 0);            // chunk start
  PutU32(cue, 0);            // block start
  PutU32(cue, startFrames);  // sample offset
  PutChunk(chunks, "cue ", cue);
  Bytes label;
  PutU32(label, 1);             // cue point name
  PutU32(label, lengthFrames);  // sample length
  PutTag(label, "rgn ");        // purpose
  PutU16(label, 0);             // country, language, dialect, code page
  PutU16(label, 0);
  PutU16(label, 0);
  PutU16(label, 0);
  PutTag(label, "loop");
  Bytes list;
  PutTag(list, "adtl");
  PutChunk(list, "ltxt", label);
  PutChunk(chunks, "LIST", list);
  return RiffOf(chunks);
}

Bytes EncodeOgg(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate,
                float quality) {
  Bytes out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, static_cast<long>(rate), quality) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x5EED);
  ogg_page page;
  ogg_packet packet;
  auto putPage = [&] {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  {
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    while (ogg_stream_flush(&stream, &page) != 0) putPage();
  }
  const std::size_t frames = samples.size() / channels;
  constexpr std::size_t kChunkFrames = 1024;
  std::size_t done = 0;
  bool ended = false;
  while (!ended) {
    const std::size_t count = std::min(kChunkFrames, frames - done);
    if (count == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (std::size_t i = 0; i < count; ++i)
        for (std::uint16_t c = 0; c < channels; ++c)
          buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&dsp, static_cast<int>(count));
      done += count;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          putPage();
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace vemra::soundgen

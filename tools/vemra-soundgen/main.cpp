// vemra-soundgen: writes made-up sound files (tones) for the demo, tests and measurements.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "sound_files.h"

namespace {

using namespace vemra::soundgen;

constexpr const char* kUsage =
    "usage:\n"
    "  vemra-soundgen ogg <file> [--seconds S] [--rate R] [--channels C] [--frequency F] [--quality Q]\n"
    "  vemra-soundgen riff <file> [--seconds S] [--rate R] [--channels C] [--bits 8|16] [--frequency F]\n"
    "  vemra-soundgen brwa <file> [--seconds S] [--rate R] [--channels C] [--bits 8|16] [--frequency F]\n"
    "  vemra-soundgen sfl <file> <loop-start-frames> <loop-length-frames>\n";

int Fail(const std::string& message) {
  std::cerr << "vemra-soundgen: " << message << "\n";
  return 1;
}

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// "--name value" pairs after the fixed arguments.
bool ParseOptions(const std::vector<std::string>& args, std::size_t first,
                  std::map<std::string, double>& options) {
  for (std::size_t i = first; i < args.size(); i += 2) {
    if (args[i].rfind("--", 0) != 0 || i + 1 >= args.size() || !options.contains(args[i].substr(2)))
      return false;
    char* end = nullptr;
    const double value = std::strtod(args[i + 1].c_str(), &end);
    if (end == args[i + 1].c_str() || *end != '\0') return false;
    options[args[i].substr(2)] = value;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return Fail(std::string("missing arguments\n") + kUsage);
  const std::string& kind = args[0];
  const std::string& path = args[1];
  if (kind == "sfl") {
    if (args.size() != 4) return Fail(std::string("sfl takes a start and a length\n") + kUsage);
    const unsigned long start = std::strtoul(args[2].c_str(), nullptr, 10);
    const unsigned long length = std::strtoul(args[3].c_str(), nullptr, 10);
    if (!Write(path, MakeLoopFile(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length))))
      return Fail("cannot write " + path);
    return 0;
  }
  if (kind != "ogg" && kind != "riff" && kind != "brwa")
    return Fail("unknown kind '" + kind + "'\n" + kUsage);
  std::map<std::string, double> options = {{"seconds", 1.0}, {"rate", 44100},    {"channels", 2},
                                           {"bits", 16},     {"frequency", 440}, {"quality", 0.4}};
  if (!ParseOptions(args, 2, options)) return Fail(std::string("bad option\n") + kUsage);
  const auto rate = static_cast<std::uint32_t>(options["rate"]);
  const auto channels = static_cast<std::uint16_t>(options["channels"]);
  const auto bits = static_cast<std::uint16_t>(options["bits"]);
  if (rate < 100 || rate > 200000 || channels < 1 || channels > 2 || (bits != 8 && bits != 16) ||
      options["seconds"] <= 0)
    return Fail("the rate must be 100..200000, the channels 1 or 2, the bits 8 or 16, the length positive");
  const auto frames = static_cast<std::uint32_t>(options["seconds"] * rate);
  const std::vector<std::int16_t> tone = MakeTone(frames, channels, rate, options["frequency"]);
  Bytes bytes;
  if (kind == "ogg") {
    bytes = EncodeOgg(tone, channels, rate, static_cast<float>(options["quality"]));
    if (bytes.empty()) return Fail("the encoder refused these settings");
  } else {
    const PcmFormat format{channels, bits, rate};
    bytes =
        kind == "riff" ? MakeRiffWave(format, ToPcm(tone, bits)) : MakeEngineWave(format, ToPcm(tone, bits));
  }
  if (!Write(path, bytes)) return Fail("cannot write " + path);
  return 0;
}

#include "host_crash/crash_record_parser.h"

#include <regex>
#include <sstream>

namespace crash_test {

namespace {

std::uint64_t Hex(const std::string& text) { return std::stoull(text, nullptr, 16); }

std::vector<std::uint8_t> DumpBytes(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) bytes.push_back(std::uint8_t(Hex(pair)));
  return bytes;
}

class LineCursor {
 public:
  explicit LineCursor(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines_.push_back(line);
  }
  bool Done() const { return next_ == lines_.size(); }
  // Matches the next line against `pattern`; consumes it only on a match.
  bool Take(const std::regex& pattern, std::smatch& match) {
    if (Done() || !std::regex_match(lines_[next_], match, pattern)) return false;
    ++next_;
    return true;
  }
  std::string Describe() const {
    return "line " + std::to_string(next_ + 1) + ": \"" + (Done() ? std::string("<end>") : lines_[next_]) +
           "\"";
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

}  // namespace

ParsedLog ParseCrashLog(const std::string& text) {
  static const std::regex time(R"(\[(\d{4})/(\d{1,2})/(\d{1,2}) (\d{1,2}):(\d{2}):(\d{2})\])");
  static const std::regex cause("cause=app crash");
  static const std::regex baseModule("base module=(.*)");
  static const std::regex code("code=0x([0-9a-f]+)");
  static const std::regex addr("addr=0x([0-9a-f]+)");
  static const std::regex flag("flag=0x([0-9a-f]+)");
  static const std::regex dmp0("dmp0=((?:[0-9a-f]{2}(?: [0-9a-f]{2})*)?)");
  static const std::regex dmp1("dmp1=((?:[0-9a-f]{2}(?: [0-9a-f]{2})*)?)");
  static const std::regex module("([^ ]+): 0x([0-9a-f]+) - 0x([0-9a-f]+)");
  static const std::regex thread("thread=0x([0-9a-f]+)");
  static const std::regex symbol(R"(symbol=(.*) \(0x([0-9a-f]+)\))");
  static const std::regex call(R"(Call: 0x([0-9a-f]+) \((.*)@([^@]*)\))");
  static const std::regex commandLine("cmdline=(.*)");
  static const std::regex imageNone("image=none");

  ParsedLog log;
  LineCursor cursor(text);
  std::smatch m;
  while (!cursor.Done()) {
    CrashRecord r;
    auto fail = [&](const char* expected) {
      log.error = std::string("expected ") + expected + " at " + cursor.Describe();
      return log;
    };
    if (!cursor.Take(time, m)) return fail("the time line");
    r.year = std::stoi(m[1]), r.month = std::stoi(m[2]), r.day = std::stoi(m[3]);
    r.hour = std::stoi(m[4]), r.minute = std::stoi(m[5]), r.second = std::stoi(m[6]);
    if (!cursor.Take(cause, m)) return fail("cause=");
    if (!cursor.Take(baseModule, m)) return fail("base module=");
    r.baseModule = m[1];
    if (!cursor.Take(code, m)) return fail("code=");
    r.code = Hex(m[1]);
    if (!cursor.Take(addr, m)) return fail("addr=");
    r.address = Hex(m[1]);
    if (!cursor.Take(flag, m)) return fail("flag=");
    r.flags = Hex(m[1]);
    if (!cursor.Take(dmp0, m)) return fail("dmp0=");
    r.dump0 = DumpBytes(m[1]);
    if (!cursor.Take(dmp1, m)) return fail("dmp1=");
    r.dump1 = DumpBytes(m[1]);
    if (cursor.Take(module, m)) r.module = CrashRecord::Module{m[1], Hex(m[2]), Hex(m[3])};
    if (!cursor.Take(thread, m)) return fail("thread=");
    r.thread = Hex(m[1]);
    if (cursor.Take(symbol, m)) r.symbol = CrashRecord::Symbol{m[1], Hex(m[2])};
    while (cursor.Take(call, m)) r.calls.push_back({Hex(m[1]), m[2], m[3]});
    if (!cursor.Take(commandLine, m)) return fail("cmdline=");
    r.commandLine = m[1];
    r.imageNone = cursor.Take(imageNone, m);
    log.records.push_back(std::move(r));
  }
  return log;
}

}  // namespace crash_test

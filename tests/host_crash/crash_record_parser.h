#pragma once

// Reads crash records back from a log file, checking every line against the record layout; the
// parse fails (with a message naming the line) on anything out of place.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace crash_test {

struct CallLine {
  std::uint64_t pc = 0;
  std::string function;
  std::string module;
};

struct CrashRecord {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::string baseModule;
  std::uint64_t code = 0, address = 0, flags = 0;
  std::vector<std::uint8_t> dump0, dump1;
  struct Module {
    std::string name;
    std::uint64_t first = 0, last = 0;
  };
  std::optional<Module> module;
  std::uint64_t thread = 0;
  struct Symbol {
    std::string name;
    std::uint64_t address = 0;
  };
  std::optional<Symbol> symbol;
  std::vector<CallLine> calls;
  std::string commandLine;
  bool imageNone = false;
};

struct ParsedLog {
  std::vector<CrashRecord> records;
  std::string error;  // empty when every line parsed
};

ParsedLog ParseCrashLog(const std::string& text);

}  // namespace crash_test

#pragma once

// The outcome of a script-reachable data file operation, shaped for the script layer: Done and Failed
// become the function's bool result, Refused becomes a script error carrying `message` (a path outside
// the game folder, or data the file format cannot carry back).

#include <string>
#include <utility>

namespace Torvan {

enum class DataFileStatus { Done, Failed, Refused };

struct DataFileResult {
  DataFileStatus status = DataFileStatus::Failed;
  std::string message;  // why it failed or was refused; may be empty for Failed

  bool Done() const { return status == DataFileStatus::Done; }

  static DataFileResult Success() { return {DataFileStatus::Done, {}}; }
  static DataFileResult Failure(std::string why = {}) { return {DataFileStatus::Failed, std::move(why)}; }
  static DataFileResult Refusal(std::string why) { return {DataFileStatus::Refused, std::move(why)}; }
};

}  // namespace Torvan

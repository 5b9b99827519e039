#pragma once
// Screenshot file names: "<folder>/%05d.png" with the lowest number from 1 to 99999 that names no
// existing entry, so a deleted earlier shot's number is used again. The folder is never created.
#include <string>

namespace App {

enum class ScreenshotSlotStatus { Free, NoFolder, AllTaken };

struct ScreenshotSlot {
  ScreenshotSlotStatus status = ScreenshotSlotStatus::NoFolder;
  std::string path;  // set when Free
};

inline constexpr int kMaxScreenshotNumber = 99999;

ScreenshotSlot NextFreeScreenshotName(const std::string& folder);

}  // namespace App

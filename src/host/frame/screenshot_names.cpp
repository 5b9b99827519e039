#include "host/frame/screenshot_names.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace App {

namespace fs = std::filesystem;

ScreenshotSlot NextFreeScreenshotName(const std::string& folder) {
  std::error_code error;
  if (!fs::is_directory(fs::status(folder, error))) return {ScreenshotSlotStatus::NoFolder, {}};
  char name[16];
  for (int n = 1; n <= kMaxScreenshotNumber; ++n) {
    std::snprintf(name, sizeof name, "/%05d.png", n);
    std::string path = folder + name;
    // Only a name that is plainly absent is free: a dangling link or an unreadable entry is kept.
    if (fs::symlink_status(path, error).type() == fs::file_type::not_found)
      return {ScreenshotSlotStatus::Free, std::move(path)};
  }
  return {ScreenshotSlotStatus::AllTaken, {}};
}

}  // namespace App

#include "host/crash/debug_output_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/services/debug_output.h"

namespace Brel {

namespace {

class AppendOnlyFile {
 public:
  explicit AppendOnlyFile(int fd) : fd_(fd) {}
  ~AppendOnlyFile() { close(fd_); }
  AppendOnlyFile(const AppendOnlyFile&) = delete;
  AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

  void Write(std::string_view text) const {
    while (!text.empty()) {
      const ssize_t count = write(fd_, text.data(), text.size());
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return;  // a full disk loses debug output, nothing else
      text.remove_prefix(std::size_t(count));
    }
  }

 private:
  int fd_;
};

}  // namespace

bool SendDebugOutputToLog(const std::string& logPath) {
  // O_APPEND keeps each write whole at the end of the file, also against a crash record written
  // by the signal handler through its own descriptor.
  const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  auto file = std::make_shared<AppendOnlyFile>(fd);
  vemra::platform::InstallDebugOutputSink([file](std::string_view text) { file->Write(text); });
  return true;
}

}  // namespace Brel

#include "host/watch/directory_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/system/thread_name.h"

namespace Torvan {

namespace {

constexpr std::uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_EXCL_UNLINK | IN_ONLYDIR;
// How long a MOVED_FROM at the end of the queue waits for its MOVED_TO before it counts as a move out.
constexpr int kMovePartnerWaitMs = 20;
// Room for many events at once; the records carry their names inline.
constexpr std::size_t kReadBufferSize = 64 * 1024;

std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string joined = folder;
  joined += '/';
  joined += name;
  return joined;
}

bool IsSameOrBelow(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

}  // namespace

std::unique_ptr<DirectoryWatch> DirectoryWatch::Start(const std::string& folder, Listener listener) {
  if (folder.empty()) return nullptr;
  const int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd < 0) return nullptr;
  const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) {
    close(inotifyFd);
    return nullptr;
  }
  std::unique_ptr<DirectoryWatch> watch(new DirectoryWatch(folder, std::move(listener), inotifyFd, wakeFd));
  if (!watch->WatchTree("", false, nullptr)) return nullptr;  // the destructor closes both descriptors
  watch->thread_ = std::thread([raw = watch.get()] { raw->Run(); });
  return watch;
}

DirectoryWatch::DirectoryWatch(std::string folder, Listener listener, int inotifyFd, int wakeFd)
    : folder_(std::move(folder)), listener_(std::move(listener)), inotifyFd_(inotifyFd), wakeFd_(wakeFd) {}

DirectoryWatch::~DirectoryWatch() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  close(wakeFd_);
  close(inotifyFd_);
}

void DirectoryWatch::Run() {
  vemra::platform::SetCurrentThreadName("dir watch");
  std::vector<DirectoryChangeEvent> batch;
  for (;;) {
    bool timedOut = false;
    if (!WaitReadable(-1, timedOut) || !ReadEvents(batch)) return;
    // A rename's second half may still be on its way.
    while (hasPendingMove_) {
      if (!WaitReadable(kMovePartnerWaitMs, timedOut)) {
        if (!timedOut) return;
        FlushPendingMove(batch);
      } else if (!ReadEvents(batch)) {
        return;
      }
    }
    if (!batch.empty()) listener_(std::exchange(batch, {}));
  }
}

bool DirectoryWatch::WaitReadable(int timeoutMs, bool& timedOut) {
  pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, 2, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) return false;
    timedOut = ready == 0;
    return ready > 0 && (fds[0].revents & POLLIN);
  }
}

// inotify records: struct inotify_event {wd, mask, cookie, len} followed by `len` bytes of name
// (zero-padded); records lie back to back in what one read returns, and a read never splits one.
bool DirectoryWatch::ReadEvents(std::vector<DirectoryChangeEvent>& batch) {
  alignas(inotify_event) char buffer[kReadBufferSize];
  for (;;) {
    const ssize_t length = read(inotifyFd_, buffer, sizeof buffer);
    if (length < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN;
    }
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      Translate(*event, batch);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (static_cast<std::size_t>(length) < sizeof buffer / 2) return true;
  }
}

void DirectoryWatch::Translate(const inotify_event& event, std::vector<DirectoryChangeEvent>& batch) {
  if (event.mask & IN_IGNORED) {
    watched_.erase(event.wd);
    return;
  }
  const auto folder = watched_.find(event.wd);
  if (folder == watched_.end() || event.len == 0) return;  // overflow, or an event of a folder itself
  const std::string name = Join(folder->second, std::string_view(event.name, strnlen(event.name, event.len)));
  const bool isFolder = (event.mask & IN_ISDIR) != 0;

  if (hasPendingMove_ && !((event.mask & IN_MOVED_TO) && event.cookie == pendingMove_.cookie))
    FlushPendingMove(batch);

  if (event.mask & IN_CREATE) {
    batch.push_back({DirectoryChange::kAdded, name});
    if (isFolder) WatchTree(name, true, &batch);
  } else if (event.mask & IN_DELETE) {
    batch.push_back({DirectoryChange::kRemoved, name});
  } else if (event.mask & IN_MODIFY) {
    const DirectoryChangeEvent modified{DirectoryChange::kModified, name};
    if (batch.empty() || batch.back() != modified) batch.push_back(modified);
  } else if (event.mask & IN_MOVED_FROM) {
    pendingMove_ = {event.cookie, name, isFolder};
    hasPendingMove_ = true;
  } else if (event.mask & IN_MOVED_TO) {
    if (hasPendingMove_) {
      batch.push_back({DirectoryChange::kRenamedFrom, pendingMove_.name});
      batch.push_back({DirectoryChange::kRenamedTo, name});
      if (isFolder) RenameTree(pendingMove_.name, name);
      hasPendingMove_ = false;
    } else {
      batch.push_back({DirectoryChange::kAdded, name});
      if (isFolder) WatchTree(name, false, nullptr);
    }
  }
}

void DirectoryWatch::FlushPendingMove(std::vector<DirectoryChangeEvent>& batch) {
  if (!hasPendingMove_) return;
  batch.push_back({DirectoryChange::kRemoved, pendingMove_.name});
  if (pendingMove_.isFolder) ForgetTree(pendingMove_.name);
  hasPendingMove_ = false;
}

bool DirectoryWatch::WatchTree(const std::string& relative, bool reportContents,
                               std::vector<DirectoryChangeEvent>* batch) {
  const std::string path = relative.empty() ? folder_ : folder_ + '/' + relative;
  // The watched folder itself may be a link; nothing below it is followed.
  const std::uint32_t mask = relative.empty() ? kWatchedEvents : kWatchedEvents | IN_DONT_FOLLOW;
  const int wd = inotify_add_watch(inotifyFd_, path.c_str(), mask);
  if (wd < 0) return false;
  watched_[wd] = relative;

  std::error_code error;
  for (std::filesystem::directory_iterator entries(path, error), end; !error && entries != end;
       entries.increment(error)) {
    const std::string child = Join(relative, entries->path().filename().string());
    if (reportContents && batch) batch->push_back({DirectoryChange::kAdded, child});
    std::error_code statusError;
    if (entries->symlink_status(statusError).type() == std::filesystem::file_type::directory)
      WatchTree(child, reportContents, batch);
  }
  return true;
}

void DirectoryWatch::ForgetTree(const std::string& relative) {
  for (auto it = watched_.begin(); it != watched_.end();) {
    if (IsSameOrBelow(it->second, relative)) {
      inotify_rm_watch(inotifyFd_, it->first);
      it = watched_.erase(it);
    } else {
      ++it;
    }
  }
}

void DirectoryWatch::RenameTree(const std::string& from, const std::string& to) {
  for (auto& [wd, folder] : watched_)
    if (IsSameOrBelow(folder, from)) folder = to + folder.substr(from.size());
}

}  // namespace Torvan

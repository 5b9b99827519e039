#pragma once
// Torvan::DirectoryWatch: changes under a folder tree, reported from a thread of its own (inotify).
//
// Reported changes, each with the name of the entry relative to the watched folder (sub-folders joined
// with `/`, the file system's own UTF-8 spelling):
//   kAdded        a file or folder was created or moved in from outside the tree; a new folder's
//                 existing contents are reported too, since they may have been made before it was watched
//   kRemoved      a file or folder was deleted or moved out of the tree
//   kModified     a file's contents were written (consecutive writes to one file in one batch: once)
//   kRenamedFrom  a rename inside the tree, old name; always followed directly by its kRenamedTo
//   kRenamedTo    ... and new name
// inotify reports a rename as a MOVED_FROM / MOVED_TO pair sharing a cookie. A MOVED_FROM whose partner
// does not follow shortly is a move out of the tree.
//
// Sub-folders are watched one by one (inotify watches a single folder): all existing ones before Start
// returns, new ones as they appear. Symbolic links to folders are not followed below the watched folder.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct inotify_event;

namespace Torvan {

enum class DirectoryChange { kAdded, kRemoved, kModified, kRenamedFrom, kRenamedTo };

struct DirectoryChangeEvent {
  DirectoryChange change;
  std::string name;
  bool operator==(const DirectoryChangeEvent&) const = default;
};

class DirectoryWatch {
 public:
  // Called on the watch thread with the changes of one read, in the order they happened.
  using Listener = std::function<void(std::vector<DirectoryChangeEvent> batch)>;

  // Watches `folder` (a Linux path) and its sub-folders; null when it is not a folder that can be watched.
  static std::unique_ptr<DirectoryWatch> Start(const std::string& folder, Listener listener);

  // Wakes the thread and waits for it: no listener call happens after this returns.
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

 private:
  struct PendingMove {
    std::uint32_t cookie = 0;
    std::string name;
    bool isFolder = false;
  };

  DirectoryWatch(std::string folder, Listener listener, int inotifyFd, int wakeFd);

  void Run();
  // Waits until the inotify queue is readable; false when woken to stop, or when `timeoutMs` (-1: none)
  // passed first (then `timedOut` is set).
  bool WaitReadable(int timeoutMs, bool& timedOut);
  // Reads what is queued and translates it into `batch`; false on a read error.
  bool ReadEvents(std::vector<DirectoryChangeEvent>& batch);
  void Translate(const ::inotify_event& event, std::vector<DirectoryChangeEvent>& batch);
  void FlushPendingMove(std::vector<DirectoryChangeEvent>& batch);

  // Watches folder `relative` ("" for the root) and every folder below it; reports their entries as
  // added when `reportContents`.
  bool WatchTree(const std::string& relative, bool reportContents, std::vector<DirectoryChangeEvent>* batch);
  void ForgetTree(const std::string& relative);
  void RenameTree(const std::string& from, const std::string& to);

  std::string folder_;
  Listener listener_;
  int inotifyFd_;
  int wakeFd_;                                    // eventfd: written once to stop the thread
  std::unordered_map<int, std::string> watched_;  // watch descriptor -> folder relative to folder_
  PendingMove pendingMove_;                       // cookie 0: none
  bool hasPendingMove_ = false;
  std::thread thread_;
};

}  // namespace Torvan

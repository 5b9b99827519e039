#pragma once
// Torvan::DirectoryWatchDog, the native side of the script class DirectoryWatchDog: watches a folder of
// the game and calls a script function for each change, on the game thread.
//
// Delivery: the watch thread (host/directory_watch.h) posts each change, its name in engine form
// (relative to the watched folder, sub-folders joined with `\`, CP932), as a one-shot slot of
// UpdateSignal, so a batch runs in order at the next firing. The slot holds only a weak reference to
// the object: a change for an object destroyed meanwhile, or arriving after the script callbacks were
// shut down, calls nothing. Names CP932 cannot spell are not reported.
//
// The slot calls the script function in the change's property when it holds a script closure (anything
// else: nothing happens), with the name as its one argument and, as `this`, the table the class was
// registered into (the `torvan` table). A closure that does not take exactly one parameter, or a script
// error inside it, is reported as a script error and goes no further: the other changes still come.
#include <memory>

#include <sqrat.h>

#include "host/watch/directory_watch.h"

namespace Torvan {

class DirectoryWatchDog : public std::enable_shared_from_this<DirectoryWatchDog> {
 public:
  DirectoryWatchDog() = default;
  // Stops the watch (waiting for its thread) and lets go of the five properties through
  // ReleaseSqratObjectHook, so an object outliving its machine touches nothing.
  ~DirectoryWatchDog();
  DirectoryWatchDog(const DirectoryWatchDog&) = delete;
  DirectoryWatchDog& operator=(const DirectoryWatchDog&) = delete;

  // Script method Init(path): stops any earlier watch, then watches the folder `path` (an engine name
  // relative to the game folder) and its sub-folders. A folder that cannot be watched leaves the object
  // idle without a message. A path outside the game folder (absolute, or with a `..` component) is
  // refused with a std::runtime_error (the script error of the call) and changes nothing.
  void Init(const char* path);

  // Runs the script function for one change (the game thread's side of delivery).
  void Deliver(DirectoryChange change, const std::string& name);

  // Script properties: the functions called per change (null when unset), plain values the script
  // reads back as it stored them. "Modifed" is the script's spelling. A value assigned from a script
  // thread is kept on the machine the class was registered in, which outlives the thread.
  template <Sqrat::Object DirectoryWatchDog::*kField>
  const Sqrat::Object& GetCallback() const {
    return this->*kField;
  }
  template <Sqrat::Object DirectoryWatchDog::*kField>
  void SetCallback(const Sqrat::Object& value) {
    this->*kField = OnHomeMachine(value);
  }
  Sqrat::Object Added;
  Sqrat::Object Removed;
  Sqrat::Object OldName;
  Sqrat::Object NewName;
  Sqrat::Object Modifed;

 private:
  static Sqrat::Object OnHomeMachine(const Sqrat::Object& value);
  const Sqrat::Object& CallbackFor(DirectoryChange change) const;

  std::unique_ptr<DirectoryWatch> watch_;
};

// Binds the class as "DirectoryWatchDog" into `target`, which also becomes the `this` of its calls in
// that machine.
void RegisterDirectoryWatchDog(Sqrat::Table target);

}  // namespace Torvan

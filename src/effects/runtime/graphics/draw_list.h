#pragma once

// The default draw-registration hook's list: up to 2048 registrations a frame, each a member function
// to call on an effects object, keyed by its order and then its arrival. Registrations may come from
// several threads at once (debug drawing from scheduler jobs): add and the start of drain take the
// list's lock; the registered functions are called outside it.

#include "effects/runtime/core/object.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Ov {

using DrawFunction = void (Object::*)();
// drawPass, order, cameraMask, function, object.
using DrawHook = std::function<void(std::uint8_t, std::uint16_t, std::uint32_t, DrawFunction, Object*)>;

class cDrawList : public Object {
 public:
  static constexpr std::uint32_t kCapacity = 2048;

  struct Entry {
    std::uint32_t key = 0;  // order * 2048 + arrival
    std::uint32_t cameraMask = 0;
    DrawFunction function = nullptr;
    Object* object = nullptr;
  };

  // Registration 2049 and later are dropped with the warning "cDrawList::add: Overflow".
  void add(std::uint8_t drawPass, std::uint16_t order, std::uint32_t cameraMask, DrawFunction function,
           Object* object);
  // Calls the stored registrations by key (order, then arrival) and empties the list.
  void drain();

  std::uint16_t count = 0;
  std::array<Entry, kCapacity> entries{};

 private:
  std::mutex mutex_;
};

}  // namespace Ov

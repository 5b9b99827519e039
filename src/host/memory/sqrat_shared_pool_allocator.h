#pragma once
// Sqrat::SharedPoolAllocator<T>: the allocator policy of engine objects that scripts and engine holders
// own together. The object is made with std::allocate_shared over Brel::TPoolAllocator (its storage
// zero-filled, then constructed); each instance holds one strong reference, so the object lives while
// either a script or an engine holder keeps it.
//
// Instance layout: the user pointer is a pooled holder whose first member is the T's address and whose
// second is the owning std::shared_ptr<void>; the release hook destroys the holder, dropping its
// reference. The address comes first so that the machine reaches bound fields itself
// (kHoldsThroughPointer). An instance pushed for an object by plain pointer gets a holder without
// ownership.
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "host/memory/pool_allocator.h"
#include "sqrat/allocator.h"

namespace Sqrat {
namespace detail {

// Brel::TPoolAllocator handing out zero-filled storage.
template <class U>
struct ZeroFilledPoolAllocator : Brel::TPoolAllocator<U> {
  using value_type = U;
  template <class V>
  struct rebind {
    using other = ZeroFilledPoolAllocator<V>;
  };
  ZeroFilledPoolAllocator() noexcept = default;
  template <class V>
  ZeroFilledPoolAllocator(const ZeroFilledPoolAllocator<V>&) noexcept {}

  U* allocate(std::size_t n) {
    U* block = Brel::TPoolAllocator<U>::allocate(n);
    std::memset(static_cast<void*>(block), 0, n * sizeof(U));
    return block;
  }
};

}  // namespace detail

template <class T>
struct SharedPoolAllocator {
  static constexpr bool kHasConstructor = std::is_default_constructible_v<T>;
  static constexpr bool kHoldsThroughPointer = true;

  // An object made the way script constructors make theirs, for native holders that push it later.
  template <class... A>
  static std::shared_ptr<T> MakeShared(A&&... args) {
    return std::allocate_shared<T>(detail::ZeroFilledPoolAllocator<T>(), std::forward<A>(args)...);
  }

  static T* NativeOf(SQUserPointer up) noexcept {
    return up ? static_cast<T*>(static_cast<Holder*>(up)->object) : nullptr;
  }
  // Empty for an instance that only refers to its object.
  static std::shared_ptr<void> OwnerOf(SQUserPointer up) noexcept {
    const Holder* holder = static_cast<const Holder*>(up);
    if (!holder || holder->owner.use_count() == 0) return {};
    return holder->owner;
  }

  static SQInteger New(HSQUIRRELVM vm) {
    return detail::Construct(
        vm, [vm] { Hold(vm, 1, std::allocate_shared<T>(detail::ZeroFilledPoolAllocator<T>())); });
  }
  static bool Copy(HSQUIRRELVM vm, SQInteger idx, const T& value) {
    if constexpr (std::is_copy_constructible_v<T>) {
      Hold(vm, idx, std::allocate_shared<T>(detail::ZeroFilledPoolAllocator<T>(), value));
      return true;
    } else {
      return false;
    }
  }
  static bool Reference(HSQUIRRELVM vm, SQInteger idx, T* native) {
    Hold(vm, idx, std::shared_ptr<void>(std::shared_ptr<void>(), native));
    return true;
  }
  static bool Share(HSQUIRRELVM vm, SQInteger idx, const std::shared_ptr<void>& object) {
    Hold(vm, idx, object);
    return true;
  }
  // The release hook of the instances: destroys the holder. A class that sets a hook of its own on
  // them ends with this one.
  static SQInteger Release(SQUserPointer up, SQInteger) {
    auto* holder = static_cast<Holder*>(up);
    holder->~Holder();
    Brel::TPoolAllocator<Holder>().deallocate(holder, 1);
    return 1;
  }

 private:
  struct Holder {
    void* object;  // first: the machine reads it (kHoldsThroughPointer)
    std::shared_ptr<void> owner;
  };
  static_assert(offsetof(Holder, object) == 0);

  static void Hold(HSQUIRRELVM vm, SQInteger idx, std::shared_ptr<void> object) {
    void* address = object.get();
    Holder* holder = new (Brel::TPoolAllocator<Holder>().allocate(1)) Holder{address, std::move(object)};
    sq_setinstanceup(vm, idx, holder);
    sq_setreleasehook(vm, idx, &Release);
  }
};

}  // namespace Sqrat

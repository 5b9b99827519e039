#pragma once

// A start and an end of one kind of value (widths and colours of ELECT and SPARK).

#include "effects/runtime/core/object.h"

namespace Ov {

template <class T>
class cRangeValue : public Object {
 public:
  cRangeValue() = default;
  cRangeValue(const T& start, const T& end) : first(start), second(end) {}
  cRangeValue(const cRangeValue& other) : first(other.first), second(other.second) {}
  cRangeValue& operator=(const cRangeValue& other) {
    first = other.first;
    second = other.second;
    return *this;
  }

  T first{};
  T second{};
};

}  // namespace Ov

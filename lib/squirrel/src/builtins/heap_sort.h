// In-place heapsort with a comparer that may fail. Not stable. Every loop is bounded by the number of
// items alone, so an inconsistent comparer (one that contradicts itself) gives some order but can never
// make the sort run forever.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace sqbuiltin {

// compare(a, b) returns <0, 0 or >0 as a is less than, equal to or greater than b, or nothing when it
// failed; the sort then stops at once and returns false, leaving the items in some permutation.
template <class T, class Compare>
bool heap_sort(std::vector<T>& items, Compare compare) {
  auto sift_down = [&](std::size_t root, std::size_t end) -> bool {
    for (;;) {
      std::size_t child = 2 * root + 1;
      if (child >= end) return true;
      if (child + 1 < end) {
        const std::optional<int> order = compare(items[child], items[child + 1]);
        if (!order) return false;
        if (*order < 0) ++child;
      }
      const std::optional<int> order = compare(items[root], items[child]);
      if (!order) return false;
      if (*order >= 0) return true;
      std::swap(items[root], items[child]);
      root = child;
    }
  };
  const std::size_t count = items.size();
  for (std::size_t root = count / 2; root-- > 0;) {
    if (!sift_down(root, count)) return false;
  }
  for (std::size_t end = count; end > 1; --end) {
    std::swap(items[0], items[end - 1]);
    if (!sift_down(0, end - 1)) return false;
  }
  return true;
}

}  // namespace sqbuiltin

// In-place merge sort for compare functions that may fail or contradict themselves. Stable (equal
// items keep their order), about n log2 n comparisons, and every loop is bounded by the number of
// items alone, so an inconsistent compare function gives some order but never runs forever or
// reads out of range. A compare function that throws leaves the items in some state where none is
// lost only if the caller keeps its own copy: the sort moves items through a buffer.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace sqbuiltin {

namespace merge_sort_detail {

// Below this many items, insertion sort: fewer moves and about as few comparisons.
inline constexpr std::size_t kInsertionRun = 8;

template <class T, class Order>
void insertion_sort(T* items, std::size_t count, Order& order) {
  for (std::size_t i = 1; i < count; ++i) {
    if (order(items[i - 1], items[i]) <= 0) continue;
    T moving = std::move(items[i]);
    std::size_t j = i;
    do {
      items[j] = std::move(items[j - 1]);
      --j;
    } while (j > 0 && order(items[j - 1], moving) > 0);
    items[j] = std::move(moving);
  }
}

template <class T, class Order>
void sort_range(T* items, T* buffer, std::size_t count, Order& order) {
  if (count <= kInsertionRun) {
    insertion_sort(items, count, order);
    return;
  }
  const std::size_t half = count / 2;
  sort_range(items, buffer, half, order);
  sort_range(items + half, buffer, count - half, order);
  // Runs already in order (sorted or nearly sorted input) need no merge.
  if (order(items[half - 1], items[half]) <= 0) return;
  for (std::size_t k = 0; k < half; ++k) buffer[k] = std::move(items[k]);
  std::size_t left = 0, right = half, out = 0;
  while (left < half && right < count) {
    if (order(buffer[left], items[right]) <= 0)
      items[out++] = std::move(buffer[left++]);
    else
      items[out++] = std::move(items[right++]);
  }
  while (left < half) items[out++] = std::move(buffer[left++]);
}

}  // namespace merge_sort_detail

// order(a, b) returns <0, 0 or >0 as a is less than, equal to or greater than b; it may throw.
template <class T, class Order>
void merge_sort(std::vector<T>& items, Order order) {
  if (items.size() < 2) return;
  std::vector<T> buffer(items.size() / 2 + 1);
  merge_sort_detail::sort_range(items.data(), buffer.data(), items.size(), order);
}

}  // namespace sqbuiltin

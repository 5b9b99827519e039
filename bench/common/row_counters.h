#pragma once
// Every row of a benchmark program names the same counters, as the CSV output needs: it writes its
// header from the first row and stops the program at a row with a counter the header lacks. A row leaves
// what it does not measure at NaN.

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <limits>
#include <utility>

inline void SetRowCounters(benchmark::State& state, std::initializer_list<const char*> every,
                           std::initializer_list<std::pair<const char*, benchmark::Counter>> measured) {
  for (const char* name : every) state.counters[name] = std::numeric_limits<double>::quiet_NaN();
  for (const auto& [name, counter] : measured) state.counters[name] = counter;
}

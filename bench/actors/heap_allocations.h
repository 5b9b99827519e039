#pragma once

// How many times operator new has run in this program so far: the program replaces it once
// (collision_bench.cpp) and every benchmark of it reads the same count.

#include <cstddef>

std::size_t HeapAllocations();

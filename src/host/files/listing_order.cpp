#include "host/files/listing_order.h"

#include <cstddef>

namespace Brel {

namespace {

int CompareFoldingCase(std::string_view x, std::string_view y) {
  const auto upper = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte;
  };
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
    if (upper(x[i]) != upper(y[i])) return upper(x[i]) < upper(y[i]) ? -1 : 1;
  return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

}  // namespace

bool ListedBefore(std::string_view nativeA, std::string_view nativeB) {
  const int order = CompareFoldingCase(nativeA, nativeB);
  return order != 0 ? order < 0 : nativeA < nativeB;
}

}  // namespace Brel

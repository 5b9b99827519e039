#pragma once

// The big-integer type for code that computes with key values: the index decipherer's set-up and the
// packer's key tools. Everything else holds key values as KeyNumber bytes (host/package/package_key.h),
// since this header costs every file that includes it a second or more to compile.

#include <cstddef>
#include <cstdint>

#include <boost/multiprecision/cpp_int.hpp>

#include "host/package/package_key.h"

namespace Brel {

using BigInteger = boost::multiprecision::cpp_int;

// Big-endian bytes <-> integers, the byte order of index blocks and of the key values.
BigInteger BigIntegerFromBytes(const std::uint8_t* bytes, std::size_t count);
// Writes `value` as exactly `count` big-endian bytes; false when it does not fit.
bool BigIntegerToBytes(const BigInteger& value, std::uint8_t* bytes, std::size_t count);

BigInteger BigIntegerOf(const KeyNumber& value);
// `value` must not be negative.
KeyNumber KeyNumberOf(const BigInteger& value);

}  // namespace Brel

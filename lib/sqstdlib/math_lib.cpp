#include <cmath>
#include <cstdlib>

#include "format_core.h"
#include "library_support.h"
#include "sqstdmath.h"

namespace sqstd {
namespace {

// One-argument functions return the C result (computed in double) as a float.
template <double (*F)(double)>
SQInteger unary(HSQUIRRELVM v) {
  sq_pushfloat(v, static_cast<SQFloat>(F(static_cast<double>(float_arg(v, 2)))));
  return 1;
}

template <double (*F)(double, double)>
SQInteger binary(HSQUIRRELVM v) {
  sq_pushfloat(
      v, static_cast<SQFloat>(F(static_cast<double>(float_arg(v, 2)), static_cast<double>(float_arg(v, 3)))));
  return 1;
}

double c_sqrt(double x) { return std::sqrt(x); }
double c_sin(double x) { return std::sin(x); }
double c_cos(double x) { return std::cos(x); }
double c_tan(double x) { return std::tan(x); }
double c_asin(double x) { return std::asin(x); }
double c_acos(double x) { return std::acos(x); }
double c_atan(double x) { return std::atan(x); }
double c_exp(double x) { return std::exp(x); }
double c_log(double x) { return std::log(x); }
double c_log10(double x) { return std::log10(x); }
double c_fabs(double x) { return std::fabs(x); }
double c_floor(double x) { return std::floor(x); }
double c_ceil(double x) { return std::ceil(x); }
double c_atan2(double y, double x) { return std::atan2(y, x); }
double c_pow(double x, double y) { return std::pow(x, y); }

// The number a typemask "n" admitted, as the runtime converts it.
SQFloat number_float(const HSQOBJECT& o) {
  return o._type == OT_INTEGER ? static_cast<SQFloat>(o._unVal.nInteger) : o._unVal.fFloat;
}

template <double (*F)(double)>
SQBool fast_unary(HSQUIRRELVM, const HSQOBJECT* args, SQInteger, HSQOBJECT* result) {
  result->_type = OT_FLOAT;
  result->_unVal.fFloat = static_cast<SQFloat>(F(static_cast<double>(number_float(args[1]))));
  return SQTrue;
}

template <double (*F)(double, double)>
SQBool fast_binary(HSQUIRRELVM, const HSQOBJECT* args, SQInteger, HSQOBJECT* result) {
  result->_type = OT_FLOAT;
  result->_unVal.fFloat = static_cast<SQFloat>(
      F(static_cast<double>(number_float(args[1])), static_cast<double>(number_float(args[2]))));
  return SQTrue;
}

// abs always answers an integer: floats are truncated first, and INT_MIN stays INT_MIN (wrap-around).
SQInteger abs_of(SQInteger n) {
  auto x = static_cast<unsigned int>(n);
  return static_cast<SQInteger>(static_cast<int>(x) < 0 ? 0u - x : x);
}

SQInteger math_abs(HSQUIRRELVM v) {
  sq_pushinteger(v, abs_of(integer_arg(v, 2)));
  return 1;
}

SQBool fast_abs(HSQUIRRELVM, const HSQOBJECT* args, SQInteger, HSQOBJECT* result) {
  // Floats take the ordinary path, whose conversion rules (NaN, overflow) live in integer_arg.
  if (args[1]._type != OT_INTEGER) return SQFalse;
  result->_type = OT_INTEGER;
  result->_unVal.nInteger = abs_of(args[1]._unVal.nInteger);
  return SQTrue;
}

SQInteger math_rand(HSQUIRRELVM v) {
  sq_pushinteger(v, std::rand());
  return 1;
}

SQInteger math_srand(HSQUIRRELVM v) {
  std::srand(static_cast<unsigned int>(integer_arg(v, 2)));
  return 0;
}

const SQRegFunction kMathGlobals[] = {
    {"sqrt", unary<c_sqrt>, 2, ".n"},   {"sin", unary<c_sin>, 2, ".n"},
    {"cos", unary<c_cos>, 2, ".n"},     {"asin", unary<c_asin>, 2, ".n"},
    {"acos", unary<c_acos>, 2, ".n"},   {"log", unary<c_log>, 2, ".n"},
    {"log10", unary<c_log10>, 2, ".n"}, {"tan", unary<c_tan>, 2, ".n"},
    {"atan", unary<c_atan>, 2, ".n"},   {"atan2", binary<c_atan2>, 3, ".nn"},
    {"pow", binary<c_pow>, 3, ".nn"},   {"floor", unary<c_floor>, 2, ".n"},
    {"ceil", unary<c_ceil>, 2, ".n"},   {"exp", unary<c_exp>, 2, ".n"},
    {"srand", math_srand, 2, ".n"},     {"rand", math_rand, 1, nullptr},
    {"fabs", unary<c_fabs>, 2, ".n"},   {"abs", math_abs, 2, ".n"},
    {nullptr, nullptr, 0, nullptr},
};

const FastForm kMathFastForms[] = {
    {unary<c_sqrt>, fast_unary<c_sqrt>},
    {unary<c_sin>, fast_unary<c_sin>},
    {unary<c_cos>, fast_unary<c_cos>},
    {unary<c_asin>, fast_unary<c_asin>},
    {unary<c_acos>, fast_unary<c_acos>},
    {unary<c_log>, fast_unary<c_log>},
    {unary<c_log10>, fast_unary<c_log10>},
    {unary<c_tan>, fast_unary<c_tan>},
    {unary<c_atan>, fast_unary<c_atan>},
    {binary<c_atan2>, fast_binary<c_atan2>},
    {binary<c_pow>, fast_binary<c_pow>},
    {unary<c_floor>, fast_unary<c_floor>},
    {unary<c_ceil>, fast_unary<c_ceil>},
    {unary<c_exp>, fast_unary<c_exp>},
    {unary<c_fabs>, fast_unary<c_fabs>},
    {math_abs, fast_abs},
    {nullptr, nullptr},
};

}  // namespace
}  // namespace sqstd

using namespace sqstd;

SQRESULT sqstd_register_mathlib(HSQUIRRELVM v) {
  register_functions(v, kMathGlobals, kMathFastForms);
  sq_pushinteger(v, RAND_MAX);
  set_slot(v, "RAND_MAX");
  sq_pushfloat(v, static_cast<SQFloat>(3.14159265358979323846));
  set_slot(v, "PI");
  return SQ_OK;
}

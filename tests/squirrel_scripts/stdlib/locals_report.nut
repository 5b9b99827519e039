// The uncaught-error report prints float locals with 14 significant digits, so a value is shown as
// the 32-bit float it is, and large values keep their digits.
function fail(tenth, third, big, whole, tiny, negative) {
  local count = 3;
  throw "stop";
}
print("before\n");
fail(0.1, 1.0 / 3, 1234567.0, 2.0, 1e-10, -2.5);

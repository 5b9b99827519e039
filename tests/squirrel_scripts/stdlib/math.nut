// The math library: integer abs, float functions, rand/srand and the constants.
dofile("_support.nut");

t("abs", @() [abs(-5), abs(-2.7), abs(-2147483648), abs(3)]);
t("fabs", @() [fabs(-3), fabs(2.5)]);
t("sqrt", @() [sqrt(16), sqrt(2.25)]);
t("trigonometry", @() [sin(0), cos(0), tan(0), asin(0), acos(1), atan(0)]);
t("atan2 divides the first by the second", @() [atan2(1, 1) * 4, atan2(0, -1), atan2(1, 0) * 2]);
t("exp log pow", @() [exp(0), log(1), log10(1000), pow(2, 10)]);
t("floor and ceil give floats", @() [floor(2.7), ceil(2.1), floor(-2.5), ceil(3)]);
t("domain errors are not trapped", @() [sqrt(-1), log(-1), log(0), exp(100)]);
t("result types", @() [typeof floor(1), typeof abs(1.5), typeof rand(), typeof sqrt(4)]);
t("srand repeats", function() { srand(7); local a = rand(); srand(7); return [a == rand(), a >= 0 && a <= RAND_MAX]; });
t("glibc sequence", function() { srand(1); return rand(); });
t("constants", @() [RAND_MAX, PI, typeof PI]);
t("string argument", @() sqrt("4"));
t("missing argument", @() pow(2));

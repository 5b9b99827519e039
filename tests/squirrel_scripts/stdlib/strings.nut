// strip, lstrip, rstrip and split; escape is a 3.1 addition and must be absent.
dofile("_support.nut");

t("strip", @() [strip("  a b \t\n"), lstrip("  a "), rstrip("  a ")]);
t("strip nothing", @() [strip(""), strip(" \t "), strip("x")]);
t("split", @() split("a,b;;c", ",;"));
t("split ends", @() [split("a,b,", ","), split(",", ","), split("a,b,,", ","), split("", ",")]);
t("split leading separator", @() split(",a", ","));
t("split without separators", @() split("abc", ""));
t("no escape in 3.0", @() "escape" in getroottable());

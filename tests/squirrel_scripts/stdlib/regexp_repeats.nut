// A group inside a repetition reports what its first iteration captured; the whole match still spans
// every iteration.
dofile("_support.nut");
t("(a|bc)+ on abcbc", @() regexp("(a|bc)+").capture("abcbc"));
t("(a)+ on aaa", @() regexp("(a)+").capture("aaa"));
t("(a)* on xaa from 1", @() regexp("(a)*").capture("xaa", 1));
t("(a){2} on aaa", @() regexp("(a){2}").capture("aaa"));
t("((a)b)+ on ababab", @() regexp("((a)b)+").capture("ababab"));
t("(?:(a)|b)+ on ba", @() regexp("(?:(a)|b)+").capture("ba"));
t("(\\d)+x on 12x", @() regexp(@"(\d)+x").capture("12x"));
// Near cases: a group outside any repetition, and an unmatched one.
t("(ab)(c) on abc", @() regexp("(ab)(c)").capture("abc"));
t("(a)(b)?c on ac", @() regexp("(a)(b)?c").capture("ac"));

// The regexp class: match, search, capture, subexpcount, the pattern syntax and compile errors.
dofile("_support.nut");

t("match is whole", @() [regexp("ab").match("abc"), regexp("ab").match("ab")]);
t("search", @() regexp("b+").search("abbbc"));
t("search none", @() regexp("x").search("abc"));
t("search from start", @() regexp("a").search("abab", 1));
t("search past the end", @() regexp("a").search("ab", 5));
t("first alternative wins", @() regexp("a|ab").search("ab"));
t("followed quantifier stops early", @() regexp("a.*b").search("aXbYb"));
t("last quantifier takes all", @() regexp("a.*").search("aXbYb"));
t("greedy before an optional element", @() regexp(@"[a-z]+\d*").search("abc123x"));
t("counted", @() [regexp("a{2,3}").search("aaaa"), regexp("a{2}").search("aaaa"), regexp("xa{2}").search("xa")]);
t("ranges", @() [regexp("[a-c]+").search("xxabcax"), regexp("[^a-c]+").search("abxyc")]);
t("classes", @() regexp(@"\d+\s\w+").search("n: 42 abc_1!"));
t("lower and upper", @() [regexp(@"\l+").search("ABcdE"), regexp(@"\u+").search("abCDe")]);
t("more classes", @() [regexp(@"\x+").search("zzBEEFzz"), regexp(@"\p+").search("ab!?c"), regexp(@"\a+").search("12abC3")]);
t("anchors", @() [regexp("^a").search("ba"), regexp("a$").search("aba")]);
t("dot takes newline", @() regexp("a.c").match("a\nc"));
t("escaped metacharacters", @() regexp(@"a\.b\*").match("a.b*"));
t("capture", @() regexp("(a)(b)?c").capture("ac"));
t("capture none", @() regexp("(x)").capture("abc"));
t("capture from start", @() regexp(@"(\d+)").capture("a1b22", 2));
t("non-capturing group", @() regexp("(?:ab)+(c)").capture("ababc"));
t("subexpcount", @() [regexp("(a)(b(c))").subexpcount(), regexp("a").subexpcount()]);
t("typeof", @() typeof regexp("a"));
t("captured text", function() {
    local s = "key = value";
    local m = regexp(@"(\w+)\s*=\s*(\w+)").capture(s);
    return [s.slice(m[1].begin, m[1].end), s.slice(m[2].begin, m[2].end)];
});
t("empty pattern", @() regexp("").search("abc"));
t("leading star is literal", @() regexp("*a").search("x*a"));
t("unclosed paren", @() regexp("(a"));
t("unclosed class", @() regexp("[a"));
t("unclosed repeat", @() regexp("a{2"));
t("pattern not a string", @() regexp(1));

// `^` anchors where search, capture and match start, which is how tokenisers written in script walk
// through a text: each token pattern is tried at the current offset.
dofile("_support.nut");
t("capture from 2", @() regexp("^[a-z]+").capture("12abc", 2));
t("capture from 1", @() regexp("^[a-z]+").capture("12abc", 1));
t("search from 3", @() regexp("^\\d").search("ab 12", 3));
t("search from 0", @() regexp("^\\d").search("ab 12"));
t("alternative", @() regexp("x|^b").search("abab", 1));
t("at the end", @() regexp("^$").search("ab", 2));
t("match is whole", @() [regexp("^ab$").match("ab"), regexp("^b").match("ab")]);

local patterns = [
  ["number", regexp("^-?\\d+(\\.\\d+)?")],
  ["string", regexp("^\"[^\"]*\"")],
  ["word", regexp("^[a-z]+")],
  ["punct", regexp("^[{}\\[\\]:,]")],
  ["space", regexp("^\\s+")],
];
function tokens(text) {
  local out = [], at = 0;
  while (at < text.len()) {
    local found = false;
    foreach (p in patterns) {
      local m = p[1].search(text, at);
      if (m == null) continue;
      if (p[0] != "space") out.append(p[0] + " " + text.slice(m.begin, m.end));
      at = m.end;
      found = true;
      break;
    }
    if (!found) {
      out.append("bad at " + at);
      break;
    }
  }
  return out;
}
t("json", @() tokens("{\"a\": [1, -2.5, true], \"b\": null}"));
t("bad input", @() tokens("[1 @]"));

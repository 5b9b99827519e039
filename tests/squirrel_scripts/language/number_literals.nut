// A 0 followed by 8 or 9 starts a decimal literal (wrapping as decimals do); a 0 followed by an octal
// digit and more digits is octal, and an 8 or 9 among them is an error.
dofile("../_cases.nut");
local sources = ["089", "0912", "08", "09", "0", "00", "07", "017", "0777", "0999999999999", "089.5", "0129",
                 "0078", "0189", "019", "0x1F"];
run(sources.map(@(src) [src, function() {
  local v = compilestring("return " + src)();
  return v + " (" + typeof v + ")";
}]));

// The system library: environment, clocks, dates, files and the shell.
dofile("_support.nut");

t("getenv unset", @() getenv("VEMRA_SURELY_UNSET_VARIABLE"));
t("getenv set", @() typeof getenv("PATH"));
t("time", @() typeof time() == "integer" && time() > 1600000000);
t("clock", @() typeof clock());
t("epoch in UTC", @() date(0, 'u'));
t("a year and an hour later", @() date(86400 * 365 + 3661, 'u'));
t("now, local", function() { local d = date(); return [typeof d.year, d.month >= 0 && d.month <= 11, d.day >= 1]; });
t("system status", @() [system("exit 3"), system("true")]);
t("remove missing", @() remove("/nonexistent-vemra-dir/x"));
t("rename missing", @() rename("/nonexistent-vemra-dir/x", "/nonexistent-vemra-dir/y"));
t("rename then remove", function() {
    local a = scratch_name("rename");
    file(a, "wb").close();
    rename(a, a + "2");
    local seen = [remove(a + "2")];
    try { remove(a + "2"); } catch (e) { seen.append(e); }
    return seen;
});

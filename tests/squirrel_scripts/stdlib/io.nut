// file objects, the standard streams, loadfile and dofile on source files.
dofile("_support.nut");

local data = scratch_name("data");
local source = scratch_name("source");
local broken = scratch_name("broken");

t("write", function() {
    local f = file(data, "wb");
    f.writen(0x01020304, 'i');
    f.writen(1.5, 'f');
    local n = f.len();
    f.close();
    return n;
});
t("read", function() {
    local f = file(data, "rb");
    local seen = [f.readn('i'), f.readn('f'), f.eos()];
    try { f.readn('b'); } catch (e) { seen.append(e); }
    seen.append(f.eos());
    f.close();
    return seen;
});
t("readblob", function() {
    local f = file(data, "rb");
    local b = f.readblob(100);
    f.close();
    return [b.len(), b[0]];
});
t("seek", function() {
    local f = file(data, "rb");
    local seen = [f.seek(4), f.tell(), f.seek(-1, 'e'), f.tell(), f.seek(-1, 'c'), f.tell()];
    f.close();
    return seen;
});
t("bad origin", @() file(data, "rb").seek(0, 'x'));
t("closed file", function() { local f = file(data, "rb"); f.close(); f.close(); return f.len(); });
t("missing directory", @() file("/nonexistent-vemra-dir/x", "r"));
t("bad mode", @() file(data, "zz"));
t("no resize on files", @() file(data, "rb").resize(1));
t("standard streams", @() [stdin instanceof file, stdout instanceof file, stderr instanceof stream]);

write_text(source, "return marker + 1;");
write_text(broken, "local b = );");
t("loadfile", @() typeof loadfile(source));
t("dofile uses the caller's this", @() dofile.call({marker = 41}, source));
t("loadfile then call", @() loadfile(source).call({marker = 1}));
t("loadfile missing", @() loadfile("/nonexistent-vemra-dir/x.nut"));
t("dofile missing", @() dofile("/nonexistent-vemra-dir/x.nut"));
t("syntax error", @() loadfile(broken));
t("byte order mark", function() { write_text(source, "\xEF\xBB\xBFreturn 7;"); return dofile(source); });

foreach (path in [data, source, broken]) remove(path);

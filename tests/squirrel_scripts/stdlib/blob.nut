// blob: construction, indexing, typed reads and writes, seeking, resizing, swaps, cloning, iteration,
// and the global cast and swap helpers.
dofile("_support.nut");

t("new", function() { local b = blob(4); return [b.len(), b.tell(), b[0], b[3], typeof b, blob().len()]; });
t("class family", @() [blob(1) instanceof blob, blob(1) instanceof stream]);
t("little endian", function() {
    local b = blob();
    b.writen(0x01020304, 'i');
    return [b.len(), b[0], b[1], b[2], b[3]];
});
t("index write keeps the low byte", function() { local b = blob(2); b[0] = -1; b[1] = 0x1FF; return [b[0], b[1]]; });
t("float index truncates", function() { local b = blob(2); b[1] = 7; return b[1.9]; });
t("index past the end", @() blob(2)[2]);
t("negative index", @() blob(2)[-1]);
t("write past the end", function() { local b = blob(1); b[1] = 5; });
t("missing member", @() blob(1).foo);
t("negative size", @() blob(-1));
t("constructor on a foreign instance", @() regexp.constructor.call(blob(1), "a"));
t("constructor twice", function() { local b = blob(2); b.constructor(5); });
t("methods of a bare stream", @() stream().len());
t("round trip", function() {
    local b = blob();
    b.writen(-2, 'i'); b.writen(-2, 's'); b.writen(-2, 'c'); b.writen(65535, 'w');
    b.writen(254, 'b'); b.writen(1.5, 'f'); b.writen(2.25, 'd'); b.writen(7, 'l');
    local n = b.len();
    b.seek(0);
    return [n, b.readn('i'), b.readn('s'), b.readn('c'), b.readn('w'), b.readn('b'), b.readn('f'), b.readn('d'),
            b.readn('l'), b.eos()];
});
t("read past the end", @() blob(2).readn('i'));
t("unknown type", @() blob().writen(1, 'z'));
t("seek", function() {
    local b = blob(4);
    return [b.seek(2), b.tell(), b.seek(1, 'c'), b.tell(), b.seek(-1, 'e'), b.tell(), b.seek(5), b.seek(-1), b.tell()];
});
t("bad origin", @() blob(1).seek(0, 'x'));
t("eos", function() { local b = blob(1); local before = b.eos(); b.readn('b'); return [before, b.eos()]; });
t("flush", @() blob(1).flush());
t("readblob", function() {
    local b = blob();
    b.writen(0x04030201, 'i');
    b.seek(1);
    local part = b.readblob(10);
    return [typeof part, part.len(), part[0], part[2]];
});
t("readblob at the end", @() blob(0).readblob(1));
t("writeblob", function() {
    local b = blob();
    local piece = blob(2);
    piece[0] = 9;
    b.writeblob(piece);
    b.writeblob(piece);
    return [b.len(), b[0], b[2]];
});
t("resize", function() {
    local b = blob(4);
    b[1] = 5;
    b.seek(4);
    b.resize(2);
    local shrunk = [b.len(), b.tell()];
    b.resize(3);
    return [shrunk[0], shrunk[1], b.len(), b[1], b[2]];
});
t("resize negative", @() blob(2).resize(-1));
t("swap2 and swap4", function() {
    local b = blob();
    b.writen(0x04030201, 'i');
    b.swap2();
    local first = b[0];
    b.swap4();
    return [first, b[0], b[1], b[2], b[3]];
});
t("clone", function() {
    local b = blob(2);
    b[0] = 1;
    local c = clone b;
    c[0] = 2;
    return [b[0], c[0], c.len(), typeof c];
});
t("foreach", function() {
    local b = blob(3);
    b[0] = 10;
    b[2] = 255;
    local seen = [];
    foreach (i, v in b) seen.append(i * 1000 + v);
    return seen;
});
t("casts", @() [castf2i(1.0), casti2f(0x3f800000)]);
t("swaps", @() [swap4(0x11223344), swap2(0x1280), swap2(0x0080)]);
t("swapfloat", @() castf2i(swapfloat(casti2f(0x3f800000))));

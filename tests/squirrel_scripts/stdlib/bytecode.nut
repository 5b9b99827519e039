// writeclosuretofile, and loadfile/dofile on the compiled files it writes (led by the FA FA tag).
dofile("_support.nut");

local compiled = scratch_name("compiled");

t("writeclosuretofile", function() {
    writeclosuretofile(compiled, compilestring("return 5 * 5;"));
    local f = file(compiled, "rb");
    local tag = [f.readn('b'), f.readn('b')];
    f.close();
    return [tag[0], tag[1], loadfile(compiled)(), dofile(compiled)];
});
t("free variables", function() { local z = 1; writeclosuretofile(compiled, function() { return z; }); });
t("native closure", @() writeclosuretofile(compiled, print));
t("earlier file kept", @() dofile(compiled));

try { remove(compiled); } catch (e) {}

// Default delegate of classes.
// Each case is an expression, or statements ending in a return, compiled and run on its own so that a case
// that raises shows its error and the next one still runs. Output: `code -> value` or `code !! error`.
function show(x) {
    switch (typeof x) {
    case "null": return "null";
    case "string": return "\"" + x + "\"";
    case "integer": case "bool": return x.tostring();
    case "float": return "float(" + x + ")";
    case "array":
        local text = "[";
        foreach (i, e in x) text += (i > 0 ? ", " : "") + show(e);
        return text + "]";
    case "table":
        local keys = [];
        foreach (k, e in x) keys.append(k);
        keys.sort();
        local text = "{";
        foreach (i, k in keys) text += (i > 0 ? ", " : "") + k + " = " + show(x[k]);
        return text + "}";
    }
    return "<" + typeof x + ">";
}

// `body` is statements that end in a return; `code` is what the output line shows.
function run_body(code, body) {
    try {
        print(code + " -> " + show(compilestring(body)()) + "\n");
    } catch (e) {
        print(code + " !! " + (typeof e == "string" ? e : show(e)) + "\n");
    }
}

function run(expression) { run_body(expression, "return " + expression); }
function run_statements(statements) { run_body(statements, statements); }

run_statements("local A = class { x = 1; constructor() { x = 99 } }; return [A.instance().x, A().x]")
run_statements("local A = class { </ tag = 1 /> x = 1 }; return A.getattributes(\"x\").tag")
run_statements("local A = class </ c = 2 /> { x = 1 }; return A.getattributes(null).c")
run_statements("local A = class { x = 1 }; return [A.getattributes(\"x\"), A.getattributes(null)]")
run_statements("local A = class { x = 1 }; return A.getattributes(\"nope\")")
run_statements("local A = class { </ t = 1 /> x = 1 }; local prev = A.setattributes(\"x\", {t = 2}); return [prev.t, A.getattributes(\"x\").t]")
run_statements("local A = class { x = 1 }; return A.setattributes(\"nope\", 1)")
run_statements("local A = class { x = 1 }; local B = class extends A {}; return [B.rawin(\"x\"), B.rawin(\"y\"), B.rawin(\"instance\")]")
run_statements("local A = class { x = 1 }; return A.rawget(\"x\")")
run_statements("local A = class { x = 1 }; return A.rawget(\"y\")")
run_statements("local A = class { x = 1 }; return [A.rawset(\"y\", 2), A.rawget(\"y\"), A().y]")
run_statements("local A = class { x = 1 }; return [A.newmember(\"y\", 5), A().y]")
run_statements("local A = class { x = 1 }; A.rawnewmember(\"s\", 7, {k = 1}, true); return [A.s, A.getattributes(\"s\").k]")
run_statements("local seen = null; local A = class { function _newmember(k, v, a, s) { seen = [k, v, a, s] } }; A.newmember(\"y\", 2, {z = 1}, true); return [seen[0], seen[1], seen[2].z, seen[3], A.rawin(\"y\")]")
run_statements("local A = class { function _newmember(k, v, a, s) { throw \"called\" } }; A.rawnewmember(\"y\", 2); return A.y")
run_statements("local A = class { x = 1 }; A(); return A.newmember(\"z\", 1)")
run_statements("local A = class { x = 1 }; A(); return A.rawset(\"y\", 2)")
run_statements("local A = class {}; local B = class extends A {}; return [B.getbase() == A, A.getbase()]")
run_statements("local A = class {}; return [A.weakref().ref() == A, A.tostring().slice(0, 11)]")
run_statements("local A = class {}; return A.instance.call({})")

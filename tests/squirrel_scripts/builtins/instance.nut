// Default delegate of instances.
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

run_statements("local A = class { x = 1 }; local a = A(); return a.getclass() == A")
run_statements("local A = class { x = 1; function m() {} static s = 2 }; local a = A(); return [a.rawin(\"x\"), a.rawin(\"m\"), a.rawin(\"s\"), a.rawin(\"getclass\"), a.rawin(\"y\")]")
run_statements("local A = class { x = 1; function _get(k) { return \"from _get\" } }; local a = A(); local B = class {}; local rawget = B().rawget; return [rawget.call(a, \"x\"), a.zz, a.getclass]")
run_statements("local A = class { function _get(k) { return \"from _get\" } }; local B = class {}; return B().rawget.call(A(), \"zz\")")
run_statements("local A = class { x = 1 }; return A().rawget(\"y\")")
run_statements("local A = class { x = 1 }; local a = A(); return [a.rawset(\"x\", 5), a.x, A().x]")
run_statements("local A = class { x = 1 }; return A().rawset(\"y\", 1)")
run_statements("local A = class { function _tostring() { return \"I am A\" } }; return A().tostring()")
run_statements("local A = class {}; local a = A(); return [a.weakref().ref() == a, a.tostring().slice(0, 14)]")
run_statements("local A = class {}; return A().getclass.call({})")

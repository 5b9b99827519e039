// Default delegate of weak references.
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

run_statements("local t = {}; local w = t.weakref(); return [typeof w, w.ref() == t]")
run_statements("local t = {}; local w = t.weakref(); t = null; return w.ref()")
run_statements("local t = {}; local w = t.weakref(); return w.weakref().ref() == w")
run_statements("local t = {}; return t.weakref().tostring().slice(0, 13)")
run("[(5).weakref(), (1.5).weakref(), true.weakref()]")
run_statements("local t = {}; local w = t.weakref(); return w.ref.call(5)")

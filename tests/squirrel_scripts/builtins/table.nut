// Default delegate of tables.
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

run("{a = 1, b = 2}.len()")
run_statements("local t = {a = 1}; t.setdelegate({b = 2, c = 3}); return t.len()")
run("{a = 1}.rawget(\"a\")")
run("{a = 1}.rawget(\"b\")")
run_statements("local t = {}.setdelegate({b = 2}); return [t.b, t.rawin(\"b\")]")
run_statements("local t = {}.setdelegate({b = 2}); return t.rawget(\"b\")")
run_statements("local t = {}; return [t.rawset(\"k\", 5), t.k]")
run_statements("local t = {}.setdelegate({k = 1, _set = function(k, v) { throw \"no _set\" }}); t.rawset(\"k\", 2); return [t.rawget(\"k\"), t.getdelegate().k]")
run("{}.rawset(null, 1)")
run_statements("local t = {a = 1}; return [t.rawdelete(\"a\"), t.rawdelete(\"a\"), t.len()]")
run_statements("local t = {a = 1}.setdelegate({_delslot = function(k) { return \"intercepted\" }}); return [t.rawdelete(\"a\"), t.len()]")
run("{a = 1}.rawin(\"a\")")
run_statements("local t = {}; local w = t.weakref(); return [typeof w, w.ref() == t]")
run("{}.tostring().slice(0, 11)")
run_statements("local t = {}.setdelegate({_tostring = function() { return \"T\" }}); return t.tostring()")
run_statements("local t = {a = 1, b = 2}; return [t.clear(), t.len()]")
run_statements("local d = {x = 1}; local t = {}; return [t.setdelegate(d) == t, t.getdelegate() == d, t.x]")
run("{}.getdelegate()")
run_statements("local t = {}.setdelegate({}); t.setdelegate(null); return t.getdelegate()")
run_statements("local a = {}; local b = {}; a.setdelegate(b); return b.setdelegate(a)")
run_statements("local a = {}; return a.setdelegate(a)")
run("{}.setdelegate(5)")
run("{}.keys()")
run("{}.len(1)")
run("{}.len.call([])")

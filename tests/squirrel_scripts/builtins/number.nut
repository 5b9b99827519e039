// Default delegates of integers, floats and bools.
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

run("(5).tofloat()")
run("(-7).tostring()")
run("(5).tointeger()")
run("[(65).tochar(), (321).tochar(), (0x141).tochar()]")
run("(5).weakref()")
run("(5).tofloat(1)")
run("[(2.7).tointeger(), (-2.7).tointeger(), (0.0).tointeger()]")
run("[(1e10).tointeger(), (-1e10).tointeger(), (3e9).tointeger(), (2147483648.0).tointeger()]")
run_statements("local inf = 1e38 * 10; return [inf.tointeger(), (-inf).tointeger(), (0.0 / 0.0).tointeger()]")
run("[(2.0).tostring(), (0.1).tostring(), (1.0 / 3).tostring(), (123456789.0).tostring()]")
run("[(1e10).tostring(), (1e-5).tostring(), (100000.0).tostring(), (1000000.0).tostring(), (-2.75).tostring()]")
run_statements("local inf = 1e38 * 10; return [inf.tostring(), (-inf).tostring()]")
run("(66.9).tochar()")
run("(2.5).tofloat()")
run("(1.5).weakref()")
run("(2147483647).tofloat().tostring()")
run("(16777217).tofloat().tointeger()")
run("[true.tointeger(), false.tointeger(), true.tofloat(), false.tofloat()]")
run("[true.tostring(), false.tostring(), true.weakref()]")
run("true.tochar()")
run("(5).tofloat.call(\"x\")")

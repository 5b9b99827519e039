// Default delegate of script and native closures.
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

run_statements("function f(a, b) { return [this.n, a, b] } return f.call({n = 1}, 2, 3)")
run_statements("function f() { return typeof this } return f.call(5)")
run_statements("function f() { return this.n } return f.pcall({n = 5})")
run_statements("function f(a, b) { return [this.n, a, b] } return f.acall([{n = 1}, 2, 3])")
run_statements("function f() { return this.n } return f.pacall([{n = 7}])")
run_statements("function f() {} return f.acall([])")
run_statements("function f(a) {} return f.call({})")
run_statements("function f() {} return f.call()")
run_statements("function f() { throw \"bad\" } return f.pcall({})")
run_statements("function f() { throw {code = 3} } return f.call({})")
run_statements("function f() {} return f.acall(5)")
run("print.call(getroottable(), \"\")")
run("[].append.call([], 1)")
run_statements("function gen() { yield 1 } return typeof gen.call(getroottable())")
run_statements("function f() { return this.n } local env = {n = 3}; local g = f.bindenv(env); return [g(), g.call({n = 4}), g == f]")
run_statements("function f() { return this } local g = f.bindenv({n = 3}); return g()")
run_statements("function f() {} return f.bindenv(5)")
run_statements("function f() { return 1 } return f.weakref().ref() == f")
run("(function() {}).tostring().slice(0, 1)")

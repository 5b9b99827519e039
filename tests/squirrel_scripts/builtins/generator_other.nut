// Default delegate of generators: everything but getstatus().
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

run_statements("function g() { yield 1 } local x = g(); return [x.weakref().ref() == x, x.tostring().slice(0, 15)]")

// closure.getinfos() for script and native closures.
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

run_statements("function named(a, b = 2) {} local i = named.getinfos(); return [i.native, i.name, i.parameters, i.defparams, i.varargs]")
run_statements("function va(a, ...) {} local i = va.getinfos(); return [i.parameters, i.defparams, i.varargs]")
run("(function() {}).getinfos().name")
run("compilestring(\"return function() {}\", \"srcname\")().getinfos().src")
run("print.getinfos()")
run_statements("local i = [].insert.getinfos(); return [i.paramscheck, i.typecheck]")

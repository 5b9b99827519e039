// Threads: newthread(), suspend() and the thread default delegate.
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

run_statements("local t = newthread(function(a) { local b = suspend(a + 1); return b * 10 }); return [t.getstatus(), t.call(1), t.getstatus(), t.wakeup(5), t.getstatus()]")
run_statements("local t = newthread(function() { local s = 0; while (true) s += suspend(s) }); return [t.call(), t.wakeup(1), t.wakeup(2), t.wakeup(3)]")
run_statements("local t = newthread(function(x) { return x * 2 }); return [t.call(1), t.call(2)]")
run_statements("local t = newthread(function() { return this == getroottable() }); return t.call()")
run_statements("local t = newthread(function() { suspend() }); return t.call() == getroottable()")
run_statements("local t = newthread(function() { local r = suspend(1); return r }); t.call(); return t.wakeup()")
run_statements("local t = newthread(function() { return 1 }); return t.wakeup()")
run_statements("local t = newthread(function() { suspend(1) }); t.call(); return t.call()")
run_statements("local t = null; t = newthread(function() { return t.wakeup() }); return t.call()")
run_statements("local t = null; t = newthread(function() { return t.getstatus() }); return t.call()")
run_statements("local t = newthread(function() { throw \"inner\" }); return t.call()")
run_statements("local t = newthread(function() { throw \"inner\" }); try { t.call() } catch (e) {} return t.getstatus()")
run_statements("local t = newthread(function() { suspend(1); throw \"later\" }); t.call(); return t.wakeup()")
run_statements("local t = newthread(function(a, b) { return a + b }); return t.call(1)")
run_statements("local t = newthread(function() { suspend(0) }); t.call(); local i = t.getstackinfos(0); return [i.func, typeof i.line, t.getstackinfos(50)]")
run_statements("local t = newthread(print); return [t.weakref().ref() == t, t.tostring().slice(0, 12)]")
run("newthread(5)")
run_statements("try { suspend(1) } catch (e) { return \"caught\" } return \"not suspended\"")

// The base library: root-table functions and values.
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

run("_versionnumber_")
run("_version_")
run("[_intsize_, _floatsize_, _charsize_]")
run("array(3)")
run("array(2, \"x\")")
run("array(0)")
run("array(2.7, 1)")
run("array(-1)")
run("array()")
run("array(\"3\")")
run("[type(1), type(1.5), type(\"s\"), type(null), type(true), type([]), type({})]")
run("[type(print), type(function() {}), type(newthread(print)), type([].weakref())]")
run_statements("local C = class { function _typeof() { return \"custom\" } }; return [type(C), type(C()), typeof C()]")
run_statements("function g() { yield 1 } return type(g())")
run("type()")
run("[assert(true), assert(1), assert(\"\"), assert([])]")
run("assert(false)")
run("assert(0)")
run("assert(0.0)")
run("assert(null)")
run("assert(false, \"m\")")
run("compilestring(\"return 1 + 2\")()")
run("compilestring(\"local a = );\")")
run("compilestring(\"return 1\\0 + 2\")()")
run("compilestring(\"return getstackinfos(1).src\", \"mychunk\")()")
run("getstackinfos(1).src")
run("compilestring(5)")
run("getroottable().rawin(\"print\")")
run_statements("::a_global <- 5; return getroottable().a_global")
run_statements("local get = getroottable; local set = setroottable; local old = get(); local t = {only_in_new_root = 1}; local prev = set(t); local r = [prev == old, get() == t, only_in_new_root]; set(old); return r")
run("setroottable(5)")
run_statements("local c = getconsttable(); local p = setconsttable({}); local r = [p == c, getconsttable() != c]; setconsttable(c); return r")
run("typeof getconsttable()")
run("print(\"printed\\n\")")
run("print(12)")
run("print(1.5)")
run("print(true)")
run("error(\"to the error stream\\n\")")
run_statements("function f() { return callee() } return f() == f")
run("typeof callee()")
run_statements("function named() { return getstackinfos(1) } local i = named(); return [i.func, i.src, typeof i.line, typeof i.locals]")
run_statements("local i = getstackinfos(0); return [i.func, i.src, i.line]")
run_statements("function f(a) { local b = a * 2; return getstackinfos(1).locals } local l = f(3); return [l.a, l.b, l[\"this\"] == getroottable()]")
run("(function() { return getstackinfos(1).func })()")
run("getstackinfos(100)")
run("getstackinfos(\"x\")")
run("typeof collectgarbage()")
run_statements("local a = []; a.append(a); local w = a.weakref(); a = null; collectgarbage(); return w.ref()")
run_statements("collectgarbage(); return resurrectunreachable()")
run_statements("collectgarbage(); local a = []; a.append(a); a = null; local r = resurrectunreachable(); return [typeof r, r.len()]")
run("enabledebuginfo(true)")
run_statements("local names = []; setdebughook(function(event, src, line, name) { if (event == 'c') names.append(name) }); function target() {} target(); setdebughook(null); return names.find(\"target\") != null")
run("setdebughook(5)")
run("seterrorhandler(function(e) {})")
run("seterrorhandler(5)")

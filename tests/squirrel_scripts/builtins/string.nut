// Default delegate of strings.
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

run("[\"hello\".len(), \"\".len(), \"a\\0b\".len()]")
run("[\"123\".tointeger(), \" 123\".tointeger(), \"+123\".tointeger(), \"-123\".tointeger(), \"\\t8\".tointeger()]")
run("[\"12abc\".tointeger(), \"0x10\".tointeger(), \"010\".tointeger(), \"1_000\".tointeger()]")
run("[\"1.5\".tointeger(), \"1e3\".tointeger(), \".5\".tointeger(), \"5.\".tointeger(), \"1e+\".tointeger()]")
run("[\"1e5\".tofloat(), \".5\".tofloat(), \"5.\".tofloat(), \"1.5e\".tofloat(), \"12.5abc\".tofloat()]")
run("[\"2147483648\".tointeger(), \"-2147483649\".tointeger(), \"99999999999\".tointeger()]")
run("[\"99999999999999999999\".tointeger(), \"-99999999999999999999\".tointeger(), \"4294967296\".tointeger()]")
run("[\"2147483648\".tofloat(), \"1e39\".tofloat(), \"1e39\".tointeger(), \"3.4e38\".tofloat()]")
run("[\"-0.0\".tofloat(), \"-0\".tofloat()]")
run("\"\".tointeger()")
run("\"abc\".tofloat()")
run("\"-\".tointeger()")
run("\"inf\".tofloat()")
run("\"1\".tointeger(16)")
run("\"abc\".tostring()")
run("[\"hello\".slice(1), \"hello\".slice(1, 3), \"hello\".slice(-3), \"hello\".slice(1, -1), \"hello\".slice(5)]")
run("\"hello\".slice(1.9, 3)")
run("\"hello\".slice(2, 10)")
run("\"hello\".slice(-6)")
run("\"hello\".slice(3, 2)")
run("\"hello\".slice(6)")
run("\"hello\".slice(\"a\")")
run("\"hello\".slice()")
run("[\"hello\".find(\"l\"), \"hello\".find(\"l\", 3), \"hello\".find(\"z\"), \"hello\".find(\"\"), \"hello\".find(\"hello\")]")
run("[\"hello\".find(\"h\", -1), \"hello\".find(\"o\", 5), \"hello\".find(\"o\", 9), \"\".find(\"\")]")
run("\"a\\0bc\".find(\"bc\")")
run("\"hello\".find(1)")
run("[\"Hello World 1\".tolower(), \"Hello World 1\".toupper()]")
run("(\"\\xe9\" + \"a\").toupper() == \"\\xe9\" + \"A\"")
run("\"abc\".toupper(1, 2)")
run_statements("local s = \"abc\"; return s.weakref().ref() == s")
run("[\"\\xff\"[0], (255).tochar()[0], \"abc\"[1]]")
run_statements("local codes = []; foreach (c in \"\\xe9\" + \"A\") codes.append(c); return codes")
run("\"abc\".len.call(5)")

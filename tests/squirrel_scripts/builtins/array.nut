// Default delegate of arrays.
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

run("[1, 2, 3].len()")
run_statements("local a = [1]; return [a.append(2), a.push(3), a]")
run_statements("local a = [1]; return [a.extend([2, 3]), a]")
run_statements("local a = [1, 2]; a.extend(a); return a")
run("[1].extend(\"x\")")
run_statements("local a = [1, 2]; return [a.pop(), a]")
run("[].pop()")
run("[1, 2].top()")
run("[].top()")
run_statements("local a = [1, 2]; return [a.insert(1, 9), a]")
run_statements("local a = [1, 2]; a.insert(2, 9); a.insert(0.5, 8); return a")
run("[1, 2].insert(3, 9)")
run("[1, 2].insert(-1, 9)")
run("[1].insert(\"x\", 2)")
run_statements("local a = [1, 2, 3]; return [a.remove(1), a]")
run("[1].remove(1)")
run("[1].remove(-1)")
run_statements("local a = [1]; return [a.resize(3), a]")
run_statements("local a = [1, 2, 3]; a.resize(1); return a")
run_statements("local a = [1]; a.resize(3, 0); return a")
run("[1].resize(-1)")
run_statements("local a = [1, 2, 3]; return [a.reverse(), a]")
run("[[1, 2, 3, 4].slice(1, 3), [1, 2, 3].slice(-2), [1, 2, 3].slice(3)]")
run("[1, 2, 3].slice(1, 5)")
run("[1, 2, 3].slice(2, 1)")
run_statements("local a = [1, 2]; return [a.clear(), a.len()]")
run_statements("local a = [1]; return [a.weakref().ref() == a, a.tostring().slice(0, 11)]")
run_statements("local a = [3, 1, 2]; return [a.sort(), a]")
run_statements("local a = [\"C\", \"a\", \"b\"]; a.sort(); return a")
run_statements("local a = [1.5, -2, 0, null]; a.sort(); return a")
run_statements("local a = [3, 1, 2]; a.sort(function(x, y) { return y - x }); return a")
run_statements("local a = [2, 1]; a.sort(function(x, y) { return (x - y) * 1.5 }); return a")
run_statements("local a = [1, \"a\"]; return a.sort()")
run_statements("local a = [1, 2]; return a.sort(function(x, y) { return x < y })")
run_statements("local a = [1, 2]; return a.sort(function(x, y) { return null })")
run_statements("local a = [2, 1]; return a.sort(function(x, y) { throw \"boom\" })")
run_statements("local a = [2, 1]; local seen = null; a.sort(function(x, y) { seen = this; return x - y }); return seen == getroottable()")
run_statements("local C = class { v = 0; constructor(x) { v = x } function _cmp(o) { return v - o.v } }; local a = [C(3), C(1), C(2)]; a.sort(); return [a[0].v, a[1].v, a[2].v]")
run_statements("local C = class { function _cmp(o) { return 1.5 } }; local a = [C(), C()]; return a.sort()")
run_statements("local n = 0.0 / 0.0; return [[1, n].find(n), [-0.0].find(0.0), [0].find(0.0)]")
run_statements("local a = []; for (local i = 0; i < 200; i++) a.append((i * 37) % 200); a.sort(); foreach (i, x in a) if (x != i) return false; return true")
run_statements("local a = []; for (local i = 0; i < 50; i++) a.append(i); a.sort(function(x, y) { return 1 }); local sum = 0; foreach (x in a) sum += x; return [a.len(), sum]")
run_statements("local a = []; for (local i = 0; i < 50; i++) a.append(i); a.sort(function(x, y) { return (x * 7 + y * 3) % 5 - 2 }); local sum = 0; foreach (x in a) sum += x; return [a.len(), sum]")
run_statements("local a = [3, 1, 2]; return a.sort(function(x, y) { a.clear(); return x - y })")
run("[1, 2, 3].map(function(x) { return x * 2 })")
run_statements("local a = [1]; return a.map(function(x) { return this == a })")
run("[1].map(function(x, y) { return x })")
run_statements("local a = [1, 2, 3]; return a.map(function(x) { a.clear(); return x })")
run_statements("local a = [1, 2]; return [a.map(function(x) { a.append(x); return x }), a]")
run_statements("local a = [1, 2, 3]; return [a.apply(function(x) { return x + 10 }), a]")
run_statements("local a = [1, 2, 3]; try { a.apply(function(x) { if (x == 2) throw \"stop\"; return x * 10 }) } catch (e) {} return a")
run("[[1, 2, 3, 4].reduce(function(acc, x) { return acc + x }), [].reduce(function(acc, x) { return 0 }), [7].reduce(function(acc, x) { return 0 })]")
run("[1, 2, 3].reduce(function(a, b) { return a + b }, 10)")
run("[5, 6, 7, 8].filter(function(i, v) { return i % 2 == 0 })")
run("[[5, 6, 7].filter(function(i, v) { return i }), [5, 6].filter(function(i, v) { return \"\" })]")
run_statements("local a = [5]; return a.filter(function(i, v) { return this == a })")
// Sorting: equal items keep their order, a failed sort leaves the array as it was, mixed numbers and
// the extremes order by value, weak references order by their targets.
run_statements("local a = [[1, \"a\"], [0, \"b\"], [1, \"c\"], [0, \"d\"], [1, \"e\"]]; a.sort(@(x, y) x[0] <=> y[0]); return a.map(@(e) e[1])")
run_statements("local a = [3, 1, 2]; try { a.sort(function(x, y) { if (x == 1 || y == 1) throw \"no\"; return x <=> y }) } catch (e) { return [e, a] }")
run_statements("local a = [3, 2, 1]; return [a.sort(@(x, y) (x - y) * 0.4), a]")
run_statements("local a = [3, 1.5, -2, 2.0, 0, 1.0, 1]; a.sort(); return a")
run_statements("local a = [2.5, -1.0, 0.25, -0.5]; a.sort(); return a")
run_statements("local a = [2147483647, -2147483648, 0, -1, 1]; a.sort(); return a")
run_statements("local a = [\"b\", \"\", \"ab\", \"a\", \"B\"]; a.sort(); return a")
run_statements("local x = [9], y = [1]; local a = [x.weakref(), y.weakref()]; a.sort(@(p, q) p[0] <=> q[0]); return [a[0][0], a[1][0]]")
run_statements("local a = []; for (local i = 0; i < 1000; i++) a.append((i * 7919) % 1009 - 500); a.sort(@(x, y) y <=> x); for (local i = 1; i < a.len(); i++) if (a[i - 1] < a[i]) return i; return [a[0], a[999]]")
run_statements("local a = []; for (local i = 0; i < 300; i++) a.append(i % 7 == 0 ? i * 0.5 : i); a.sort(); for (local i = 1; i < a.len(); i++) if (a[i - 1] > a[i]) return i; return [a[0], a[299]]")
run("[1, \"a\", null].sort()")
// Callbacks of every kind: natives, defaults, bound environments, generators; errors and nesting.
run("[1, \"a\", null].map(type)")
run("[1, 2].map(function(x, y = 10) { return x + y })")
run_statements("local e = {k = 5}; return [1, 2].map((function(x) { return x + k }).bindenv(e))")
run("typeof [1].map(function(x) { yield x })[0]")
run("[1, 2].map(function(x, ...) { return vargv.len() })")
run_statements("local a = [1, 2, 3, 4]; return [a.reduce(function(acc, x) { a.pop(); return acc + x }), a]")
run_statements("local n = 0; try { [1, 2, 3].map(function(x) { n++; if (x == 2) throw \"two\"; return x }) } catch (e) { return [e, n] }")
run_statements("local t = newthread(function() { return [1].map(function(x) { return suspend(x) }) }); return t.call()")
run_statements("local deep; deep = function(n) { return n == 0 ? 0 : [n].map(@(x) deep(x - 1))[0] + 1 }; return deep(50)")
run_statements("local deep; deep = function(n) { return n == 0 ? 0 : [n].map(@(x) deep(x - 1))[0] + 1 }; return deep(1000)")
run("[[1, 2, 3].find(2), [1, 2, 3].find(9), [1.0].find(1), [0.0].find(-0.0), [\"a\", \"b\"].find(\"b\")]")
run_statements("local t = {}; return [[1, t].find(t), [{}].find({})]")
run("[].len.call(\"str\")")

// `return c ? a : b` returns from each branch directly; every form must still return what the ternary
// evaluates to, with each branch's side effects, in and out of try blocks and generators.
local outer = "outer";
local log = [];
function note(x) { log.append(x); return x; }
local forms = [
    ["locals", function(c, a, b) { return c ? a : b }],
    ["calls", function(c, a, b) { return c ? note(a) : note(b) }],
    ["constants", function(c, a, b) { return c ? 1 : "two" }],
    ["outer", function(c, a, b) { return c ? outer : b }],
    ["logical", function(c, a, b) { return c ? (a || b) : (b && a) }],
    ["nested", function(c, a, b) { return c ? (a ? "a" : "not a") : b ? "b" : "neither" }],
    ["comma", function(c, a, b) { return (c ? a : b), "after comma" }],
    ["arithmetic", function(c, a, b) { return (c ? 1 : 2) + 10 }],
    ["assignment", function(c, a, b) { local x = 0; return c ? (x = a) : (x = b) }],
    ["in try", function(c, a, b) { try { return c ? a : b } catch (e) { return "caught" } }],
    ["throwing", function(c, a, b) { try { return c ? a : (function() { throw "thrown" })() } catch (e) { return e } }],
];
local inputs = [[true, 0, null], [false, 0, null], [1, "x", "y"], [null, "x", "y"], [0, false, 5]];
foreach (form in forms) {
    local line = form[0] + ":";
    foreach (input in inputs) line += " " + form[1](input[0], input[1], input[2]);
    print(line + "\n");
}
print("side effects: " + log.reduce(@(acc, x) acc + " " + x) + "\n");

function gen(c) {
    yield 1;
    return c ? "done" : "also done";
}
foreach (v in gen(true)) print("generator yields " + v + "\n");

local fib;
fib = function(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) };
local tak;
tak = function(x, y, z) { return y < x ? tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) : z };
print("fib(20) " + fib(20) + ", tak(12, 6, 0) " + tak(12, 6, 0) + "\n");

// Evaluation order: callee before arguments, left to right, assignment targets before values,
// short-circuit operands, one ternary branch, a switch subject once, get then set in `+=`.
function p(x) { print(x + "\n") }
local order = ""
function t(x) { order += x; return x }
local fns = { a = function(x, y) { return x + y } }
local holder = { get = function() { order += "G"; return fns } }
holder.get().a(t("1"), t("2"))
p(order)
order = ""
local arr = [0, 0]
arr[t(1) - 1 + t(0)] = t(5)
p(order + " " + arr[0])
order = ""
local r = t(1) + t(2) * t(3)
p(order + " " + r)
class Logged {
  function _get(k) { order += "get" + k; return 10 }
  function _set(k, v) { order += "set" + k + "=" + v }
}
order = ""
local L = Logged()
L.z += 5
p(order)
order = ""
p(t("x") && t("y"))
p(order)
order = ""
p(t(0) && t("never"))
p(t(0) || t("z"))
p(order)
order = ""
local q = true ? t("T") : t("F")
p(order)
order = ""
switch (t("s")) { case "a": break; case "s": order += "!" }
p(order)
order = ""
try { local e = {}; e.nosuch(t("arg")) } catch (err) { p(order == "" ? "callee first" : "arguments first") }
order = ""
local tbl = {}
tbl[t("k")] <- t("v")
p(order)

// An error no script catches inside a callback of an array method is reported once, where the method
// was called, after the output that came before it.
function g() { return [1, 2].map(function(x) { local y = x * 2; if (x == 2) throw "boom " + y; return y }) }
print("before\n");
g();
print("not reached\n");

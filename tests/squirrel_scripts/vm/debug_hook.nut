// The script debug hook: call, line and return events of code compiled with debug info.
local events = [];
function hook(type, src, line, fname) { events.append(type.tochar() + (fname == null ? "?" : fname)); }
enabledebuginfo(true);
local code = compilestring("function g() { return 1; }\nlocal x = g();\nx++;", "chunk");
setdebughook(hook);
code();
setdebughook(null);
print(events.len() + ": ");
foreach (e in events) print(e + " ");
print("\n");

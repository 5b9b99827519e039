// An uncaught runtime error is reported by the standard error handler: message, call stack, locals.
local t = {};
print("before\n");
local x = t.missing;
print("not reached\n");

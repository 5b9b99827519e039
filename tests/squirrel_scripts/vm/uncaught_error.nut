// An uncaught error stops the script: the report goes to stderr and the exit status is non-zero.
function inner(t) { return t.missing; }
print("before\n");
inner({});
print("never printed\n");

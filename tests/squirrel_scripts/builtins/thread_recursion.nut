// Recursion that goes through thread.call() nests native calls on the host's stack: it must end in the
// VM's catchable native-recursion error, never in a crash.
function recurse(depth) { return newthread(recurse).call(depth + 1) }
try {
    recurse(0);
} catch (e) {
    print("caught: " + e + "\n");
}

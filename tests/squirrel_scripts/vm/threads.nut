// Threads (friend VMs): call/suspend/wakeup values, states, errors, nesting inside calls.
function body(a) {
  local x = suspend(a + 1);
  local y = suspend(x * 2);
  return y + 100;
}
local th = newthread(body);
print(typeof th + " " + th.getstatus() + "\n");
print(th.call(1) + " " + th.getstatus() + "\n");
print(th.wakeup(10) + "\n");
print(th.wakeup(5) + " " + th.getstatus() + "\n");
try { th.wakeup(1); } catch (e) { print(e + "\n"); }
try { suspend(1); } catch (e) { print("main: " + e + "\n"); }

// A thread suspends from inside nested script calls; generators cannot.
function deep(n) { if (n == 0) return suspend("bottom"); return deep(n - 1) + 1; }
local t2 = newthread(deep);
print(t2.call(3) + "\n");
print(t2.wakeup(10) + "\n");

// The thread shares the root table.
counter <- 0;
local t3 = newthread(function() { while (true) { ::counter++; suspend(::counter); } });
t3.call();
t3.wakeup();
t3.wakeup();
print(counter + " " + t3.getstatus() + "\n");

// An error ends the thread and reaches the caller.
local t4 = newthread(function() { suspend(1); throw "thread failed"; });
t4.call();
try { t4.wakeup(); } catch (e) { print(e + " " + t4.getstatus() + "\n"); }

// Wrong argument counts are reported like any call.
try { newthread(function(a) {}).call(); } catch (e) { print(e + "\n"); }

// Members read, written and called by bare name inside methods (`n += k` for `this.n`), the way
// most classes are written.
local ROUNDS = 2000000

class Counter {
    n = 0
    total = 0
    stride = 1
    limit = 1024

    constructor(s) {
        stride = s
    }

    function wrap(v) {
        return v % limit
    }

    function bump(k) {
        n += k
        n = wrap(n)
        total = (total + n * stride) % 1000003
    }

    function value() {
        return n + total
    }
}

local a = Counter(3)
local b = Counter(7)
local sum = 0
for (local r = 0; r < ROUNDS; r++) {
    a.bump(r % 8)
    b.bump(r % 4)
    sum = (sum + a.value() - b.value()) % 1000003
}
print("checksum " + sum + "\n")

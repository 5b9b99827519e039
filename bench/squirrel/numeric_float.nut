// Float arithmetic in nested counting loops. Operands are multiples of 1/8 kept small, so every
// step is exact in 32-bit and 64-bit floats alike (acc stays within 0..1512, in steps of 1/8), so
// the checksum does not depend on the float width.
local N = 5000

local total = 0
for (local i = 0; i < N; i++) {
    local x = (i % 64) * 0.5
    local acc = 0.0
    for (local j = 0; j < N; j++) {
        local y = (j % 64) * 0.25
        acc = acc + x * y + (x - y) * 0.5
        if (acc > 1000.0) {
            acc = acc - 1000.0
        } else if (acc < 0.0) {
            acc = acc + 1000.0
        }
    }
    total = (total + (acc * 8.0).tointeger()) % 1000003
}
print("checksum " + total + "\n")

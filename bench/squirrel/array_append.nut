// Appending: a.append(x) to fresh arrays of 1000 elements.
local ROUNDS = 30000

local sum = 0
for (local r = 0; r < ROUNDS; r++) {
    local a = []
    for (local i = 0; i < 1000; i++) {
        a.append(i + r)
    }
    sum = (sum + a[r % 1000] + a.len()) % 1000003
}
print("checksum " + sum + "\n")

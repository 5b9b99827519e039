// Root built-in calls: abs on integers of both signs, through the root table.
local N = 10000000

local sum = 0
for (local i = 0; i < N; i++) {
    sum = (sum + abs(i % 2001 - 1000)) % 1000003
}
print("checksum " + sum + "\n")

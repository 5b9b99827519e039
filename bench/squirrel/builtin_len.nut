// Length calls on arrays of several sizes: a.len().
local N = 20000000

local arrays = [[], [1], [1, 2, 3], array(17, 0)]
local sum = 0
for (local i = 0; i < N; i++) {
    local a = arrays[i % 4]
    sum = sum + a.len()
}
print("checksum " + (sum % 1000003) + "\n")

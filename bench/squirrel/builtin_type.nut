// type() of values of several kinds, compared against a name.
local N = 16000000

local values = [1, "s", 2.5, [], {}, null, true, 3]
local count = 0
for (local i = 0; i < N; i++) {
    if (type(values[i % 8]) == "string") count++
}
print("checksum " + count + "\n")

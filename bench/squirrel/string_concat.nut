// String building: concatenating literals and integers in a loop, one line of 20 items per round.
local ROUNDS = 300000

local total = 0
local line = ""
for (local r = 0; r < ROUNDS; r++) {
    line = ""
    for (local i = 0; i < 20; i++) {
        line += "item" + (r + i) % 1000 + ","
    }
    total = (total + line.len()) % 1000003
}
print("checksum " + total + " " + line + "\n")

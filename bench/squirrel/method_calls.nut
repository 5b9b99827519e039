// Method calls on class instances: fields, methods taking arguments, and a method that calls
// another method on this.
local ROUNDS = 3000000

class Particle {
    x = 0
    y = 0
    vx = 0
    vy = 0

    constructor(ax, ay, avx, avy) {
        this.x = ax
        this.y = ay
        this.vx = avx
        this.vy = avy
    }

    function step() {
        this.x = (this.x + this.vx) % 1024
        this.y = (this.y + this.vy) % 1024
    }

    function position() {
        return this.x * 1024 + this.y
    }

    function distance(other) {
        local dx = this.x - other.x
        local dy = this.y - other.y
        return dx * dx + dy * dy
    }

    function advance(other) {
        this.step()
        return this.distance(other) % 4096
    }
}

local a = Particle(1, 2, 3, 5)
local b = Particle(100, 200, 7, 1)
local sum = 0
for (local r = 0; r < ROUNDS; r++) {
    b.step()
    sum = (sum + a.advance(b) + b.position()) % 1000003
}
print("checksum " + sum + "\n")

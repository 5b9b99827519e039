// Method calls chained on the returned `this`, and methods found in a base class.
local ROUNDS = 1500000

class Shape {
    x = 0
    y = 0
    constructor(ax, ay) {
        x = ax
        y = ay
    }
    function move(dx, dy) {
        x = (x + dx) % 4096
        y = (y + dy) % 4096
        return this
    }
    function area() {
        return 1
    }
    function weight() {
        return area() * 2 + x
    }
}

class Box extends Shape {
    w = 1
    h = 1
    constructor(ax, ay, aw, ah) {
        base.constructor(ax, ay)
        w = aw
        h = ah
    }
    function area() {
        return w * h
    }
    function grow(k) {
        w = (w + k) % 100
        return this
    }
}

local s = Shape(1, 2)
local b = Box(3, 4, 5, 6)
local sum = 0
for (local r = 0; r < ROUNDS; r++) {
    s.move(1, 2).move(3, 1)
    b.move(2, 2).grow(r % 4).move(1, 0)
    sum = (sum + b.weight() + s.weight() + b.x) % 1000003
}
print("checksum " + sum + "\n")

# A second model of the stick rules: one stick position in the XInput scale to
# the PS2's two stick bytes. Prints "x y deadzone byteX byteY" for a 101 x 101
# grid over the whole range and the axis extremes, for both dead zones.
import math

def to_byte(v):
    v = max(-1.0, min(1.0, v))
    b = v * 127.5 + 127.5
    # Halves away from zero, on the magnitude.
    r = math.copysign(math.floor(abs(b) + 0.5), b)
    return int(max(0.0, min(255.0, r)))

def stick(x, y, z):
    fx = x / 32767
    fy = -y / 32767
    m = math.hypot(fx, fy)
    dz = z / 32767
    if m <= dz:
        return 128, 128
    t = min((m - dz) / (0.85 - dz), 1.0)
    ux = fx / m * t
    uy = fy / m * t
    s = max(abs(ux), abs(uy)) / t
    return to_byte(ux / s), to_byte(uy / s)

grid = [round(-32768 + i * 65535 / 100) for i in range(101)]
extremes = [-32768, -32767, -1, 0, 1, 32767]
points = [(x, y) for x in grid for y in grid] + [(x, y) for x in extremes for y in extremes]
for z in (7849, 8689):
    for x, y in points:
        bx, by = stick(x, y, z)
        print(x, y, z, bx, by)

# A second model of the L3 sprint, in float32: every operation's result is
# rounded to single precision; sines and cosines are the double results of
# math rounded to single precision.
# Usage: sprint_model.py CASES. Each line of CASES is a letter and its words:
#   S l3 state record counter multiplier
#       one call of the sprint hook, with what the game left before it: the L3
#       bit (0/1), the state word, the motion record's address (hex), that
#       record's counter (decimal) and the multiplier's bits (hex, or - when
#       the game did not write it). The S lines are one sequence of calls.
#       -> the multiplier's bits and the record's counter after the call
#   H a(x y z w) b(x y z w)
#       -> the Hamilton product a * b
#   P ramp q1 q2 q4 q11 p31 p32 p31' p32'
#       one motion call on fresh caches with bone 1, 2, 4 and 11's rotations
#       and bone 31 and 32's positions, then the game moves bones 31 and 32
#       to p31' and p32' and a second call follows.
#       -> bone 2's and 11's rotations, 31's and 32's positions after the
#          first call, then 31's and 32's positions after the second
# The float words are float32 bit patterns in hexadecimal.
# Prints one line per case: the results' bit patterns in hexadecimal
# (counters in decimal).
import math
import sys

from float32 import bits, f32, value


def s32(x):
    x &= 0xFFFFFFFF
    return x - (1 << 32) if x >= 1 << 31 else x


PI = value('40490fdb')
RAMP_STEP = value('3d924925')
MULTIPLIER_RANGE = value('3f0ccccc')
PACE_RANGE = value('3e4cccd0')
SWING_RANGE = value('3eb33334')
SMOOTHING = value('3d2aaaab')
ONE_BITS = bits(1.0)


class Sprint:
    def __init__(self):
        self.on = False
        self.prev_l3 = False
        self.grace = 0
        self.ramp = 0.0
        self.owns = False
        self.multiplier = 1.0
        self.motion = 0
        self.counter_last = 0
        self.counter_step = 0
        self.actor_multiplier = ONE_BITS
        self.counters = {}

    def call(self, l3, state, record, counter, game_multiplier):
        self.counters[record] = counter
        if game_multiplier is not None:
            self.actor_multiplier = game_multiplier
        running = state == 15
        if l3 and not self.prev_l3:
            self.grace = 20
            self.on = not self.on
        elif running:
            self.grace = 20
        elif self.on:
            self.grace -= 1
            if self.grace <= 0:
                self.on = False
        self.prev_l3 = l3
        active = self.on and running
        if active:
            self.ramp = min(f32(self.ramp + RAMP_STEP), 1.0)
        else:
            self.ramp = max(f32(self.ramp - 0.125), 0.0)
        m = record
        if m != 0 and m == self.motion and self.multiplier > 1.0:
            o = self.counters[m]
            if o > self.counter_last:
                self.counter_step = s32(o - self.counter_last)
            if 1 <= self.counter_step <= 4095:
                k = f32(f32(f32(f32(self.multiplier - 1.0) * PACE_RANGE) / MULTIPLIER_RANGE) + 1.0)
                t = int(f32(f32(1.0 - f32(k / self.multiplier)) * float(self.counter_step)))
                if 0 < t <= o:
                    self.counters[m] = o - t
        self.motion = m
        if m != 0:
            self.counter_last = self.counters[m]
        if active:
            if value('%08x' % self.actor_multiplier) == 1.0 or self.owns:
                self.actor_multiplier = bits(f32(f32(self.ramp * MULTIPLIER_RANGE) + 1.0))
                self.owns = True
                self.multiplier = value('%08x' % self.actor_multiplier)
            else:
                self.multiplier = 1.0
        else:
            if self.owns:
                self.actor_multiplier = ONE_BITS
                self.owns = False
            self.multiplier = 1.0
        return ['%08x' % self.actor_multiplier, '%d' % self.counters.get(m, 0)]


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    x = f32(f32(f32(f32(aw * bx) + f32(ax * bw)) + f32(ay * bz)) - f32(az * by))
    y = f32(f32(f32(f32(aw * by) - f32(ax * bz)) + f32(ay * bw)) + f32(az * bx))
    z = f32(f32(f32(f32(aw * bz) + f32(ax * by)) - f32(ay * bx)) + f32(az * bw))
    w = f32(f32(f32(f32(aw * bw) - f32(ax * bx)) - f32(ay * by)) - f32(az * bz))
    return [x, y, z, w]


def conj(q):
    return [-q[0], -q[1], -q[2], q[3]]


def about_x(angle):
    return [f32(math.sin(angle)), 0.0, 0.0, f32(math.cos(angle))]


class Pose:
    """Fresh caches of the bones 31 and 32, kept across the two calls."""

    def __init__(self):
        self.smoothed = {}

    def offset(self, bone, cur, p, s, v):
        # The game has put its own position in the bone before each call: it
        # is the base, and the smoothed position takes one step toward it.
        sm = self.smoothed.setdefault(bone, list(cur))
        for k in range(3):
            sm[k] = f32(sm[k] + f32(f32(cur[k] - sm[k]) * SMOOTHING))
        d = qmul(qmul(conj(p), v + [0.0]), p)
        return [f32(f32(f32(f32(cur[k] - sm[k]) * s) + sm[k]) + d[k]) for k in range(3)] + [cur[3]]

    def call(self, ramp, q1, q2, q4, q11, positions):
        a1 = f32(f32(f32(-24.0 * ramp) * PI) / 360.0)
        l1 = about_x(a1)
        r2 = qmul(qmul(qmul(conj(q1), l1), q1), q2)
        f = qmul(qmul(q1, r2), q4)
        a2 = f32(f32(f32(ramp * 17.0) * PI) / 360.0)
        r11 = qmul(qmul(qmul(conj(f), about_x(a2)), f), q11)
        s = f32(f32(ramp * SWING_RANGE) + 1.0)
        v = [0.0, f32(-6.0 * ramp), 0.0]
        moved = []
        for bone, cur in zip((31, 32), positions):
            moved.append(self.offset(bone, cur, f, s, v))
        return r2, r11, moved


def floats(words):
    return [value(w) for w in words]


out = []
sprint = Sprint()
for line in open(sys.argv[1]):
    words = line.split()
    if not words:
        continue
    if words[0] == 'S':
        game_multiplier = None if words[5] == '-' else int(words[5], 16)
        out.append(' '.join(sprint.call(words[1] == '1', int(words[2]), int(words[3], 16), int(words[4]),
                                        game_multiplier)))
        continue
    args = floats(words[1:])
    if words[0] == 'H':
        results = qmul(args[0:4], args[4:8])
    else:
        ramp = args[0]
        q = [args[1 + 4 * k:5 + 4 * k] for k in range(4)]
        p = [args[17 + 4 * k:21 + 4 * k] for k in range(4)]
        pose = Pose()
        r2, r11, first = pose.call(ramp, q[0], q[1], q[2], q[3], p[0:2])
        _, _, second = pose.call(ramp, q[0], q[1], q[2], q[3], p[2:4])
        results = r2 + r11 + first[0] + first[1] + second[0] + second[1]
    out.append(' '.join('%08x' % bits(x) for x in results))
print('\n'.join(out))

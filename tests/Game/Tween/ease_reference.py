#!/usr/bin/env python3
"""Reference values of the easing equations, as exact float bits.

Prints the table that EasingTests.cpp compares with, bit for bit. Regenerate
it (only when an equation is meant to change) with:

    python3 tests/Game/Tween/ease_reference.py > tests/Game/Tween/EaseReferenceTable.inc

Single precision is emulated with struct packing: every float operation is
done in double and rounded to float at once, which gives the correctly
rounded float result for +, -, *, / and square root. Terms the equations
take in double (the cosines and sines of the sine and elastic eases, every
power of two, the bounce thresholds) use plain Python floats and are rounded
to float where the equation takes them back.
"""

import math
import struct


def round32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def from_bits(b):
    return struct.unpack("<f", struct.pack("<I", b))[0]


class F:
    """A float: each operation rounds to single precision; plain numbers
    mixed in are float literals."""

    __slots__ = ("v",)

    def __init__(self, x):
        self.v = round32(float(x))

    @staticmethod
    def of(x):
        return x if isinstance(x, F) else F(x)

    def __add__(a, b):
        return F(a.v + F.of(b).v)

    def __radd__(a, b):
        return F(F.of(b).v + a.v)

    def __sub__(a, b):
        return F(a.v - F.of(b).v)

    def __rsub__(a, b):
        return F(F.of(b).v - a.v)

    def __mul__(a, b):
        return F(a.v * F.of(b).v)

    def __rmul__(a, b):
        return F(F.of(b).v * a.v)

    def __truediv__(a, b):
        return F(a.v / F.of(b).v)

    def __rtruediv__(a, b):
        return F(F.of(b).v / a.v)

    def __neg__(a):
        return F(-a.v)

    def __lt__(a, b):
        return a.v < F.of(b).v

    def __eq__(a, b):
        return a.v == F.of(b).v

    def __hash__(self):
        return hash(self.v)


def sqrt32(x):
    return F(math.sqrt(x.v))


def narrow(x):
    """A double term taken back into float arithmetic."""
    return F(x)


def pow2(exponent):
    """2^e of a float exponent, in double, narrowed."""
    return narrow(math.pow(2.0, exponent.v))


def sq(x):
    return x * x


def cube(x):
    return x * x * x


def fourth(x):
    return x * x * x * x


def fifth(x):
    return x * x * x * x * x


PI = math.pi

# --- The equations, one function each: (t, b, c, d) of F -> F ----------------


def linear(t, b, c, d):
    return c * (t / d) + b


def sine_in(t, b, c, d):
    u = t / d
    return -c * narrow(math.cos(u.v * PI / 2)) + c + b


def sine_out(t, b, c, d):
    u = t / d
    return c * narrow(math.sin(u.v * PI / 2)) + b


def sine_in_out(t, b, c, d):
    u = t / d
    return -c / 2 * (narrow(math.cos(PI * u.v)) - 1) + b


def quad_in(t, b, c, d):
    return c * sq(t / d) + b


def quad_out(t, b, c, d):
    u = t / d
    return -c * u * (u - 2) + b


def half_time(t, d):
    return t / (d / 2)


def quad_in_out(t, b, c, d):
    v = half_time(t, d)
    if v < 1:
        return c / 2 * sq(v) + b
    return -c / 2 * ((v - 1) * (v - 3) - 1) + b


def cubic_in(t, b, c, d):
    return c * cube(t / d) + b


def cubic_out(t, b, c, d):
    return c * (cube(t / d - 1) + 1) + b


def cubic_in_out(t, b, c, d):
    v = half_time(t, d)
    if v < 1:
        return c / 2 * cube(v) + b
    return c / 2 * (cube(v - 2) + 2) + b


def quart_in(t, b, c, d):
    return c * fourth(t / d) + b


def quart_out(t, b, c, d):
    return -c * (fourth(t / d - 1) - 1) + b


def quart_in_out(t, b, c, d):
    v = half_time(t, d)
    if v < 1:
        return c / 2 * fourth(v) + b
    return -c / 2 * (fourth(v - 2) - 2) + b


def quint_in(t, b, c, d):
    return c * fifth(t / d) + b


def quint_out(t, b, c, d):
    return c * (fifth(t / d - 1) + 1) + b


def quint_in_out(t, b, c, d):
    v = half_time(t, d)
    if v < 1:
        return c / 2 * fifth(v) + b
    return c / 2 * (fifth(v - 2) + 2) + b


def expo_in(t, b, c, d):
    if t == 0:
        return b
    return c * pow2(10 * (t / d - 1)) + b


def expo_out(t, b, c, d):
    if t == d:
        return b + c
    return c * (1 - pow2(-10 * (t / d))) + b


def expo_in_out(t, b, c, d):
    if t == 0:
        return b
    if t == d:
        return b + c
    v = half_time(t, d)
    if v < 1:
        return c / 2 * pow2(10 * (v - 1)) + b
    return c / 2 * (2 - pow2(-10 * (v - 1))) + b


def circ_in(t, b, c, d):
    return -c * (sqrt32(1 - sq(t / d)) - 1) + b


def circ_out(t, b, c, d):
    return c * sqrt32(1 - sq(t / d - 1)) + b


def circ_in_out(t, b, c, d):
    v = half_time(t, d)
    if v < 1:
        return -c / 2 * (sqrt32(1 - sq(v)) - 1) + b
    return c / 2 * (sqrt32(1 - sq(v - 2)) + 1) + b


def elastic_sine(x, p):
    """sin(x * 2 pi / p), the angle in double."""
    return narrow(math.sin(x.v * (2 * PI) / p.v))


def elastic_in(t, b, c, d):
    if t == 0:
        return b
    u = t / d
    if u == 1:
        return b + c
    p = F(0.3) * d
    s = p / 4
    return b - c * pow2(10 * (u - 1)) * elastic_sine((u - 1) * d - s, p)


def elastic_out(t, b, c, d):
    if t == 0:
        return b
    u = t / d
    if u == 1:
        return b + c
    p = F(0.3) * d
    s = p / 4
    return b + c + c * pow2(-10 * u) * elastic_sine(u * d - s, p)


def elastic_in_out(t, b, c, d):
    if t == 0:
        return b
    v = half_time(t, d)
    if v == 2:
        return b + c
    p = F(0.45) * d
    s = p / 4
    w = v - 1
    if v < 1:
        return b - F(0.5) * c * pow2(10 * w) * elastic_sine(w * d - s, p)
    return b + c + F(0.5) * c * pow2(-10 * w) * elastic_sine(w * d - s, p)


# 2 pi / 0.3 as a float constant; the angle itself is a float product.
PUNCH_ANGLE = F(2 * PI / 0.3)


def punch(t, b, c, d):
    if t == 0:
        return F(0)
    u = t / d
    if u == 1:
        return F(0)
    return c * pow2(-10 * u) * narrow(math.sin((u * PUNCH_ANGLE).v))


BACK = F(1.70158)
BACK_IN_OUT = F(2.5949094)


def back_in(t, b, c, d):
    u = t / d
    return c * sq(u) * ((BACK + 1) * u - BACK) + b


def back_out(t, b, c, d):
    w = t / d - 1
    return c * (sq(w) * ((BACK + 1) * w + BACK) + 1) + b


def back_in_out(t, b, c, d):
    v = half_time(t, d)
    s = BACK_IN_OUT
    if v < 1:
        return c / 2 * sq(v) * ((s + 1) * v - s) + b
    w = v - 2
    return c / 2 * (sq(w) * ((s + 1) * w + s) + 2) + b


def bounce_out(t, b, c, d):
    u = t / d
    # The thresholds are doubles; the offsets float constants.
    if u.v < 1 / 2.75:
        return c * F(7.5625) * sq(u) + b
    if u.v < 2 / 2.75:
        return c * (F(7.5625) * sq(u - F(1.5 / 2.75)) + F(0.75)) + b
    if u.v < 2.5 / 2.75:
        return c * (F(7.5625) * sq(u - F(2.25 / 2.75)) + F(0.9375)) + b
    return c * (F(7.5625) * sq(u - F(2.625 / 2.75)) + F(0.984375)) + b


def bounce_in(t, b, c, d):
    return c - bounce_out(d - t, F(0), c, d) + b


def bounce_in_out(t, b, c, d):
    if t < d / 2:
        return (c - bounce_out(d - 2 * t, F(0), c, d)) * F(0.5) + b
    return bounce_out(2 * t - d, F(0), c, d) * F(0.5) + c * F(0.5) + b


EASES = [
    ("Linear", linear),
    ("SineIn", sine_in),
    ("SineOut", sine_out),
    ("SineInOut", sine_in_out),
    ("QuadIn", quad_in),
    ("QuadOut", quad_out),
    ("QuadInOut", quad_in_out),
    ("CubicIn", cubic_in),
    ("CubicOut", cubic_out),
    ("CubicInOut", cubic_in_out),
    ("QuartIn", quart_in),
    ("QuartOut", quart_out),
    ("QuartInOut", quart_in_out),
    ("QuintIn", quint_in),
    ("QuintOut", quint_out),
    ("QuintInOut", quint_in_out),
    ("ExpoIn", expo_in),
    ("ExpoOut", expo_out),
    ("ExpoInOut", expo_in_out),
    ("CircIn", circ_in),
    ("CircOut", circ_out),
    ("CircInOut", circ_in_out),
    ("ElasticIn", elastic_in),
    ("ElasticOut", elastic_out),
    ("ElasticInOut", elastic_in_out),
    ("Punch", punch),
    ("BackIn", back_in),
    ("BackOut", back_out),
    ("BackInOut", back_in_out),
    ("BounceIn", bounce_in),
    ("BounceOut", bounce_out),
    ("BounceInOut", bounce_in_out),
]

# --- The cases ----------------------------------------------------------------

# (b, c, d, times): the unit ease, then other starts, changes and durations.
PARAMETER_SETS = [
    (0.0, 1.0, 1.0, [0.0, 0.001, 0.1, 0.25, 0.3, 0.5, 0.6, 0.75, 0.9, 0.999, 1.0]),
    (2.5, -3.7, 2.0, [0.0, 0.2, 0.5, 0.9, 1.0, 1.3, 1.5, 1.9, 2.0]),
    (-10.0, 0.7, 0.3, [0.0, 0.03, 0.1, 0.15, 0.2, 0.27, 0.3]),
    (1.25, 3.3, 1.7, [0.0, 0.17, 0.4, 0.6, 0.85, 1.1, 1.36, 1.6, 1.7]),
]


def below(x):
    """The float just below a positive float."""
    return from_bits(bits(x) - 1)


def bounce_thresholds():
    times = []
    for k in (1.0, 2.0, 2.5):
        at = round32(k / 2.75)
        times += [below(at), at]
    return times


# Points that matter for one ease, on the unit parameters: the bounce
# thresholds (and where BounceIn and BounceInOut reach them), the overshoot
# extremes of Back, and the first swings of Elastic and Punch.
EXTRA_UNIT_TIMES = {
    "BounceOut": bounce_thresholds(),
    "BounceIn": [(F(1) - F(x)).v for x in bounce_thresholds()],
    "BounceInOut": [(F(x) / 2).v for x in bounce_thresholds()] + [(F(1) - F(x) / 2).v for x in bounce_thresholds()],
    "BackIn": [0.42],
    "BackOut": [0.58],
    "BackInOut": [0.21, 0.79],
    "ElasticIn": [0.85, 0.925],
    "ElasticOut": [0.075, 0.15],
    "ElasticInOut": [0.2, 0.45, 0.55, 0.8],
    "Punch": [0.075, 0.225, 0.375],
}


def rows():
    for number, (name, equation) in enumerate(EASES):
        for b, c, d, times in PARAMETER_SETS:
            all_times = list(times)
            if (b, c, d) == (0.0, 1.0, 1.0):
                all_times += [x for x in EXTRA_UNIT_TIMES.get(name, []) if x not in times]
            for t in all_times:
                args = [F(t), F(b), F(c), F(d)]
                result = equation(*args)
                yield number, name, args, result


def main():
    print("// Generated by tests/Game/Tween/ease_reference.py; do not edit. Regenerate with:")
    print("//     python3 tests/Game/Tween/ease_reference.py > tests/Game/Tween/EaseReferenceTable.inc")
    print("// {ease type, t, b, c, d, result} as float bits.")
    for number, name, args, result in rows():
        fields = ", ".join("0x%08xu" % bits(a.v) for a in args)
        readable = " ".join("%s=%.9g" % (n, a.v) for n, a in zip("tbcd", args))
        print("{%d, %s, 0x%08xu}, // %s %s -> %.9g" % (number, fields, bits(result.v), name, readable, result.v))


if __name__ == "__main__":
    main()

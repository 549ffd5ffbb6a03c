#!/usr/bin/env python3
"""Second, independent computation of the SpookyHash V2 and CityHash64 1.1 test vectors.

Written from the published algorithm descriptions in a different style from the engine's code
(table-driven rounds, Python integers masked to 64 bits), so that a slip in one is unlikely to be
repeated in the other. Prints the tables that HashTests.cpp holds.
"""

M = (1 << 64) - 1


def rol(x, k):
    return ((x << k) | (x >> (64 - k))) & M


def ror(x, k):
    return x if k == 0 else ((x >> k) | (x << (64 - k))) & M


def le(b):
    return int.from_bytes(b, "little")


# ---- SpookyHash V2 -------------------------------------------------------------------------
SC = 0xDEADBEEFDEADBEEF
MIX_ROT = [11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46]
END_ROT = [44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54]
SHORT_MIX_ROT = [50, 52, 30, 41, 54, 48, 38, 37, 62, 34, 5, 36]
SHORT_END_ROT = [15, 52, 26, 51, 28, 9, 47, 54, 32, 25, 63]


def spooky_mix(s, words):
    for i in range(12):
        s[i] = (s[i] + words[i]) & M
        s[(i + 2) % 12] ^= s[(i + 10) % 12]
        s[(i + 11) % 12] ^= s[i]
        s[i] = rol(s[i], MIX_ROT[i])
        s[(i + 11) % 12] = (s[(i + 11) % 12] + s[(i + 1) % 12]) & M


def spooky_end_partial(h):
    for i in range(12):
        a, b, c = (i + 11) % 12, (i + 1) % 12, (i + 2) % 12
        h[a] = (h[a] + h[b]) & M
        h[c] ^= h[a]
        h[b] = rol(h[b], END_ROT[i])


def spooky_short_mix(h):
    for i in range(12):
        j = (2 + i) % 4
        h[j] = rol(h[j], SHORT_MIX_ROT[i])
        h[j] = (h[j] + h[(j + 1) % 4]) & M
        h[(j + 2) % 4] ^= h[j]


def spooky_short_end(h):
    for i in range(11):
        t, u = (3 + i) % 4, (2 + i) % 4
        h[t] ^= h[u]
        h[u] = rol(h[u], SHORT_END_ROT[i])
        h[t] = (h[t] + h[u]) & M


def spooky_short(msg, seed1, seed2):
    n = len(msg)
    h = [seed1, seed2, SC, SC]
    pos = 0
    if n > 15:
        while n - pos >= 32:
            w = [le(msg[pos + 8 * k:pos + 8 * k + 8]) for k in range(4)]
            h[2] = (h[2] + w[0]) & M
            h[3] = (h[3] + w[1]) & M
            spooky_short_mix(h)
            h[0] = (h[0] + w[2]) & M
            h[1] = (h[1] + w[3]) & M
            pos += 32
        if n - pos >= 16:
            h[2] = (h[2] + le(msg[pos:pos + 8])) & M
            h[3] = (h[3] + le(msg[pos + 8:pos + 16])) & M
            spooky_short_mix(h)
            pos += 16
    tail = msg[pos:]
    h[3] = (h[3] + (n << 56)) & M
    if tail:
        # Bytes 0-7 of the tail go into the third word, bytes 8-14 into the fourth.
        h[2] = (h[2] + le(tail[0:8])) & M
        h[3] = (h[3] + le(tail[8:16])) & M
    else:
        h[2] = (h[2] + SC) & M
        h[3] = (h[3] + SC) & M
    spooky_short_end(h)
    return h[0], h[1]


def spooky128(msg, seed1=0, seed2=0):
    if len(msg) < 192:
        return spooky_short(msg, seed1, seed2)
    s = [seed1, seed2, SC] * 4
    full = len(msg) // 96 * 96
    for pos in range(0, full, 96):
        spooky_mix(s, [le(msg[pos + 8 * k:pos + 8 * k + 8]) for k in range(12)])
    rest = msg[full:]
    block = bytearray(96)
    block[:len(rest)] = rest
    block[95] = len(rest)
    for k in range(12):
        s[k] = (s[k] + le(block[8 * k:8 * k + 8])) & M
    for _ in range(3):
        spooky_end_partial(s)
    return s[0], s[1]


# ---- CityHash64 1.1 ------------------------------------------------------------------------
K0 = 0xC3A5C85C97CB3127
K1 = 0xB492B66FBE98F273
K2 = 0x9AE16A3B2F90404F
KMUL = 0x9DDFEA08EB382D69


def smix(v):
    return v ^ (v >> 47)


def h16(u, v, mul=KMUL):
    a = smix(((u ^ v) * mul) & M)
    b = smix(((v ^ a) * mul) & M)
    return (b * mul) & M


def f64(s, i):
    return le(s[i:i + 8])


def f32(s, i):
    return le(s[i:i + 4])


def bswap(v):
    return int.from_bytes(v.to_bytes(8, "little"), "big")


def city_0_16(s):
    n = len(s)
    mul = (K2 + 2 * n) & M
    if n >= 8:
        a = (f64(s, 0) + K2) & M
        b = f64(s, n - 8)
        c = (ror(b, 37) * mul + a) & M
        d = ((ror(a, 25) + b) * mul) & M
        return h16(c, d, mul)
    if n >= 4:
        return h16((n + (f32(s, 0) << 3)) & M, f32(s, n - 4), mul)
    if n > 0:
        y = s[0] + (s[n >> 1] << 8)
        z = n + (s[n - 1] << 2)
        return (smix(((y * K2) ^ (z * K0)) & M) * K2) & M
    return K2


def city_17_32(s):
    n = len(s)
    mul = (K2 + 2 * n) & M
    a = (f64(s, 0) * K1) & M
    b = f64(s, 8)
    c = (f64(s, n - 8) * mul) & M
    d = (f64(s, n - 16) * K2) & M
    return h16((ror((a + b) & M, 43) + ror(c, 30) + d) & M, (a + ror((b + K2) & M, 18) + c) & M, mul)


def city_33_64(s):
    n = len(s)
    mul = (K2 + 2 * n) & M
    a = (f64(s, 0) * K2) & M
    b = f64(s, 8)
    c = f64(s, n - 24)
    d = f64(s, n - 32)
    e = (f64(s, 16) * K2) & M
    f = (f64(s, 24) * 9) & M
    g = f64(s, n - 8)
    h = (f64(s, n - 16) * mul) & M
    u = (ror((a + g) & M, 43) + (ror(b, 30) + c) * 9) & M
    v = ((((a + g) & M) ^ d) + f + 1) & M
    w = (bswap(((u + v) * mul) & M) + h) & M
    x = (ror((e + f) & M, 42) + c) & M
    y = ((bswap(((v + w) * mul) & M) + g) * mul) & M
    z = (e + f + c) & M
    a = (bswap(((x + z) * mul + y) & M) + b) & M
    b = (smix(((z + a) * mul + d + h) & M) * mul) & M
    return (b + x) & M


def weak32(s, i, a, b):
    w, x, y, z = f64(s, i), f64(s, i + 8), f64(s, i + 16), f64(s, i + 24)
    a = (a + w) & M
    b = ror((b + a + z) & M, 21)
    c = a
    a = (a + x + y) & M
    b = (b + ror(a, 44)) & M
    return (a + z) & M, (b + c) & M


def city64(s):
    n = len(s)
    if n <= 16:
        return city_0_16(s)
    if n <= 32:
        return city_17_32(s)
    if n <= 64:
        return city_33_64(s)
    x = f64(s, n - 40)
    y = (f64(s, n - 16) + f64(s, n - 56)) & M
    z = h16((f64(s, n - 48) + n) & M, f64(s, n - 24))
    v = weak32(s, n - 64, n, z)
    w = weak32(s, n - 32, (y + K1) & M, x)
    x = (x * K1 + f64(s, 0)) & M
    for p in range(0, (n - 1) // 64 * 64, 64):
        x = (ror((x + y + v[0] + f64(s, p + 8)) & M, 37) * K1) & M
        y = (ror((y + v[1] + f64(s, p + 48)) & M, 42) * K1) & M
        x ^= w[1]
        y = (y + v[0] + f64(s, p + 40)) & M
        z = (ror((z + w[0]) & M, 33) * K1) & M
        v = weak32(s, p, (v[1] * K1) & M, (x + w[0]) & M)
        w = weak32(s, p + 32, (z + w[1]) & M, (y + f64(s, p + 16)) & M)
        x, z = z, x
    return h16((h16(v[0], w[0]) + smix(y) * K1 + z) & M, (h16(v[1], w[1]) + x) & M)


# ---- test data, the same as the C++ test builds -------------------------------------------
def spooky_message(n):
    return bytes((i + 128) & 0xFF for i in range(n))


def city_message(n):
    # A small xorshift-multiply stream, byte per step.
    out = bytearray()
    a, b = 9, 777
    for i in range(n):
        a = (a + b) & M
        b = (b + a) & M
        a = ((a ^ (a >> 41)) * K0) & M
        b = (((b ^ (b >> 41)) * K0) + i) & M
        out.append((b >> 37) & 0xFF)
    return bytes(out)


if __name__ == "__main__":
    for seeds in [(0, 0), (0x0123456789ABCDEF, 0xFEDCBA9876543210)]:
        print("spooky seeds", hex(seeds[0]), hex(seeds[1]))
        for n in [0, 1, 7, 8, 15, 16, 31, 32, 95, 96, 97, 191, 192, 193, 287, 288, 300]:
            h1, h2 = spooky128(spooky_message(n), *seeds)
            print("    {%d, 0x%016xULL, 0x%016xULL}," % (n, h1, h2))
    print("spooky hash32 0..7", ["0x%08x" % (spooky128(spooky_message(n))[0] & 0xFFFFFFFF) for n in range(8)])
    print("city")
    for n in [0, 1, 3, 4, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200, 1000]:
        print("    {%d, 0x%016xULL}," % (n, city64(city_message(n))))

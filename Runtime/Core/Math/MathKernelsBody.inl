// The kernel bodies, compiled twice by MathKernels.cpp: once for the FMA unit and once for the
// baseline instruction set, where the fused multiply-add is computed exactly per lane.
// Expects CORVA_KERNELS_USE_FMA to be 0 or 1, CORVA_KERNEL_TARGET to be the matching function
// attribute (empty for the baseline) and <immintrin.h>, <cmath>, <cstring> to be included.

static inline CORVA_KERNEL_TARGET __m128 Madd(__m128 a, __m128 b, __m128 c)
{
#if CORVA_KERNELS_USE_FMA
    return _mm_fmadd_ps(a, b, c);
#else
    alignas(16) float va[4], vb[4], vc[4];
    _mm_store_ps(va, a);
    _mm_store_ps(vb, b);
    _mm_store_ps(vc, c);
    for (int i = 0; i < 4; ++i)
        va[i] = std::fma(va[i], vb[i], vc[i]);
    return _mm_load_ps(va);
#endif
}

template <int i> static inline CORVA_KERNEL_TARGET __m128 Splat(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
}

static inline CORVA_KERNEL_TARGET __m128 Load4(const void* p)
{
    return _mm_loadu_ps(static_cast<const float*>(p));
}

// Exactly 12 bytes; the fourth lane is 0.
static inline CORVA_KERNEL_TARGET __m128 Load3(const void* p)
{
    const float* f = static_cast<const float*>(p);
    __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(f));
    return _mm_movelh_ps(xy, _mm_load_ss(f + 2));
}

static inline CORVA_KERNEL_TARGET void Store4(void* p, __m128 v)
{
    _mm_storeu_ps(static_cast<float*>(p), v);
}

static inline CORVA_KERNEL_TARGET void Store3(void* p, __m128 v)
{
    float* f = static_cast<float*>(p);
    _mm_storel_pi(reinterpret_cast<__m64*>(f), v);
    _mm_store_ss(f + 2, _mm_movehl_ps(v, v));
}

// (v.x, v.y, v.z, w.w)
static inline CORVA_KERNEL_TARGET __m128 WithW(__m128 v, __m128 w)
{
    return _mm_shuffle_ps(v, _mm_unpackhi_ps(v, w), _MM_SHUFFLE(3, 0, 1, 0));
}

struct Columns
{
    __m128 c0, c1, c2, c3;
};

static inline CORVA_KERNEL_TARGET Columns LoadColumns(const float* m)
{
    return Columns{Load4(m), Load4(m + 4), Load4(m + 8), Load4(m + 12)};
}

static inline CORVA_KERNEL_TARGET void StoreColumns(float* m, const Columns& c)
{
    Store4(m, c.c0);
    Store4(m + 4, c.c1);
    Store4(m + 8, c.c2);
    Store4(m + 12, c.c3);
}

// a.c0 * b.x, then + a.c1 * b.y, + a.c2 * b.z, + a.c3 * b.w by fused multiply-adds.
static inline CORVA_KERNEL_TARGET __m128 ProductColumn(const Columns& a, __m128 b)
{
    __m128 r = _mm_mul_ps(a.c0, Splat<0>(b));
    r = Madd(a.c1, Splat<1>(b), r);
    r = Madd(a.c2, Splat<2>(b), r);
    return Madd(a.c3, Splat<3>(b), r);
}

static inline CORVA_KERNEL_TARGET Columns Product(const Columns& a, const Columns& b)
{
    return Columns{ProductColumn(a, b.c0), ProductColumn(a, b.c1), ProductColumn(a, b.c2), ProductColumn(a, b.c3)};
}

static CORVA_KERNEL_TARGET void MatrixProduct4x4Impl(const float* a, const float* b, float* out)
{
    // Everything is read before anything is written, so out may alias a or b.
    Columns ca = LoadColumns(a);
    Columns cb = LoadColumns(b);
    StoreColumns(out, Product(ca, cb));
}

static CORVA_KERNEL_TARGET void MatrixProductArray4x4Impl(const float* a, const float* b, float* out, size_t count)
{
    if (count == 0)
        return;
    Columns ca = LoadColumns(a);
    Columns cb = LoadColumns(b);
    for (size_t i = 0;;)
    {
        Columns r = Product(ca, cb);
        if (++i == count)
        {
            StoreColumns(out + 16 * (i - 1), r);
            break;
        }
        ca = LoadColumns(a + 16 * i);
        cb = LoadColumns(b + 16 * i);
        StoreColumns(out + 16 * (i - 1), r);
    }
}

static CORVA_KERNEL_TARGET void MatrixProductChainArray4x4Impl(const float* base, const float* a, const float* b,
                                                               float* out, size_t count)
{
    if (count == 0)
        return;
    const Columns cbase = LoadColumns(base);
    Columns ca = LoadColumns(a);
    Columns cb = LoadColumns(b);
    for (size_t i = 0;;)
    {
        Columns r = Product(Product(cbase, ca), cb);
        if (++i == count)
        {
            StoreColumns(out + 16 * (i - 1), r);
            break;
        }
        ca = LoadColumns(a + 16 * i);
        cb = LoadColumns(b + 16 * i);
        StoreColumns(out + 16 * (i - 1), r);
    }
}

static inline CORVA_KERNEL_TARGET __m128 TransformDirection(const Columns& m, __m128 d)
{
    __m128 r = _mm_mul_ps(m.c0, Splat<0>(d));
    r = Madd(m.c1, Splat<1>(d), r);
    return Madd(m.c2, Splat<2>(d), r);
}

// Positions are written with a whole 16-byte store whose surplus the next store overwrites,
// except for the last vertex, which gets exact stores so the output needs no slack.
template <int kGroup, int kWords>
static CORVA_KERNEL_TARGET void TransformVerticesImpl(const void* in, const void* inEnd, const void* extra,
                                                      const float* matrix, void* out, size_t stride,
                                                      const void* tangent)
{
    const Columns m = LoadColumns(matrix);
    const uint8_t* src = static_cast<const uint8_t*>(in);
    const uint8_t* end = static_cast<const uint8_t*>(inEnd);
    const uint8_t* ext = static_cast<const uint8_t*>(extra);
    const uint8_t* tan = static_cast<const uint8_t*>(tangent);
    uint8_t* dst = static_cast<uint8_t*>(out);
    // An empty range would otherwise still write one vertex.
    if (src >= end)
        return;
    do
    {
        const bool last = src + stride >= end;
        // A whole load reads past the position only into this or the next vertex.
        const __m128 p = last ? Load3(src) : Load4(src);
        __m128 pos = Madd(m.c0, Splat<0>(p), m.c3);
        if (kGroup == 0)
        {
            pos = _mm_add_ps(pos, _mm_mul_ps(m.c1, Splat<1>(p)));
            pos = _mm_add_ps(pos, _mm_mul_ps(m.c2, Splat<2>(p)));
        }
        else
        {
            pos = Madd(m.c1, Splat<1>(p), pos);
            pos = Madd(m.c2, Splat<2>(p), pos);
        }
        if (last)
            Store3(dst, pos);
        else
            Store4(dst, pos);
        dst += 12;

        if (kGroup >= 1)
        {
            const __m128 n = last ? Load3(src + 12) : Load4(src + 12);
            const __m128 nrm = TransformDirection(m, n);
            if (last)
                Store3(dst, nrm);
            else
                Store4(dst, nrm);
            dst += 12;
        }

        if (kWords > 0)
        {
            std::memcpy(dst, ext, 4 * kWords);
            dst += 4 * kWords;
            ext += stride;
        }

        if (kGroup == 2)
        {
            const __m128 t = Load4(tan);
            Store4(dst, WithW(TransformDirection(m, t), t));
            dst += 16;
            tan += stride;
        }
        src += stride;
    } while (src < end);
}

static inline CORVA_KERNEL_TARGET __m128 TransformSpritePosition(const Columns& m, __m128 p)
{
    __m128 pos = Madd(m.c0, Splat<0>(p), m.c3);
    pos = _mm_add_ps(pos, _mm_mul_ps(m.c1, Splat<1>(p)));
    return _mm_add_ps(pos, _mm_mul_ps(m.c2, Splat<2>(p)));
}

// kForm: 0 plain, 1 with normal, 2 with normal and tangent.
template <int kForm>
static CORVA_KERNEL_TARGET void TransformSpriteVerticesImpl(const void* in, const void* inEnd, const float* matrix,
                                                            void* out, uint32_t color)
{
    const size_t kInStride = 20;
    const Columns m = LoadColumns(matrix);
    // A sign flip, not 0 - c2: a zero component becomes -0 as negation gives it.
    const __m128 normal = _mm_xor_ps(m.c2, _mm_set1_ps(-0.0f));
    const __m128 tangent = WithW(m.c0, _mm_set1_ps(-1.0f));
    const uint8_t* src = static_cast<const uint8_t*>(in);
    const uint8_t* end = static_cast<const uint8_t*>(inEnd);
    uint8_t* dst = static_cast<uint8_t*>(out);
    // An empty range would otherwise still write one vertex.
    if (src >= end)
        return;
    do
    {
        // The 16 bytes at the position stay inside the 20-byte vertex.
        const __m128 pos = TransformSpritePosition(m, Load4(src));
        Store4(dst, pos); // the surplus lands in the normal or colour, written next
        dst += 12;
        if (kForm >= 1)
        {
            Store4(dst, normal);
            dst += 12;
        }
        std::memcpy(dst, &color, 4);
        std::memcpy(dst + 4, src + 12, 8);
        dst += 12;
        if (kForm == 2)
        {
            Store4(dst, tangent);
            dst += 16;
        }
        src += kInStride;
    } while (src < end);
}

template <int kBones> static inline CORVA_KERNEL_TARGET Columns BlendBones(const float* bones, const uint8_t* influence)
{
    if (kBones == 1)
    {
        uint32_t i0;
        std::memcpy(&i0, influence, 4);
        return LoadColumns(bones + 16 * size_t(i0));
    }
    float w[kBones];
    uint32_t idx[kBones];
    std::memcpy(w, influence, sizeof(w));
    std::memcpy(idx, influence + sizeof(w), sizeof(idx));
    Columns b = LoadColumns(bones + 16 * size_t(idx[0]));
    __m128 w0 = _mm_set1_ps(w[0]);
    Columns r{_mm_mul_ps(b.c0, w0), _mm_mul_ps(b.c1, w0), _mm_mul_ps(b.c2, w0), _mm_mul_ps(b.c3, w0)};
    for (int k = 1; k < kBones; ++k)
    {
        b = LoadColumns(bones + 16 * size_t(idx[k]));
        __m128 wk = _mm_set1_ps(w[k]);
        r.c0 = Madd(b.c0, wk, r.c0);
        r.c1 = Madd(b.c1, wk, r.c1);
        r.c2 = Madd(b.c2, wk, r.c2);
        r.c3 = Madd(b.c3, wk, r.c3);
    }
    return r;
}

template <int kBones, int kForm>
static CORVA_KERNEL_TARGET void SkinVerticesImpl(const float* bones, const void* in, const void* inEnd,
                                                 const void* influences, void* out)
{
    const size_t kStride = kForm == 0 ? 12 : (kForm == 1 ? 24 : 40);
    const size_t kInfluenceSize = kBones == 1 ? 4 : 8 * kBones;
    const uint8_t* src = static_cast<const uint8_t*>(in);
    const uint8_t* end = static_cast<const uint8_t*>(inEnd);
    const uint8_t* inf = static_cast<const uint8_t*>(influences);
    uint8_t* dst = static_cast<uint8_t*>(out);
    // An empty range would otherwise still write one vertex.
    if (src >= end)
        return;
    do
    {
        const bool last = src + kStride >= end;
        const Columns m = BlendBones<kBones>(bones, inf);
        const __m128 p = last ? Load3(src) : Load4(src);
        __m128 pos = _mm_mul_ps(m.c0, Splat<0>(p));
        pos = Madd(m.c1, Splat<1>(p), pos);
        pos = Madd(m.c2, Splat<2>(p), pos);
        pos = _mm_add_ps(pos, m.c3);
        if (kForm >= 1)
        {
            const __m128 n = last && kForm == 1 ? Load3(src + 12) : Load4(src + 12);
            Store4(dst, pos);
            const __m128 nrm = TransformDirection(m, n);
            if (kForm == 2)
            {
                const __m128 t = Load4(src + 24);
                Store4(dst + 12, nrm);
                Store4(dst + 24, WithW(TransformDirection(m, t), t));
            }
            else if (last)
                Store3(dst + 12, nrm);
            else
                Store4(dst + 12, nrm);
        }
        else if (last)
            Store3(dst, pos);
        else
            Store4(dst, pos);
        src += kStride;
        dst += kStride;
        inf += kInfluenceSize;
    } while (src < end);
}

// The generic loop of TransformVerticesStrided, compiled twice by
// TransformVerticesStrided.cpp: once for the FMA unit and once for the
// baseline instruction set. Expects CORVA_LOOP_TARGET to be the function
// attribute (empty for the baseline) and Axes and Setup to be declared.

// Results go straight to the output, one float at a time: packed through
// a local array they would be stored as floats and reloaded as wider words,
// which stalls on every vertex.
inline CORVA_LOOP_TARGET void StoreFloat(uint8_t* out, float value)
{
    std::memcpy(out, &value, 4);
}

// The same for the inputs: each float loaded on its own, not a block copy
// through the stack.
inline CORVA_LOOP_TARGET float LoadFloat(const uint8_t* in)
{
    float value;
    std::memcpy(&value, in, 4);
    return value;
}

struct Float4
{
    float v[4];
};

inline CORVA_LOOP_TARGET Float4 LoadFloats(const uint8_t* in, int count)
{
    Float4 f{};
    for (int i = 0; i < count; ++i)
        f.v[i] = LoadFloat(in + 4 * i);
    return f;
}

// c0 * x, then + c1 * y and + c2 * z fused, as the kernels' direction transform.
inline CORVA_LOOP_TARGET void TransformDirection(const Axes& m, const float* in, uint8_t* out)
{
    for (int i = 0; i < 3; ++i)
    {
        float r = m.c[0][i] * in[0];
        r = std::fma(m.c[1][i], in[1], r);
        StoreFloat(out + 4 * i, std::fma(m.c[2][i], in[2], r));
    }
}

// The kernels fuse the y and z terms of a position only in the layouts with
// a normal; the generic loop does the same so both give the same bits.
template <bool kFused> inline CORVA_LOOP_TARGET void TransformPosition(const float* m, const float* in, uint8_t* out)
{
    for (int i = 0; i < 3; ++i)
    {
        float r = std::fma(m[i], in[0], m[12 + i]);
        if (kFused)
        {
            r = std::fma(m[4 + i], in[1], r);
            r = std::fma(m[8 + i], in[2], r);
        }
        else
        {
            r = r + m[4 + i] * in[1];
            r = r + m[8 + i] * in[2];
        }
        StoreFloat(out + 4 * i, r);
    }
}

// kWords: the copied word count when it is known here (-1: copyWords).
template <bool kSourceNormal, bool kSourceTangent, bool kGenerate, int kWords>
CORVA_LOOP_TARGET void GenericLoop(uint8_t* out, const Setup& s, uint32_t count, const uint8_t* position,
                                   int32_t normalOffset, int32_t tangentOffset, uint32_t stride, const uint8_t* copied,
                                   uint32_t copyStride, uint32_t runtimeWords, uint32_t flags, uint32_t color)
{
    const uint32_t copyWords = kWords >= 0 ? uint32_t(kWords) : runtimeWords;
    const float* m = s.position.GetPtr();
    const bool generateNormal = kGenerate && !kSourceNormal && (flags & kTransformGenerateNormal) != 0;
    const bool writeColor = kGenerate && (flags & kTransformWriteColor) != 0;
    const bool padZeros = kGenerate && (flags & kTransformPadZeros) != 0;
    const bool generateTangent = kGenerate && !kSourceTangent && (flags & kTransformGenerateTangent) != 0;
    for (uint32_t v = 0; v < count; ++v)
    {
        TransformPosition<kSourceNormal>(m, LoadFloats(position, 3).v, out);
        out += 12;
        if (kSourceNormal)
        {
            TransformDirection(s.normal, LoadFloats(position + normalOffset, 3).v, out);
            out += 12;
        }
        else if (generateNormal)
        {
            std::memcpy(out, s.generatedNormal, 12);
            out += 12;
        }
        if (writeColor)
        {
            std::memcpy(out, &color, 4);
            out += 4;
        }
        if (kWords > 0)
        {
            // A copy of known length: a few moves.
            std::memcpy(out, copied, 4 * size_t(kWords));
            out += 4 * size_t(kWords);
            copied += copyStride;
        }
        else if (kWords < 0 && copyWords != 0)
        {
            // Word by word: a copy of variable length would be a call per vertex.
            for (uint32_t w = 0; w < copyWords; ++w)
                std::memcpy(out + 4 * w, copied + 4 * w, 4);
            out += 4 * size_t(copyWords);
            copied += copyStride;
        }
        if (padZeros)
        {
            std::memset(out, 0, 8);
            out += 8;
        }
        if (kSourceTangent)
        {
            const Float4 in = LoadFloats(position + tangentOffset, 4);
            TransformDirection(s.tangent, in.v, out);
            StoreFloat(out + 12, in.v[3]);
            out += 16;
        }
        else if (generateTangent)
        {
            std::memcpy(out, s.generatedTangent, 16);
            out += 16;
        }
        position += stride;
    }
}

template <bool kSourceNormal, bool kSourceTangent, bool kGenerate>
CORVA_LOOP_TARGET void GenericWords(uint8_t* out, const Setup& s, uint32_t count, const uint8_t* position,
                                    int32_t normalOffset, int32_t tangentOffset, uint32_t stride, const uint8_t* copied,
                                    uint32_t copyStride, uint32_t copyWords, uint32_t flags, uint32_t color)
{
    // The common attribute blocks (texture coordinates, a colour word) by
    // their length, the rest word by word.
#define CORVA_WORDS(n)                                                                                                 \
    GenericLoop<kSourceNormal, kSourceTangent, kGenerate, n>(out, s, count, position, normalOffset, tangentOffset,     \
                                                             stride, copied, copyStride, copyWords, flags, color)
    switch (copyWords)
    {
    case 0:
        return CORVA_WORDS(0);
    case 1:
        return CORVA_WORDS(1);
    case 2:
        return CORVA_WORDS(2);
    case 3:
        return CORVA_WORDS(3);
    case 4:
        return CORVA_WORDS(4);
    default:
        return CORVA_WORDS(-1);
    }
#undef CORVA_WORDS
}

template <bool kSourceNormal, bool kSourceTangent>
CORVA_LOOP_TARGET void GenericPick(uint8_t* out, const Setup& s, uint32_t count, const uint8_t* position,
                                   int32_t normalOffset, int32_t tangentOffset, uint32_t stride, const uint8_t* copied,
                                   uint32_t copyStride, uint32_t copyWords, uint32_t flags, uint32_t color)
{
    if ((flags & 0x0F) != 0)
        GenericWords<kSourceNormal, kSourceTangent, true>(out, s, count, position, normalOffset, tangentOffset, stride,
                                                          copied, copyStride, copyWords, flags, color);
    else
        GenericWords<kSourceNormal, kSourceTangent, false>(out, s, count, position, normalOffset, tangentOffset, stride,
                                                           copied, copyStride, copyWords, flags, color);
}

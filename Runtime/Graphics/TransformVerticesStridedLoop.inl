// The generic loop of TransformVerticesStrided, compiled twice by
// TransformVerticesStrided.cpp: once for the FMA unit and once for the
// baseline instruction set. Expects CORVA_LOOP_TARGET to be the function
// attribute (empty for the baseline) and Axes and Setup to be declared.

// c0 * x, then + c1 * y and + c2 * z fused, as the kernels' direction transform.
inline CORVA_LOOP_TARGET void TransformDirection(const Axes& m, const float* in, float* out)
{
    for (int i = 0; i < 3; ++i)
    {
        float r = m.c[0][i] * in[0];
        r = std::fma(m.c[1][i], in[1], r);
        out[i] = std::fma(m.c[2][i], in[2], r);
    }
}

// The kernels fuse the y and z terms of a position only in the layouts with
// a normal; the generic loop does the same so both give the same bits.
template <bool kFused> inline CORVA_LOOP_TARGET void TransformPosition(const float* m, const float* in, float* out)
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
        out[i] = r;
    }
}

template <bool kSourceNormal, bool kSourceTangent, bool kGenerate>
CORVA_LOOP_TARGET void GenericLoop(uint8_t* out, const Setup& s, uint32_t count, const uint8_t* position,
                                   int32_t normalOffset, int32_t tangentOffset, uint32_t stride, const uint8_t* copied,
                                   uint32_t copyStride, uint32_t copyWords, uint32_t flags, uint32_t color)
{
    const float* m = s.position.GetPtr();
    const bool generateNormal = kGenerate && !kSourceNormal && (flags & kTransformGenerateNormal) != 0;
    const bool writeColor = kGenerate && (flags & kTransformWriteColor) != 0;
    const bool padZeros = kGenerate && (flags & kTransformPadZeros) != 0;
    const bool generateTangent = kGenerate && !kSourceTangent && (flags & kTransformGenerateTangent) != 0;
    for (uint32_t v = 0; v < count; ++v)
    {
        float in[4];
        float result[4];
        std::memcpy(in, position, 12);
        TransformPosition<kSourceNormal>(m, in, result);
        std::memcpy(out, result, 12);
        out += 12;
        if (kSourceNormal)
        {
            std::memcpy(in, position + normalOffset, 12);
            TransformDirection(s.normal, in, result);
            std::memcpy(out, result, 12);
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
        if (copyWords != 0)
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
            std::memcpy(in, position + tangentOffset, 16);
            TransformDirection(s.tangent, in, result);
            result[3] = in[3];
            std::memcpy(out, result, 16);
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

template <bool kSourceNormal, bool kSourceTangent>
CORVA_LOOP_TARGET void GenericPick(uint8_t* out, const Setup& s, uint32_t count, const uint8_t* position,
                                   int32_t normalOffset, int32_t tangentOffset, uint32_t stride, const uint8_t* copied,
                                   uint32_t copyStride, uint32_t copyWords, uint32_t flags, uint32_t color)
{
    if ((flags & 0x0F) != 0)
        GenericLoop<kSourceNormal, kSourceTangent, true>(out, s, count, position, normalOffset, tangentOffset, stride,
                                                         copied, copyStride, copyWords, flags, color);
    else
        GenericLoop<kSourceNormal, kSourceTangent, false>(out, s, count, position, normalOffset, tangentOffset, stride,
                                                          copied, copyStride, copyWords, flags, color);
}

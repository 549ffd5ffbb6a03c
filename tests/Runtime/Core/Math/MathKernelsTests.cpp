#include "Runtime/Core/Math/MathKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Runs every test on both the FMA and the baseline path (the same on machines without FMA).
class MathKernels : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        m_Previous = MathKernelsUseFMA();
        SetMathKernelsUseFMA(GetParam());
    }
    void TearDown() override { SetMathKernelsUseFMA(m_Previous); }

private:
    bool m_Previous = false;
};

INSTANTIATE_TEST_SUITE_P(Paths, MathKernels, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "FMA" : "Baseline"; });

// A matrix with awkward values so that rounding differences between orders of operations show.
void MakeMatrix(float* m, float seed)
{
    for (int i = 0; i < 16; ++i)
        m[i] = std::sin(seed + 0.7f * float(i)) * (1.0f + 0.37f * float(i)) + 0.1f / (1.0f + seed);
}

// Column j of a*b: a.c0*b.x first, then fused multiply-adds of c1, c2, c3.
void ReferenceProduct(const float* a, const float* b, float* out)
{
    for (int j = 0; j < 4; ++j)
        for (int r = 0; r < 4; ++r)
        {
            float v = a[r] * b[4 * j];
            v = std::fma(a[4 + r], b[4 * j + 1], v);
            v = std::fma(a[8 + r], b[4 * j + 2], v);
            out[4 * j + r] = std::fma(a[12 + r], b[4 * j + 3], v);
        }
}

void ExpectSameBits(const float* expected, const float* actual, int count, const char* what)
{
    EXPECT_EQ(std::memcmp(expected, actual, sizeof(float) * size_t(count)), 0) << what;
}

TEST_P(MathKernels, MatrixProductMatchesFusedOrderAndAllowsAliasing)
{
    float a[16], b[16], expected[16], out[16];
    MakeMatrix(a, 1.0f);
    MakeMatrix(b, 2.5f);
    ReferenceProduct(a, b, expected);

    MatrixProduct4x4(a, b, out);
    ExpectSameBits(expected, out, 16, "separate output");

    float aliasA[16], aliasB[16];
    std::memcpy(aliasA, a, sizeof(a));
    std::memcpy(aliasB, b, sizeof(b));
    MatrixProduct4x4(aliasA, b, aliasA);
    ExpectSameBits(expected, aliasA, 16, "output is a");
    MatrixProduct4x4(a, aliasB, aliasB);
    ExpectSameBits(expected, aliasB, 16, "output is b");

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float m[16];
    std::memcpy(m, a, sizeof(a));
    MatrixProduct4x4(m, identity, m);
    ExpectSameBits(a, m, 16, "m * identity");
    MatrixProduct4x4(identity, a, out);
    ExpectSameBits(a, out, 16, "identity * m");
}

TEST_P(MathKernels, ArrayAndChainProductsAndTranspose)
{
    const size_t kCount = 3;
    float base[16], a[16 * kCount], b[16 * kCount], out[16 * kCount], chain[16 * kCount];
    MakeMatrix(base, 0.3f);
    for (size_t i = 0; i < kCount; ++i)
    {
        MakeMatrix(a + 16 * i, 1.0f + float(i));
        MakeMatrix(b + 16 * i, 5.0f + float(i));
    }
    MatrixProductArray4x4(a, b, out, kCount);
    MatrixProductChainArray4x4(base, a, b, chain, kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        float expected[16], ba[16], expectedChain[16];
        ReferenceProduct(a + 16 * i, b + 16 * i, expected);
        ExpectSameBits(expected, out + 16 * i, 16, "array product");
        ReferenceProduct(base, a + 16 * i, ba);
        ReferenceProduct(ba, b + 16 * i, expectedChain);
        ExpectSameBits(expectedChain, chain + 16 * i, 16, "chain product");
    }

    float t[16];
    TransposeMatrix4x4(a, t);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t[4 * c + r], a[4 * r + c]);
    float copy[16];
    CopyMatrix4x4(a, copy);
    ExpectSameBits(a, copy, 16, "copy");
}

// Expected position of the vertex kernels: group 0 adds the y and z products separately.
void ReferencePosition(const float* m, const float* p, bool fusedAll, float* out)
{
    for (int r = 0; r < 3; ++r)
    {
        float v = std::fma(m[r], p[0], m[12 + r]);
        if (fusedAll)
        {
            v = std::fma(m[4 + r], p[1], v);
            v = std::fma(m[8 + r], p[2], v);
        }
        else
        {
            v = v + m[4 + r] * p[1];
            v = v + m[8 + r] * p[2];
        }
        out[r] = v;
    }
}

void ReferenceDirection(const float* m, const float* d, float* out)
{
    for (int r = 0; r < 3; ++r)
    {
        float v = m[r] * d[0];
        v = std::fma(m[4 + r], d[1], v);
        out[r] = std::fma(m[8 + r], d[2], v);
    }
}

TEST_P(MathKernels, VertexTransformTableProducesPackedVertices)
{
    float m[16];
    MakeMatrix(m, 0.9f);
    const size_t kVertices = 4;
    for (int group = 0; group < 3; ++group)
    {
        for (int k = 0; k <= kVertexKernelMaxExtraWords; ++k)
        {
            // Input vertex: position, [normal], k extra words, [tangent], 4 bytes of padding.
            const size_t normalBytes = group >= 1 ? 12 : 0;
            const size_t extraOffset = 12 + normalBytes;
            const size_t tangentOffset = extraOffset + 4 * size_t(k);
            const size_t stride = tangentOffset + (group == 2 ? 16 : 0) + 4;
            const size_t outSize = 12 + normalBytes + 4 * size_t(k) + (group == 2 ? 16 : 0);
            ASSERT_EQ(outSize, size_t(group == 0 ? 12 : (group == 1 ? 24 : 40)) + 4 * size_t(k));

            std::vector<float> in(kVertices * stride / 4);
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = std::cos(float(i) * 1.3f) * float(1 + i % 7);
            // Sized exactly: the kernel must not write past the last vertex.
            std::vector<uint8_t> out(kVertices * outSize);
            const uint8_t* first = reinterpret_cast<const uint8_t*>(in.data());
            VertexTransformKernelTable[6 * group + k](first, first + kVertices * stride, first + extraOffset, m,
                                                      out.data(), stride, first + tangentOffset);

            for (size_t v = 0; v < kVertices; ++v)
            {
                const float* vin = in.data() + v * stride / 4;
                const uint8_t* vout = out.data() + v * outSize;
                float expected[4];
                ReferencePosition(m, vin, group >= 1, expected);
                ExpectSameBits(expected, reinterpret_cast<const float*>(vout), 3, "position");
                size_t at = 12;
                if (group >= 1)
                {
                    ReferenceDirection(m, vin + 3, expected);
                    ExpectSameBits(expected, reinterpret_cast<const float*>(vout + at), 3, "normal");
                    at += 12;
                }
                EXPECT_EQ(std::memcmp(vout + at, vin + extraOffset / 4, 4 * size_t(k)), 0) << "extra words";
                at += 4 * size_t(k);
                if (group == 2)
                {
                    // The tangent follows the extra words, its w copied.
                    const float* t = vin + tangentOffset / 4;
                    ReferenceDirection(m, t, expected);
                    expected[3] = t[3];
                    ExpectSameBits(expected, reinterpret_cast<const float*>(vout + at), 4, "tangent");
                }
            }
        }
    }
}

TEST_P(MathKernels, SpriteKernelsWriteColourNormalAndTangent)
{
    float m[16];
    MakeMatrix(m, 2.0f);
    // Zeros of either sign in the third column: the normal is its negation, bit for bit.
    m[8] = 0.0f;
    m[9] = -0.0f;
    const size_t kVertices = 3;
    float in[kVertices * 5];
    for (size_t i = 0; i < kVertices * 5; ++i)
        in[i] = 0.25f * float(i) - 1.0f;
    const uint8_t colorBytes[4] = {0x10, 0x20, 0x30, 0x40};
    uint32_t color;
    std::memcpy(&color, colorBytes, 4);

    typedef void (*SpriteKernel)(const void*, const void*, const float*, void*, uint32_t);
    const struct
    {
        SpriteKernel kernel;
        bool normal;
        bool tangent;
    } kKernels[] = {{&TransformSpriteVertices, false, false},
                    {&TransformSpriteVerticesNormal, true, false},
                    {&TransformSpriteVerticesNormalTangent, true, true}};
    for (const auto& variant : kKernels)
    {
        const size_t outSize = 12 + (variant.normal ? 12 : 0) + 12 + (variant.tangent ? 16 : 0);
        std::vector<uint8_t> out(kVertices * outSize);
        variant.kernel(in, in + kVertices * 5, m, out.data(), color);
        for (size_t v = 0; v < kVertices; ++v)
        {
            const float* vin = in + 5 * v;
            const uint8_t* vout = out.data() + v * outSize;
            float expected[4];
            ReferencePosition(m, vin, false, expected);
            ExpectSameBits(expected, reinterpret_cast<const float*>(vout), 3, "sprite position");
            size_t at = 12;
            if (variant.normal)
            {
                const float normal[3] = {-m[8], -m[9], -m[10]};
                ExpectSameBits(normal, reinterpret_cast<const float*>(vout + at), 3, "sprite normal");
                at += 12;
            }
            EXPECT_EQ(std::memcmp(vout + at, colorBytes, 4), 0);
            EXPECT_EQ(std::memcmp(vout + at + 4, vin + 3, 8), 0) << "texture coordinate";
            at += 12;
            if (variant.tangent)
            {
                const float tangent[4] = {m[0], m[1], m[2], -1.0f};
                ExpectSameBits(tangent, reinterpret_cast<const float*>(vout + at), 4, "sprite tangent");
            }
        }
    }
}

struct TwoBoneInfluence
{
    float w[2];
    uint32_t i[2];
};

struct FourBoneInfluence
{
    float w[4];
    uint32_t i[4];
};

TEST_P(MathKernels, SkinningUsesWeightsAsTheyAre)
{
    float bones[3 * 16];
    for (int b = 0; b < 3; ++b)
        MakeMatrix(bones + 16 * b, 0.5f + float(b));
    const float in[2 * 10] = {1.5f,  -2.0f, 0.75f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f,
                              -0.5f, 3.0f,  2.0f,  0.6f, 0.0f, 0.8f, 0.0f, 0.0f, 1.0f, -1.0f};

    // Same bone twice with weights (0.5, 0.5) is that bone; weights (1, 1) double it.
    const TwoBoneInfluence halves[2] = {{{0.5f, 0.5f}, {1, 1}}, {{0.5f, 0.5f}, {1, 1}}};
    const TwoBoneInfluence ones[2] = {{{1.0f, 1.0f}, {2, 2}}, {{1.0f, 1.0f}, {2, 2}}};
    const uint32_t single[2] = {1, 2};
    float outHalves[20], outOnes[20], outSingle[20];
    SkinVerticesKernel<2, kSkinPositionNormalTangent>(bones, in, in + 20, halves, outHalves);
    SkinVerticesKernel<2, kSkinPositionNormalTangent>(bones, in, in + 20, ones, outOnes);
    SkinVerticesKernel<1, kSkinPositionNormalTangent>(bones, in, in + 20, single, outSingle);
    ExpectSameBits(outSingle, outHalves, 10, "half and half of one bone");

    float doubled[16];
    for (int i = 0; i < 16; ++i)
        doubled[i] = 2.0f * bones[32 + i];
    for (int v = 0; v < 2; ++v)
    {
        const float* vin = in + 10 * v;
        const float* bone = v == 0 ? bones + 16 : bones + 32;
        const float* skinned = v == 0 ? outHalves + 0 : outSingle + 10;
        for (int r = 0; r < 3; ++r)
        {
            // ((c0 x + c1 y) + c2 z) + c3
            float p = bone[r] * vin[0];
            p = std::fma(bone[4 + r], vin[1], p);
            p = std::fma(bone[8 + r], vin[2], p);
            EXPECT_EQ(skinned[r], p + bone[12 + r]);
        }
        EXPECT_EQ(skinned[9], vin[9]) << "tangent w is copied";
        float expected[3];
        ReferenceDirection(doubled, in + 10 * v + 3, expected);
        ExpectSameBits(expected, outOnes + 10 * v + 3, 3, "normal of the doubled bone, not renormalised");
    }
}

TEST_P(MathKernels, FourBoneSkinningBlendsWithFusedMultiplyAdds)
{
    float bones[3 * 16];
    for (int b = 0; b < 3; ++b)
        MakeMatrix(bones + 16 * b, 1.5f * float(b));
    const FourBoneInfluence influence[3] = {{{0.1f, 0.2f, 0.3f, 0.4f}, {0, 1, 2, 1}},
                                            {{0.7f, 0.7f, 0.0f, 0.0f}, {2, 0, 0, 0}},
                                            {{1.0f, 0.0f, 0.0f, 0.0f}, {1, 0, 2, 0}}};
    const float in[3 * 6] = {1, 2, 3, 0, 0, 1, -1, 0.5f, 0.25f, 1, 0, 0, 4, -3, 2, 0, 1, 0};
    float out[3 * 6];
    SkinVerticesKernel<4, kSkinPositionNormal>(bones, in, in + 18, influence, out);
    float outPositions[3 * 3];
    const float inPositions[9] = {1, 2, 3, -1, 0.5f, 0.25f, 4, -3, 2};
    SkinVerticesKernel<4, kSkinPosition>(bones, inPositions, inPositions + 9, influence, outPositions);
    for (int v = 0; v < 3; ++v)
    {
        float blended[16];
        for (int e = 0; e < 16; ++e)
        {
            float value = influence[v].w[0] * bones[16 * influence[v].i[0] + e];
            for (int k = 1; k < 4; ++k)
                value = std::fma(bones[16 * influence[v].i[k] + e], influence[v].w[k], value);
            blended[e] = value;
        }
        for (int r = 0; r < 3; ++r)
        {
            float p = blended[r] * in[6 * v];
            p = std::fma(blended[4 + r], in[6 * v + 1], p);
            p = std::fma(blended[8 + r], in[6 * v + 2], p);
            EXPECT_EQ(out[6 * v + r], p + blended[12 + r]);
            EXPECT_EQ(outPositions[3 * v + r], p + blended[12 + r]);
        }
        float normal[3];
        ReferenceDirection(blended, in + 6 * v + 3, normal);
        ExpectSameBits(normal, out + 6 * v + 3, 3, "four-bone normal");
    }
}
TEST_P(MathKernels, EmptyRangesWriteNothing)
{
    float m[16];
    MakeMatrix(m, 1.0f);
    float in[16] = {};
    uint8_t out[64];
    std::memset(out, 0xAB, sizeof(out));
    for (int i = 0; i < kVertexKernelCount; ++i)
        VertexTransformKernelTable[i](in, in, in, m, out, 48, in);
    TransformSpriteVerticesNormalTangent(in, in, m, out, 0);
    SkinVerticesKernel<4, kSkinPositionNormalTangent>(m, in, in, in, out);
    MatrixProductArray4x4(m, m, reinterpret_cast<float*>(out), 0);
    MatrixProductChainArray4x4(m, m, m, reinterpret_cast<float*>(out), 0);
    for (uint8_t byte : out)
        ASSERT_EQ(byte, 0xAB);
}
} // namespace

/*
 * Checks the strided vertex transform in three ways: single vertices against floats worked out by
 * hand, a count of zero, and the vector kernels against the generic loop. Outputs go into buffers
 * prefilled with 0xCD, so that a write past the packed vertices shows up as a changed byte. The
 * hand-worked cases fix the output order: position, normal, colour, copied block, then either the
 * tangent or the zero bytes. The kernel comparison relies on that, since it proves only that both
 * loops agree.
 */
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Graphics/TransformVerticesStrided.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kColor = 0x11223344u;

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// A scaled, rotated and moved matrix with a non-uniform scale, so that its
// 3x3 part differs from its inverse transpose.
Matrix4x4f Skewed()
{
    Matrix4x4f m;
    // The values are stored column by column, with the translation (10, -4, 2.5) last. The point
    // (1, 2, 0) gives x = 2 * 1 - 0.25 * 2 + 10 = 11.5, the first float that the unmirrored cases
    // below expect.
    const float values[16] = {2.0f, 0.5f,  0.0f, 0.0f, -0.25f, 3.0f,  0.125f, 0.0f,
                              0.0f, 0.75f, 1.5f, 0.0f, 10.0f,  -4.0f, 2.5f,   1.0f};
    std::memcpy(m.GetPtr(), values, sizeof(values));
    return m;
}

// offset counts bytes while count counts floats, and the caller must keep offset + count * 4
// within bytes. Copying avoids reading floats through a byte pointer.
std::vector<float> ReadFloats(const std::vector<uint8_t>& bytes, size_t offset, size_t count)
{
    std::vector<float> out(count);
    std::memcpy(out.data(), bytes.data() + offset, count * 4);
    return out;
}

// One source vertex: position, normal, tangent, then two words to copy.
struct FullVertex
{
    // Twelve floats without padding: the normal starts at byte 12, the tangent at 24 and uv at 40,
    // and the stride is 48. The cases pass 12 and 24 as plain numbers, so moving a field means
    // changing them too.
    float position[3];
    float normal[3];
    float tangent[4];
    float uv[2];
};

TEST(TransformVerticesStrided, FlagTable)
{
    const FullVertex vertex = {{1.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f, -1.0f}, {0.5f, 0.5f}};
    const Matrix4x4f skewed = Skewed();
    Matrix3x3f inverseTranspose(skewed);
    inverseTranspose.InvertTranspose();
    // The source normal (0, 1, 0) picks out the second column of whichever 3x3 is used. Flag 0x01
    // must give the plain product and 0x10 the inverse transpose one; the skewed matrix keeps the
    // two apart.
    const Vector3f normalIT = inverseTranspose.MultiplyVector3(Vector3f(0.0f, 1.0f, 0.0f));
    const Vector3f normalPlain = Matrix3x3f(skewed).MultiplyVector3(Vector3f(0.0f, 1.0f, 0.0f));

    struct Case
    {
        const char* name;
        Matrix4x4f matrix;
        // An offset of -1 means that the source has no such stream; the normal or tangent is then
        // generated if its flag asks for it.
        int32_t normalOffset;
        int32_t tangentOffset;
        uint32_t flags;
        // Expected floats of the output (colour and zero words given as their bits).
        std::vector<float> expected;
    };
    float colorAsFloat;
    std::memcpy(&colorAsFloat, &kColor, 4);
    // Bits combine: 0x62 is 0x40 (mirror x) with 0x20 (sprite mode) and 0x02 (colour). Mirroring
    // happens before the matrix: x = -1 gives -2 - 0.5 + 10 = 7.5, not -11.5. Generated vectors
    // are matrix columns, the third for the normal (negated in sprite mode) and the first for the
    // tangent.
    const Case cases[] = {
        {"mirror x, colour, sprite", Identity(), -1, -1, 0x62, {-1.0f, 2.0f, 0.0f, colorAsFloat, 0.5f, 0.5f}},
        {"mirror y", Identity(), -1, -1, 0x80, {1.0f, -2.0f, 0.0f, 0.5f, 0.5f}},
        {"generated normal, sprite mode",
         Skewed(),
         -1,
         -1,
         0x21,
         {11.5f, 2.5f, 2.75f, -0.0f, -0.75f, -1.5f, 0.5f, 0.5f}},
        {"generated normal, plain", Skewed(), -1, -1, 0x01, {11.5f, 2.5f, 2.75f, 0.0f, 0.75f, 1.5f, 0.5f, 0.5f}},
        {"generated tangent, sprite mode",
         Skewed(),
         -1,
         -1,
         0x28,
         {11.5f, 2.5f, 2.75f, 0.5f, 0.5f, 2.0f, 0.5f, 0.0f, -1.0f}},
        {"generated tangent, plain, mirrored x",
         Skewed(),
         -1,
         -1,
         0x48,
         {7.5f, 1.5f, 2.75f, 0.5f, 0.5f, 2.0f, 0.5f, 0.0f, 1.0f}},
        {"source tangent keeps w, unmirrored",
         Skewed(),
         -1,
         24,
         0x40,
         {7.5f, 1.5f, 2.75f, 0.5f, 0.5f, 2.0f, 0.5f, 0.0f, -1.0f}},
        {"source normal by the 3x3",
         Skewed(),
         12,
         -1,
         0x01,
         {11.5f, 2.5f, 2.75f, normalPlain.x, normalPlain.y, normalPlain.z, 0.5f, 0.5f}},
        {"source normal by the inverse transpose",
         Skewed(),
         12,
         -1,
         0x10,
         {11.5f, 2.5f, 2.75f, normalIT.x, normalIT.y, normalIT.z, 0.5f, 0.5f}},
        {"eight zero bytes", Identity(), -1, -1, 0x04, {1.0f, 2.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out(256, 0xCD);
        TransformVerticesStrided(out.data(), c.matrix, 1, &vertex, c.normalOffset, c.tangentOffset, sizeof(FullVertex),
                                 vertex.uv, sizeof(FullVertex), 8, MakeTransformFlags(c.flags, kColor));
        const std::vector<float> got = ReadFloats(out, 0, c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            uint32_t expectedBits, gotBits;
            std::memcpy(&expectedBits, &c.expected[i], 4);
            std::memcpy(&gotBits, &got[i], 4);
            // Equal bits pass at once, so the colour word, which is no real number, needs no float
            // comparison. Computed floats may differ by the few last-place units that
            // EXPECT_FLOAT_EQ allows.
            if (expectedBits != gotBits)
            {
                EXPECT_FLOAT_EQ(c.expected[i], got[i]) << "float " << i;
            }
        }
        // Nothing past the packed vertex.
        EXPECT_EQ(0xCD, out[c.expected.size() * 4]);
    }
}

TEST(TransformVerticesStrided, CountZeroWritesNothing)
{
    const FullVertex vertex = {};
    std::vector<uint8_t> out(64, 0xCD);
    TransformVerticesStrided(out.data(), Identity(), 0, &vertex, 12, 24, sizeof(FullVertex), vertex.uv,
                             sizeof(FullVertex), 8, MakeTransformFlags(0x2F, kColor));
    // The second call uses the 20-byte layout of the sprite kernels, so both kinds of input are
    // tried with a count of zero.
    TransformVerticesStrided(out.data(), Identity(), 0, &vertex, -1, -1, 20, &vertex.position[0] + 3, 20, 8,
                             MakeTransformFlags(0x22, kColor));
    for (uint8_t b : out)
        EXPECT_EQ(0xCD, b);
}

// Every layout a vector kernel takes gives the generic loop's bytes.
TEST(TransformVerticesStrided, FastPathsMatchTheGenericLoop)
{
    const Matrix4x4f matrix = Skewed();
    constexpr uint32_t kCount = 7;
    std::vector<float> source(kCount * 16);
    // 37 and 101 share no factor, so the values repeat only after 101 entries and a mixed-up
    // component or vertex changes the result. The cast comes before the subtraction, as the
    // unsigned index could not go negative.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = float(int(i * 37 % 101) - 50) * 0.173f;

    struct Layout
    {
        const char* name;
        uint32_t stride;
        int32_t normal;
        int32_t tangent;
        uint32_t copyOffset;
        uint32_t copyBytes;
        uint32_t flags;
    };
    std::vector<Layout> layouts;
    // Sprite vertices: every flag combination the sprite kernels take.
    for (uint32_t extra : {0x00u, 0x01u, 0x09u})
        for (uint32_t mirror : {0x00u, 0x40u, 0x80u, 0xC0u})
            for (uint32_t bytes : {8u, 11u})
            {
                // A generated tangent with mirrored x is left out of the sprite kernel layouts.
                if ((extra & 0x08) != 0 && (mirror & 0x40) != 0)
                    continue;
                layouts.push_back({"sprite", 20, -1, -1, 12, bytes, 0x22 | extra | mirror});
            }
    // Plain vertices: flags 0, position with or without normal and tangent, 0 to 5 copied words.
    for (uint32_t words = 0; words <= 5; ++words)
    {
        // The longest block adds three odd bytes (5 * 4 + 3 = 23), as 11 does for sprites. It then
        // reaches past its own words, for positions even past the 32-byte stride; source holds 64
        // bytes a vertex, so the last read stays inside.
        const uint32_t bytes = words * 4 + (words == 5 ? 3 : 0);
        layouts.push_back({"position", 12 + words * 4, -1, -1, 12, bytes, 0});
        layouts.push_back({"normal", 24 + words * 4, 12, -1, 24, bytes, 0});
        layouts.push_back({"normal and tangent", 40 + words * 4, 12, 24 + int32_t(words) * 4, 24, bytes, 0});
    }
    for (const Layout& l : layouts)
    {
        SCOPED_TRACE(testing::Message() << l.name << " stride " << l.stride << " bytes " << l.copyBytes << " flags 0x"
                                        << std::hex << l.flags);
        const uint8_t* base = reinterpret_cast<const uint8_t*>(source.data());
        std::vector<uint8_t> fast(kCount * 80 + 16, 0xCD), generic(kCount * 80 + 16, 0xCD);
        const uint64_t flags = MakeTransformFlags(l.flags, kColor);
        // With nothing to copy the block pointer is null, so both functions must accept that when
        // copyBytes is 0.
        const void* block = l.copyBytes != 0 ? base + l.copyOffset : nullptr;
        TransformVerticesStrided(fast.data(), matrix, kCount, base, l.normal, l.tangent, l.stride, block, l.stride,
                                 l.copyBytes, flags);
        TransformVerticesStridedGeneric(generic.data(), matrix, kCount, base, l.normal, l.tangent, l.stride, block,
                                        l.stride, l.copyBytes, flags);
        // Whole buffers are compared, including the bytes after the last vertex, so a kernel that
        // stores too much fails even if its vertices are right.
        EXPECT_EQ(generic, fast);
    }
}
} // namespace

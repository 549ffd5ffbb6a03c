/*
 * Tests the merging of mesh vertices that share a position and, where given, attributes within a
 * tolerance. The weld changes positions, attributes and indices in place, fills remap with the new
 * index of each old vertex, and returns whether anything merged. Hand-written cases cover order,
 * signed zeros, NaN, tolerance, size limits and refused input. A slow reference weld then judges
 * random meshes, and the fuzz exercise runs over crafted inputs and a stored corpus. Bit patterns
 * are compared where value equality would hide a changed zero sign or reject a NaN.
 */
#include "Runtime/Player/VertexWelding.h"

#include "fuzz/VertexWeldingExercise.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// Callers name uint16_t themselves, since a list of plain integers would otherwise be deduced as
// int.
template <class T> dynamic_array<T> Array(std::initializer_list<T> values)
{
    dynamic_array<T> array(kMemDynamicArray);
    for (const T& value : values)
        array.push_back(value);
    return array;
}

template <class T> std::vector<T> Vector(const dynamic_array<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

// Bit for bit, so that -0.0 and 0.0 differ.
std::vector<uint32_t> Bits(const dynamic_array<Vector3f>& positions)
{
    std::vector<uint32_t> bits;
    for (const Vector3f& p : positions)
        for (float f : {p.x, p.y, p.z})
        {
            uint32_t b;
            std::memcpy(&b, &f, 4);
            bits.push_back(b);
        }
    return bits;
}

const Vector3f A(1, 2, 3), B(4, 5, 6), C(-1, 0.5f, 7), D(0, 0, 1);

// Trace: the kept order is A, B, C, D with new indices 0 to 3. Old vertex 2 is A again and maps to
// 0, old vertex 5 is D and maps to 3, so an index entry of 5 becomes 3.
TEST(VertexWelding, DuplicatesMergeIntoTheirFirstOccurrenceInOrder)
{
    dynamic_array<Vector3f> positions = Array({A, B, A, C, B, D, C});
    dynamic_array<uint16_t> indices = Array<uint16_t>({0, 1, 2, 2, 3, 4, 5, 6, 0});
    dynamic_array<uint16_t> remap(kMemDynamicArray);
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    EXPECT_EQ((std::vector<Vector3f>{A, B, C, D}), Vector(positions));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 0, 2, 1, 3, 2}), Vector(remap));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 0, 0, 2, 1, 3, 2, 0}), Vector(indices));
}

// With nothing to merge the result is false and the mesh buffers stay as they were, yet remap is
// still filled, with each vertex mapping to itself.
TEST(VertexWelding, AMeshWithoutDuplicatesIsLeftAsItWas)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<Vector3f> positions;
    };
    const Case cases[] = {
        {"distinct", {A, B, C, D}},
        // NaN equals nothing, not even itself.
        {"NaN positions", {Vector3f(nan, 1, 2), Vector3f(nan, 1, 2), A, Vector3f(1, 2, nan), Vector3f(1, 2, nan)}},
        {"one vertex", {A}},
        {"empty", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Vector3f> positions(kMemDynamicArray);
        for (const Vector3f& p : c.positions)
            positions.push_back(p);
        const std::vector<uint32_t> before = Bits(positions);
        dynamic_array<uint16_t> indices(kMemDynamicArray);
        // The indices run backwards, 3, 2, 1, 0 for four vertices, so a buffer overwritten with
        // the identity would show.
        for (size_t i = 0; i < c.positions.size(); ++i)
            indices.push_back(uint16_t(c.positions.size() - 1 - i));
        const std::vector<uint16_t> indicesBefore = Vector(indices);
        dynamic_array<uint16_t> remap(kMemDynamicArray);
        EXPECT_FALSE(WeldVertices(positions, indices, remap));
        EXPECT_EQ(before, Bits(positions));
        EXPECT_EQ(indicesBefore, Vector(indices));
        ASSERT_EQ(c.positions.size(), remap.size());
        for (size_t i = 0; i < remap.size(); ++i)
            EXPECT_EQ(i, remap[i]) << "the identity";
    }
}

TEST(VertexWelding, NegativeAndPositiveZeroMerge)
{
    dynamic_array<Vector3f> positions =
        Array({Vector3f(0.0f, -0.0f, 2), Vector3f(-0.0f, 0.0f, 2), Vector3f(-0.0f, -0.0f, -0.0f),
               Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1, -0.0f, 0.0f), Vector3f(1, 0.0f, -0.0f)});
    // Old vertices 5, 3 and 1 are the second of their pairs, so they become 2, 1 and 0.
    dynamic_array<uint16_t> indices = Array<uint16_t>({5, 3, 1});
    dynamic_array<uint16_t> remap(kMemDynamicArray);
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    EXPECT_EQ((std::vector<uint16_t>{0, 0, 1, 1, 2, 2}), Vector(remap));
    EXPECT_EQ((std::vector<uint16_t>{2, 1, 0}), Vector(indices));
    ASSERT_EQ(3u, positions.size());
    // The first of each group is what stays, its zero signs included.
    EXPECT_TRUE(std::signbit(positions[0].y) && !std::signbit(positions[0].x));
    EXPECT_TRUE(std::signbit(positions[1].x) && std::signbit(positions[1].z));

    // Enough vertices for the sign bit to reach the bucket bits, were it
    // hashed: every twin still finds its first.
    positions.clear();
    // Multiplying 0.0f by -1 gives -0.0, so vertices 1024 to 2047 repeat the first 1024 with the
    // other zero sign. Vertex 1024 + k must map to k; for example, 1029 maps to 5.
    for (int sign : {1, -1})
        for (int k = 0; k < 1024; ++k)
            positions.push_back(Vector3f(0.0f * float(sign), float(k), 1.0f));
    indices.clear();
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(1024u, positions.size());
    for (int k = 0; k < 1024; ++k)
        ASSERT_EQ(k, remap[size_t(1024 + k)]) << k;
}

// Only the first float and the first integer vary; the other six members are fixed, so that a case
// differs in one place.
WeldVertexAttributes Attributes(float f0, int32_t i0)
{
    return WeldVertexAttributes{{f0, 0.25f, -1.0f, 0.0f}, {i0, 0, -7, 1}};
}

TEST(VertexWelding, AttributesMergeWithinTheToleranceAndIntegersMustBeEqual)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        WeldVertexAttributes second;
        bool merged;
    };
    // The limit is absolute: 1.0000005 is about 5e-7 from 1 and merges, 1.000002 is about 2e-6
    // away and does not. The cases on the last members show that the comparison reaches the end of
    // both arrays.
    const Case cases[] = {
        {"equal", Attributes(1.0f, 3), true},
        {"float within 1e-6", Attributes(1.0000005f, 3), true},
        {"float past 1e-6", Attributes(1.000002f, 3), false},
        {"integer differs", Attributes(1.0f, 4), false},
        {"NaN float", Attributes(nan, 3), false},
        {"last integer differs", WeldVertexAttributes{{1.0f, 0.25f, -1.0f, 0.0f}, {3, 0, -7, 2}}, false},
        {"last float within", WeldVertexAttributes{{1.0f, 0.25f, -1.0f, -9e-7f}, {3, 0, -7, 1}}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Vertices 0 and 2 share a position, so only they can merge; vertex 1 has equal attributes
        // but another position and stays apart in every case.
        dynamic_array<Vector3f> positions = Array({A, B, A});
        dynamic_array<WeldVertexAttributes> attributes = Array({Attributes(1.0f, 3), Attributes(1.0f, 3), c.second});
        dynamic_array<uint16_t> indices = Array<uint16_t>({2, 1, 0});
        dynamic_array<uint16_t> remap(kMemDynamicArray);
        EXPECT_EQ(c.merged, WeldVerticesWithAttributes(positions, attributes, indices, remap));
        const size_t kept = c.merged ? 2 : 3;
        EXPECT_EQ(kept, positions.size());
        ASSERT_EQ(kept, attributes.size());
        EXPECT_EQ(c.merged ? 0 : 2, remap[2]);
        EXPECT_EQ(remap[2], indices[0]);
        // The kept record is the first of its group's.
        EXPECT_EQ(1.0f, attributes[0].values[0]);
    }
    // Attributes move with their vertices.
    dynamic_array<Vector3f> positions = Array({A, A, B});
    dynamic_array<WeldVertexAttributes> attributes = Array({Attributes(1, 1), Attributes(1, 1), Attributes(2, 2)});
    dynamic_array<uint16_t> indices(kMemDynamicArray);
    dynamic_array<uint16_t> remap(kMemDynamicArray);
    EXPECT_TRUE(WeldVerticesWithAttributes(positions, attributes, indices, remap));
    ASSERT_EQ(2u, attributes.size());
    EXPECT_EQ(2, attributes[1].integers[0]);
}

// Each mesh breaks one rule, and the call must return false, log the reason and leave the vertex
// count, indices and remap alone.
TEST(VertexWelding, BadMeshesAreRefusedBeforeAnythingChanges)
{
    struct Case
    {
        const char* name;
        size_t vertexCount;
        std::vector<uint16_t> indices;
        size_t attributeCount;
        const char* logged;
    };
    // Four vertices allow indices 0 to 3, so 4 is the first one refused. A 16-bit index reaches
    // 65535, which limits a mesh to 65,536 vertices. An attribute count of 0 means no attributes
    // and is not a mismatch; 3 records for 4 vertices is one.
    const Case cases[] = {
        {"an index at the count", 4, {0, 1, 4}, 0, "index 4 at 2 is past the 4 vertices"},
        {"an index past the count", 4, {65535, 1, 2}, 0, "index 65535 at 0"},
        {"more than 65,536 vertices", 65537, {0, 1, 2}, 0, "65537 vertices do not fit"},
        {"attributes of another count", 4, {0, 1, 2}, 3, "3 attribute records for 4 vertices"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Vector3f> positions(kMemDynamicArray);
        positions.resize(c.vertexCount, A); // all duplicates: a weld would change them
        dynamic_array<WeldVertexAttributes> attributes(kMemDynamicArray);
        attributes.resize(c.attributeCount, Attributes(0, 0));
        dynamic_array<uint16_t> indices(kMemDynamicArray);
        for (uint16_t index : c.indices)
            indices.push_back(index);
        // A leftover value that a weld would replace, so finding 9 afterwards shows that remap was
        // not touched.
        dynamic_array<uint16_t> remap = Array<uint16_t>({9});
        LogCapture capture;
        EXPECT_FALSE(WeldVerticesWithAttributes(positions, attributes, indices, remap));
        EXPECT_NE(std::string::npos, capture.Text().find(c.logged)) << capture.Text();
        EXPECT_EQ(c.vertexCount, positions.size());
        EXPECT_EQ(c.indices, Vector(indices));
        EXPECT_EQ((std::vector<uint16_t>{9}), Vector(remap));
    }
}

TEST(VertexWelding, TheLargest16BitMeshWelds)
{
    // 65,536 vertices in pairs: every index fits in 16 bits.
    dynamic_array<Vector3f> positions(kMemDynamicArray);
    // Vertices 2n and 2n + 1 get the same position, so 65,536 vertices weld to 32,768. Old vertex
    // 65535 maps to 32767, the last group.
    for (int i = 0; i < 65536; ++i)
        positions.push_back(Vector3f(float(i / 2), float(i / 2 % 7), -float(i / 2)));
    dynamic_array<uint16_t> indices = Array<uint16_t>({65535, 65534, 1});
    dynamic_array<uint16_t> remap(kMemDynamicArray);
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    ASSERT_EQ(65536u, remap.size());
    EXPECT_EQ(positions.size(), size_t(remap[65535]) + 1) << "the last vertex is in the last group";
    EXPECT_EQ(remap[65535], indices[0]);
    EXPECT_EQ(remap[65534], indices[1]);
    for (size_t i = 0; i < remap.size(); ++i)
        ASSERT_EQ(Vector3f(float(i / 2), float(i / 2 % 7), -float(i / 2)), positions[remap[i]]) << i;
}

// The fuzz target's checks over crafted inputs: header (count, flags, index
// count), then the bytes read over and over.
TEST(VertexWelding, TheFuzzChecksHoldOnCraftedMeshes)
{
    struct Case
    {
        const char* name;
        uint32_t count;
        uint8_t flags;
        uint16_t indexCount;
        std::vector<uint8_t> payload;
    };
    const std::vector<uint8_t> oneVertex = {0, 0, 128, 63, 0, 0, 0, 64, 0, 0, 64, 64}; // (1, 2, 3)
    const std::vector<uint8_t> nanVertex = {0, 0, 192, 127, 0, 0, 192, 127, 0, 0, 192, 127};
    // In the case of bytes that do not line up, the 7-byte payload is no divisor of a 12-byte
    // position, so vertices start at shifting places in it.
    const Case cases[] = {
        {"all one vertex", 300, 0, 9, oneVertex},
        {"all one vertex with attributes", 300, 1, 9, oneVertex},
        {"NaN everywhere", 40, 0, 3, nanVertex},
        {"too many vertices", 65537, 0, 3, oneVertex},
        {"the largest mesh", 65536, 0, 3, oneVertex},
        {"bytes that do not line up", 1000, 1, 50, {1, 2, 3, 4, 5, 6, 7}},
        {"no vertices", 0, 0, 4, {9}},
    };
    LogCapture capture;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The header takes seven bytes: count in 0 to 3, flags in 4, index count in 5 and 6.
        // memcpy writes the 16-bit field because offset 5 is odd and unsuitable for a direct
        // uint16_t store.
        std::vector<uint8_t> input(7);
        std::memcpy(input.data(), &c.count, 4);
        input[4] = c.flags;
        std::memcpy(input.data() + 5, &c.indexCount, 2);
        input.insert(input.end(), c.payload.begin(), c.payload.end());
        vertexweldfuzz::ExerciseVertexWelding(input.data(), input.size());
    }
}

// The weld one vertex at a time against every kept vertex, newest first, as
// the chains give them: what the table must find, however it finds it.
struct ReferenceWeld
{
    std::vector<Vector3f> positions;
    std::vector<WeldVertexAttributes> attributes;
    std::vector<uint16_t> indices, remap;
};

// Compares each vertex with the kept ones from newest to oldest, which matters once the tolerance
// is involved: with kept floats 0 and 1.5e-6, a vertex at 0.9e-6 is within 1e-6 of both and must
// go to the newer one. Attributes may be empty, in which case position alone decides.
ReferenceWeld WeldOneByOne(const std::vector<Vector3f>& positions, const std::vector<WeldVertexAttributes>& attributes,
                           const std::vector<uint16_t>& indices)
{
    auto close = [](const WeldVertexAttributes& x, const WeldVertexAttributes& y)
    {
        // The negated <= makes NaN fail. Two equal infinities fail as well, since their difference
        // is NaN.
        for (int k = 0; k < 4; ++k)
            if (!(std::fabs(x.values[k] - y.values[k]) <= 1e-6f) || x.integers[k] != y.integers[k])
                return false;
        return true;
    };
    ReferenceWeld out;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        // When no kept vertex matches, the last test of j-- > 0 fails at 0 and still decrements,
        // leaving size_t(-1) as the sign of not found.
        size_t j = out.positions.size();
        while (j-- > 0)
            if (out.positions[j] == positions[i] && (attributes.empty() || close(out.attributes[j], attributes[i])))
                break;
        if (j != size_t(-1))
        {
            out.remap.push_back(uint16_t(j));
            continue;
        }
        out.remap.push_back(uint16_t(out.positions.size()));
        out.positions.push_back(positions[i]);
        if (!attributes.empty())
            out.attributes.push_back(attributes[i]);
    }
    for (uint16_t index : indices)
        out.indices.push_back(out.remap[index]);
    return out;
}

// Meshes built to merge and not merge at every edge: positions from a few
// values (both zeros, NaN, the largest floats, subnormals), attribute floats
// spaced around the tolerance (so that matches do not chain) and around the
// table's cells, infinities and NaN, integers that differ.
TEST(VertexWelding, TheWeldFindsWhatASearchOverEveryKeptVertexFinds)
{
    const float tolerance = 1e-6f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const float coordinates[] = {0.0f, -0.0f, 1.0f, 1.0f + 1e-7f, nan, 3.0e38f, -3.0e38f, 1e-42f, 8.4e8f, 2.5f};
    std::vector<float> values;
    // Near 0 and 1 the steps straddle the tolerance. At 100 floats are about 7.6e-6 apart, so
    // small steps round back to 100, and at 1e9 or 3e38 all steps vanish.
    for (float base : {0.0f, 1.0f, -7.5f, 100.0f, 1e9f, 3.0e38f})
        for (float steps : {0.0f, 0.5f, 0.9f, 1.0f, 1.5f, 2.0f, 2.9f, 3.0f, 3.1f, 4.5f, 6.0f})
        {
            values.push_back(base + steps * tolerance);
            values.push_back(base - steps * tolerance);
        }
    for (float odd : {nan, infinity, -infinity, 1e-40f, -0.0f})
        values.push_back(odd);

    std::mt19937 random(1234);
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        const size_t count = 200 + random() % 1800;
        const bool withAttributes = round % 4 != 0;
        // Few distinct positions, so that many vertices share one.
        const size_t positionChoices = 1 + random() % 6;
        std::vector<Vector3f> positions;
        std::vector<WeldVertexAttributes> attributes;
        for (size_t i = 0; i < count; ++i)
        {
            const size_t choice = random() % positionChoices;
            positions.push_back(Vector3f(coordinates[choice % 10], coordinates[(choice * 3 + 1) % 10],
                                         coordinates[(choice * 7 + round) % 10]));
            if (!withAttributes)
                continue;
            WeldVertexAttributes record;
            // Every third round draws from all the values. The others use the first six, which are
            // 0 twice, ±5e-7 and ±9e-7: 0 matches each of them, but 5e-7 and -9e-7 are 1.4e-6
            // apart.
            for (float& value : record.values)
                value = values[random() % (round % 3 == 0 ? values.size() : 6)];
            // One round in five draws integers from 0 to 2; elsewhere the remainder by 1 makes
            // them all 0, leaving the floats to decide.
            for (int32_t& integer : record.integers)
                integer = int32_t(random() % (round % 5 == 1 ? 3 : 1));
            attributes.push_back(record);
        }
        std::vector<uint16_t> indices;
        for (size_t k = 0; k < 300; ++k)
            indices.push_back(uint16_t(random() % count));

        const ReferenceWeld expected = WeldOneByOne(positions, attributes, indices);
        dynamic_array<Vector3f> weldedPositions(kMemDynamicArray);
        weldedPositions.assign(positions.begin(), positions.end());
        dynamic_array<WeldVertexAttributes> weldedAttributes(kMemDynamicArray);
        weldedAttributes.assign(attributes.begin(), attributes.end());
        dynamic_array<uint16_t> weldedIndices(kMemDynamicArray);
        weldedIndices.assign(indices.begin(), indices.end());
        dynamic_array<uint16_t> remap(kMemDynamicArray);
        const bool merged = WeldVerticesWithAttributes(weldedPositions, weldedAttributes, weldedIndices, remap);
        // Something merged exactly when fewer vertices were kept than came in. The remap is
        // compared even when nothing merged, where it is the identity.
        EXPECT_EQ(expected.positions.size() < count, merged);
        EXPECT_EQ(expected.remap, Vector(remap));
        if (!merged)
            continue;
        ASSERT_EQ(expected.positions.size(), weldedPositions.size());
        // Compared as bytes: == would accept a swapped zero sign and would fail on a kept NaN.
        EXPECT_TRUE(vertexweldfuzz::SameBits(expected.positions.data(), weldedPositions.data(),
                                             expected.positions.size() * sizeof(Vector3f)));
        ASSERT_EQ(expected.attributes.size(), weldedAttributes.size());
        EXPECT_TRUE(vertexweldfuzz::SameBits(expected.attributes.data(), weldedAttributes.data(),
                                             expected.attributes.size() * sizeof(WeldVertexAttributes)));
        EXPECT_EQ(expected.indices, Vector(weldedIndices));
    }
}

// The fuzz corpus, with the input whose NaN positions (which never merge)
// once made every vertex walk the chain of all the vertices before it.
TEST(VertexWelding, TheCorpusKeepsTheFuzzChecks)
{
    LogCapture capture;
    // A result of 0 fails, so a corpus that replays nothing does not pass unnoticed.
    EXPECT_GT(ReplayCorpus("vertex-welding-corpus", vertexweldfuzz::ExerciseVertexWelding), 0u);
}
} // namespace

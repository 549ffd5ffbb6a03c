/*
 * Converts a mesh to quantized bit vectors and back. Compress extracts each channel as floats,
 * packs it, and reduces normals and tangents to x, y and signs, and skin weights to steps of 1/31.
 * Decompress works in two phases: it first checks counts, indices and skin streams using
 * temporaries only, then unshares the mesh data, lays out the vertex streams and fills them block
 * by block. The layouts the two share, such as the UV nibbles, the sign order and the end rule of
 * a vertex's weights, have to change together.
 */
#include "Runtime/Graphics/Mesh/CompressedMesh.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// m_UVInfo holds one group of four bits for each of these sets.
constexpr uint32_t kUVSetCount = 4;
// A vector of bit size 0 holds one value however many times: its count is
// bounded by nothing stored, so it is held to the largest count a mesh's
// vertex streams can need (four four-component sets of 65535 vertices).
constexpr uint64_t kMaxZeroBitItems = 4ull * 4ull * Mesh::kMaxVertexCount;
// The weights of one vertex are whole steps that add up to this number, which is also how
// DecodeSkin notices where a vertex ends.
constexpr int kSkinWeightSteps = 31;
constexpr uint32_t kMaxColorTableBits = 12;

template <class Vector> bool CountFits(const Vector& vector)
{
    // Only a nonzero bit size ties the count to the stored bytes, so the extra limit applies to
    // bit size 0 alone.
    return vector.IsConsistent() && (vector.m_BitSize != 0 || vector.m_NumItems <= kMaxZeroBitItems);
}

uint32_t UVSetDimension(uint32_t info, uint32_t set)
{
    // Bit 2 of the group marks the set as present and the low two bits hold the dimension less
    // one. With info 0x75, set 0 has group 5 and two components, set 1 has group 7 and four, and
    // sets 2 and 3 have none.
    const uint32_t bits = (info >> (4 * set)) & 0xFu;
    return (bits & 4u) != 0 ? (bits & 3u) + 1 : 0;
}

// Floats of a channel, converted from whatever format it is stored in.
void ExtractFloats(const Mesh& mesh, int channel, uint32_t dimension, dynamic_array<float>& out)
{
    out.resize(size_t(mesh.GetVertexCount()) * dimension);
    mesh.ExtractChannel(channel, PackChannelFormat(kChannelFormatFloat, dimension), out.data());
}

// Stores one flag per listed component, vertex by vertex, in the order of the list. Only values
// above zero give 1; zero and NaN count as negative when read back.
void PackSigns(PackedIntVector& out, const dynamic_array<float>& values, uint32_t dimension,
               std::initializer_list<uint32_t> components, uint32_t vertexCount)
{
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    signs.reserve(size_t(vertexCount) * components.size());
    for (uint32_t v = 0; v < vertexCount; ++v)
        for (uint32_t c : components)
            signs.push_back(values[size_t(v) * dimension + c] > 0.0f ? 1u : 0u);
    out.PackInts(signs.data(), static_cast<uint32_t>(signs.size()));
}

// z of a unit vector from x and y; where rounding puts x² + y² above 1 the
// vector is (x, y, 0) made unit length instead.
void RebuildUnitZ(float& x, float& y, float& z, bool positive)
{
    // For (0.6, 0) this is 0.64 and z becomes 0.8. For (0.8, 0.61) it is -0.0121, so x and y are
    // divided by about 1.006 and z is 0. NaN also takes the second branch and stays NaN.
    const float zz = 1.0f - x * x - y * y;
    if (zz >= 0.0f)
        z = std::sqrt(zz);
    else
    {
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
        z = 0.0f;
    }
    if (!positive)
        z = -z;
}

// Works on a copy, so the packed x and y stay as they are; memcpy lets out have any alignment.
inline void WriteUnitNormal(const float* xy, uint32_t sign, uint8_t* out)
{
    float value[3] = {xy[0], xy[1], 0.0f};
    RebuildUnitZ(value[0], value[1], value[2], sign != 0);
    std::memcpy(out, value, sizeof(value));
}

// count normals from their x and y and their z signs to out, stride bytes
// apart: four at a time, then those of the four that need the fallback of
// RebuildUnitZ once more through it, which gives the same bits.
void WriteUnitNormals(const float* xy, const uint32_t* sign, uint32_t count, uint8_t* out, uint32_t stride)
{
    uint32_t v = 0;
#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i signBit = _mm_set1_epi32(int32_t(0x80000000u));
    for (; v + 4 <= count; v += 4)
    {
        // Loads four x, y pairs; the two shuffles below sort them into one vector of x and one of
        // y.
        const __m128 a = _mm_loadu_ps(xy + 2 * v), b = _mm_loadu_ps(xy + 2 * v + 4);
        const __m128 x = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 y = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        // Subtracts in the same order as RebuildUnitZ; another order could round differently and
        // break the equality of bits.
        const __m128 zz = _mm_sub_ps(_mm_sub_ps(one, _mm_mul_ps(x, x)), _mm_mul_ps(y, y));
        const __m128i negative =
            _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sign + v)), _mm_setzero_si128());
        // Lanes whose sign flag is 0 have their sign bit flipped, which is negation. Where zz is
        // below zero the root is NaN, and that z is written for now and replaced further down.
        const __m128 z = _mm_xor_ps(_mm_sqrt_ps(zz), _mm_castsi128_ps(_mm_and_si128(negative, signBit)));
        alignas(16) float zs[4];
        _mm_store_ps(zs, z);
        for (uint32_t k = 0; k < 4; ++k)
        {
            uint8_t* p = out + size_t(v + k) * stride;
            std::memcpy(p, xy + 2 * (v + k), 8);
            std::memcpy(p + 8, zs + k, 4);
        }
        // NaN fails the comparison as it fails the scalar one.
        const int fits = _mm_movemask_ps(_mm_cmpge_ps(zz, _mm_setzero_ps()));
        // The repeat reads x and y from the source again, not from the output, so it is
        // independent of what the vector path wrote.
        if (fits != 0xF)
            for (uint32_t k = 0; k < 4; ++k)
                if ((fits & (1 << k)) == 0)
                    WriteUnitNormal(xy + 2 * (v + k), sign[v + k], out + size_t(v + k) * stride);
    }
#endif
    // Takes the up to three normals left over, or all of them where SSE2 is not available.
    for (; v < count; ++v)
        WriteUnitNormal(xy + 2 * v, sign[v], out + size_t(v) * stride);
}

// Where a channel's values go, one vertex after another.
struct ChannelTarget
{
    // A null p means the channel is absent; Decompress tests for it before each use.
    ChannelTarget() = default;
    ChannelTarget(VertexData& data, int channel)
        : p(data.GetChannelDataPtr(channel)), stride(data.GetChannelStride(channel))
    {
    }

    // count vertices of dimension floats from the reader's value first on;
    // straight into the stream when the channel has a stream of its own.
    void Read(const PackedFloatReader& reader, uint64_t first, uint32_t dimension, uint32_t count,
              PackedFloatReader::Block& block)
    {
        // A stride of exactly the value size means there are no gaps between vertices, for example
        // 12 bytes for three floats. The alignment test is needed because p is then written
        // through a float pointer.
        if (stride == 4 * dimension && reinterpret_cast<uintptr_t>(p) % alignof(float) == 0)
        {
            reader.ReadInto(first, count * dimension, reinterpret_cast<float*>(p), block);
            // p moves on with each call, so blocks have to be read in ascending order with first
            // advancing in step.
            p += size_t(count) * stride;
        }
        else
        {
            reader.ReadItems(first, count, dimension, p, stride, block);
            p += size_t(count) * stride;
        }
    }

    uint8_t* p = nullptr;
    uint32_t stride = 0;
};

// A colour component as a byte; negative and NaN (a damaged range) become 0.
inline uint8_t ColorByte(float value)
{
    // Adding a half rounds to nearest: 0.5 gives 128. The value 1 gives 255.5, which the cap
    // brings down to 255 before the conversion.
    const float scaled = value * 255.0f + 0.5f;
    return scaled > 0.0f ? static_cast<uint8_t>(std::min(scaled, 255.0f)) : 0;
}

// The largest of count little-endian 16-bit values.
uint32_t LargestIndex16(const uint8_t* bytes, uint32_t count)
{
    uint16_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint16_t value;
        // Copied through memcpy because a byte pointer promises no 16-bit alignment.
        std::memcpy(&value, bytes + 2 * size_t(i), 2);
        largest = std::max(largest, value);
    }
    return largest;
}

void ReportCorrupt(const Mesh& mesh)
{
    LogReport(kLogModeError, "Corrupt compressed mesh", mesh.GetInstanceID());
}

// Walks the weights of the skin streams into vertexCount entries; false when
// the streams end inside a vertex, run past the last one or run out of bone
// indices.
bool DecodeSkin(const dynamic_array<uint32_t>& weights, const dynamic_array<uint32_t>& bones, uint32_t vertexCount,
                dynamic_array<BoneWeights4>& out)
{
    // Vertices start from a default entry, so slots that the streams do not mention keep the
    // default values.
    out.resize(vertexCount, BoneWeights4());
    size_t bone = 0;
    uint32_t vertex = 0;
    uint32_t slot = 0;
    // 64 bits wide, so large values from a damaged stream cannot wrap the sum.
    uint64_t sum = 0;
    for (uint32_t q : weights)
    {
        // Tested before each write, so neither the entries nor the bone indices are read or
        // written past their end.
        if (vertex >= vertexCount || bone >= bones.size())
            return false;
        BoneWeights4& entry = out[vertex];
        entry.weight[slot] = float(q) / float(kSkinWeightSteps);
        entry.boneIndex[slot] = static_cast<int32_t>(bones[bone++]);
        sum += q;
        bool done = false;
        // A fourth weight is never stored: it is what three weights leave of 31. Weights 10, 10
        // and 5 leave 6, so slot 3 gets 6/31 and takes one more bone index without using up a
        // weight.
        if (slot == 2 && sum < uint64_t(kSkinWeightSteps))
        {
            if (bone >= bones.size())
                return false;
            entry.weight[3] = float(uint64_t(kSkinWeightSteps) - sum) / float(kSkinWeightSteps);
            entry.boneIndex[3] = static_cast<int32_t>(bones[bone++]);
            done = true;
        }
        else if (sum >= uint64_t(kSkinWeightSteps))
            done = true;
        // At slot 2 one of the two branches above applies, so slot never goes beyond 2 here.
        // Weights 15 and 16 reach 31 at slot 1 and end their vertex there.
        if (done)
        {
            ++vertex;
            slot = 0;
            sum = 0;
        }
        else
            ++slot;
    }
    // Accepts only streams that end exactly on the last vertex with no bone index left over.
    return vertex == vertexCount && slot == 0 && bone == bones.size();
}
} // namespace

// Higher levels keep fewer bits in each column. A level outside 1 to 3 returns false and leaves
// out as it was.
bool GetMeshCompressionBits(int level, MeshCompressionBits& out)
{
    static constexpr MeshCompressionBits kLevels[] = {{20, 10, 16, 8}, {16, 8, 10, 6}, {10, 6, 8, 4}};
    if (level < 1 || level > 3)
        return false;
    out = kLevels[level - 1];
    return true;
}

CompressedMesh::CompressedMesh(MemLabel label)
    : m_Vertices(label), m_UV(label), m_Normals(label), m_Tangents(label), m_Weights(label), m_NormalSigns(label),
      m_TangentSigns(label), m_FloatColors(label), m_BoneIndices(label), m_Triangles(label)
{
}

// Writes only the vectors of channels the mesh has and leaves the others alone, so the object
// should start out empty for the result to describe this mesh only.
void CompressedMesh::Compress(const Mesh& mesh, const MeshCompressionBits& bits)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    const SharedMeshData& shared = mesh.GetSharedMeshData();
    dynamic_array<float> values(kMemTempAlloc);

    if (mesh.HasChannel(kShaderChannelVertex))
    {
        ExtractFloats(mesh, kShaderChannelVertex, 3, values);
        // Takes three floats from every 12 bytes. All three axes share the vector's single start
        // and range, so the longest axis sets the precision of the others.
        m_Vertices.PackFloats(values.data(), 3, 12, vertexCount, bits.position, false);
    }

    m_Triangles.PackInts(shared.GetIndices(), shared.GetIndexCount());

    m_UVInfo = 0;
    dynamic_array<float> uvs(kMemTempAlloc);
    for (uint32_t set = 0; set < kUVSetCount; ++set)
    {
        const int channel = kShaderChannelTexCoord0 + int(set);
        if (!mesh.HasChannel(channel))
            continue;
        const uint32_t dimension = mesh.GetVertexData().GetChannel(channel).dimension;
        // A two-component set 1 adds 5 shifted by four bits, that is 0x50. UVSetDimension reads
        // this back.
        m_UVInfo |= (4u | (dimension - 1)) << (4 * set);
        ExtractFloats(mesh, channel, dimension, values);
        // Sets are laid end to end, all vertices of one before the next, and Decompress derives
        // each set's first value from that order.
        uvs.insert(uvs.end(), values.begin(), values.end());
    }
    if (!uvs.empty())
        m_UV.PackFloats(uvs.data(), 1, 4, static_cast<uint32_t>(uvs.size()), bits.uv, true);

    if (mesh.HasChannel(kShaderChannelNormal))
    {
        ExtractFloats(mesh, kShaderChannelNormal, 3, values);
        // Two components out of each 12-byte normal are packed, so z is dropped; its sign is kept
        // separately and its size follows from unit length.
        m_Normals.PackFloats(values.data(), 2, 12, vertexCount, bits.normal, false);
        PackSigns(m_NormalSigns, values, 3, {2}, vertexCount);
    }
    if (mesh.HasChannel(kShaderChannelTangent))
    {
        ExtractFloats(mesh, kShaderChannelTangent, 4, values);
        m_Tangents.PackFloats(values.data(), 2, 16, vertexCount, bits.normal, false);
        // Each tangent has two flags, z first and then w. Only the sign of w survives, so it comes
        // back as 1 or -1.
        PackSigns(m_TangentSigns, values, 4, {2, 3}, vertexCount);
    }
    if (mesh.HasChannel(kShaderChannelColor))
    {
        ExtractFloats(mesh, kShaderChannelColor, 4, values);
        m_FloatColors.PackFloats(values.data(), 4, 16, vertexCount, bits.color, false);
    }

    if (!shared.m_Skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        for (uint32_t v = 0; v < vertexCount && v < shared.m_Skin.size(); ++v)
        {
            const BoneWeights4& skin = shared.m_Skin[v];
            // Highest slot with a nonzero weight. Zero weights before it are still stored, since
            // the slots of a vertex are written without gaps.
            int last = 0;
            for (int j = 1; j < 4; ++j)
                if (skin.weight[j] != 0.0f)
                    last = j;
            uint32_t sum = 0;
            // Stops once the sum reaches 31, because DecodeSkin ends the vertex at that point and
            // would take further weights for the next one.
            for (int j = 0; j < 3 && j <= last && sum <= uint32_t(kSkinWeightSteps - 1); ++j)
            {
                const float scaled =
                    std::clamp(skin.weight[j] * float(kSkinWeightSteps), 0.0f, float(kSkinWeightSteps));
                // NaN passes through the clamp, and converting it to an integer is undefined, so
                // the self-comparison turns it into 0. The conversion truncates, which is why a
                // remainder is often left below.
                const uint32_t q = static_cast<uint32_t>(scaled == scaled ? scaled : 0.0f);
                weights.push_back(q);
                bones.push_back(static_cast<uint32_t>(skin.boneIndex[j]));
                sum += q;
            }
            // Weights of 0.5 and 0.5 truncate to 15 and 15, and the missing step makes the last
            // one 16. Four weights of 0.25 store 7, 7 and 7, and the fourth is understood as 10,
            // so only its bone index is written. A vertex with no weight at all ends up with 31 on
            // its first bone.
            if (sum <= uint32_t(kSkinWeightSteps - 1))
            {
                if (last == 3)
                    bones.push_back(static_cast<uint32_t>(skin.boneIndex[3]));
                else
                    weights[weights.size() - 1] += uint32_t(kSkinWeightSteps) - sum;
            }
        }
        m_Weights.PackInts(weights.data(), static_cast<uint32_t>(weights.size()));
        m_BoneIndices.PackInts(bones.data(), static_cast<uint32_t>(bones.size()));
    }
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    // Every count is checked before anything of the mesh changes.
    const bool vectorsFit = CountFits(m_Vertices) && CountFits(m_UV) && CountFits(m_Normals) && CountFits(m_Tangents) &&
                            CountFits(m_Weights) && CountFits(m_NormalSigns) && CountFits(m_TangentSigns) &&
                            CountFits(m_FloatColors) && CountFits(m_BoneIndices) && CountFits(m_Triangles);
    // Kept in 64 bits so that the products compared with the item counts below cannot wrap.
    const uint64_t n = m_Vertices.m_NumItems / 3;
    bool consistent = vectorsFit && m_Vertices.m_NumItems % 3 == 0 && n <= Mesh::kMaxVertexCount;
    // Signs must match the vertex count as well, since the block loop reads them alongside x and
    // y.
    if (consistent && !m_Normals.IsEmpty())
        consistent = m_Normals.m_NumItems == 2 * n && m_NormalSigns.m_NumItems == n;
    if (consistent && !m_Tangents.IsEmpty())
        consistent = m_Tangents.m_NumItems == 2 * n && m_TangentSigns.m_NumItems == 2 * n;
    if (consistent && !m_FloatColors.IsEmpty())
        consistent = m_FloatColors.m_NumItems == 4 * n;

    uint32_t uvDimensions[kUVSetCount] = {};
    if (m_UVInfo != 0)
    {
        // With info 0x75 and 100 vertices this is 200 + 400 = 600 values, and m_UV must hold
        // exactly that many.
        uint64_t expected = 0;
        for (uint32_t set = 0; set < kUVSetCount; ++set)
        {
            uvDimensions[set] = UVSetDimension(m_UVInfo, set);
            expected += uvDimensions[set] * n;
        }
        consistent = consistent && m_UV.m_NumItems == expected;
    }
    else if (!m_UV.IsEmpty())
    {
        // Without an info word the number of values decides: for 100 vertices, 200 values are one
        // two-component set and 400 are two of them.
        uvDimensions[0] = 2;
        uvDimensions[1] = m_UV.m_NumItems == 4 * n ? 2 : 0;
        consistent = consistent && (m_UV.m_NumItems == 2 * n || m_UV.m_NumItems == 4 * n);
    }
    if (!consistent)
    {
        ReportCorrupt(mesh);
        return false;
    }

    const uint32_t vertexCount = static_cast<uint32_t>(n);
    constexpr uint32_t kBlock = PackedBitReader::kBlockValues;
    // Stored as 16-bit indices; the largest full value is checked first.
    // Values of 16 bits are the little-endian indices themselves and are
    // copied as they stand.
    const uint32_t indexCount = m_Triangles.m_NumItems;
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    // Points either into m_Triangles or into indices. Both live until the copy into the index
    // buffer further down.
    const uint8_t* indexBytes = m_Triangles.m_Data.data();
    uint32_t largest = 0;
    if (m_Triangles.m_BitSize == 16)
        largest = LargestIndex16(indexBytes, indexCount);
    else
    {
        indices.resize(indexCount);
        indexBytes = reinterpret_cast<const uint8_t*>(indices.data());
        const PackedBitReader reader(m_Triangles.m_Data.data(), m_Triangles.m_Data.size(), m_Triangles.m_BitSize);
        uint32_t buffer[PackedBitReader::kBufferValues];
        for (uint32_t done = 0; done < indexCount; done += kBlock)
        {
            const uint32_t count = std::min(kBlock, indexCount - done);
            const uint32_t* values = reader.Read(done, count, buffer);
            uint16_t* out = indices.data() + done;
            // Wider values lose their upper bits here: 70000 would become 4464, which could pass
            // as a valid index. That is why the largest is taken from values, not from out, when
            // there are more than 16 bits.
            for (uint32_t i = 0; i < count; ++i)
                out[i] = static_cast<uint16_t>(values[i]);
            // Values of fewer bits are whole in their 16-bit form, whose
            // largest takes fewer instructions to find.
            if (m_Triangles.m_BitSize < 16)
            {
                uint16_t largest16 = 0;
                for (uint32_t i = 0; i < count; ++i)
                    largest16 = std::max(largest16, out[i]);
                largest = std::max<uint32_t>(largest, largest16);
            }
            else
                for (uint32_t i = 0; i < count; ++i)
                    largest = std::max(largest, values[i]);
        }
    }
    // An empty index list has a largest value of 0, which would otherwise be rejected for a mesh
    // without vertices.
    if (indexCount != 0 && largest >= vertexCount)
    {
        ReportCorrupt(mesh);
        return false;
    }

    // Decoded into a temporary so that a bad stream leaves the mesh untouched. It stays empty when
    // there are no weights, which later clears the mesh's skin.
    dynamic_array<BoneWeights4> skin(kMemTempAlloc);
    if (!m_Weights.IsEmpty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        weights.resize(m_Weights.m_NumItems);
        bones.resize(m_BoneIndices.m_NumItems);
        m_Weights.UnpackInts(weights.data());
        m_BoneIndices.UnpackInts(bones.data());
        if (!DecodeSkin(weights, bones, vertexCount, skin))
        {
            ReportCorrupt(mesh);
            return false;
        }
    }

    // From here on nothing can fail.
    mesh.UnshareMeshData();
    // Taken after the call above, so that it refers to the data the mesh holds from then on.
    SharedMeshData& shared = *mesh.m_SharedMeshData;
    shared.m_IndexBuffer.resize(size_t(indexCount) * 2);
    if (indexCount != 0)
        std::memcpy(shared.m_IndexBuffer.data(), indexBytes, size_t(indexCount) * 2);
    shared.m_Skin.assign(skin.begin(), skin.end());

    uint32_t mask = 0;
    PackedChannelFormat formats[kShaderChannelCount];
    // Starts from the default formats; only the UV sets and colours below replace theirs.
    std::memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    if (!m_Vertices.IsEmpty())
        mask |= ShaderChannelBit(kShaderChannelVertex);
    if (!m_Normals.IsEmpty())
        mask |= ShaderChannelBit(kShaderChannelNormal);
    if (!m_Tangents.IsEmpty())
        mask |= ShaderChannelBit(kShaderChannelTangent);
    for (uint32_t set = 0; set < kUVSetCount; ++set)
    {
        if (uvDimensions[set] == 0)
            continue;
        const int channel = kShaderChannelTexCoord0 + int(set);
        mask |= ShaderChannelBit(channel);
        formats[channel] = PackChannelFormat(kChannelFormatFloat, uvDimensions[set]);
    }
    // Bytes can represent only 0 to 1, so a range reaching outside, such as start 0 and range 2.5,
    // keeps the colours as floats.
    const bool floatColors = m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f;
    if (!m_FloatColors.IsEmpty())
    {
        mask |= ShaderChannelBit(kShaderChannelColor);
        formats[kShaderChannelColor] = PackChannelFormat(floatColors ? kChannelFormatFloat : kChannelFormatColor, 4);
    }

    // No vertices, no channels.
    if (vertexCount == 0)
        mask = 0;
    uint32_t streams[kMaxVertexStreams];
    mesh.GetStreamsLayout(streams);
    // Every present channel takes the given format, whatever it had before.
    PackedChannelFormat current[kShaderChannelCount];
    shared.m_VertexData.GetChannelFormats(current);
    // Marks only channels that will be present and whose current format differs from the wanted
    // one.
    uint32_t reformat = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if ((mask & ShaderChannelBit(channel)) != 0 && current[channel] != formats[channel])
            reformat |= ShaderChannelBit(channel);
    mesh.ResizeVertices(vertexCount, mask, reformat, formats, streams);
    // Cleared first because the mesh may still carry the flag from its previous contents; it is
    // set again only for byte colours.
    mesh.SetStateFlag(Mesh::kColorsInDeviceOrder, false);

    VertexData& data = shared.m_VertexData;
    const bool colorBytes = !m_FloatColors.IsEmpty() && !floatColors;
    if (colorBytes)
        // Stored and device order are the same bytes on the supported devices.
        mesh.SetStateFlag(Mesh::kColorsInDeviceOrder, GetGraphicsCaps().vertexColorDeviceOrder);

    // One pass over the vertices, a block at a time, so that every channel
    // of a vertex is written while its bytes are in the cache.
    const PackedFloatReader positions(m_Vertices);
    const PackedFloatReader uvs(m_UV);
    const PackedFloatReader normals(m_Normals);
    const PackedBitReader normalSigns(m_NormalSigns.m_Data.data(), m_NormalSigns.m_Data.size(),
                                      m_NormalSigns.m_BitSize);
    const PackedFloatReader tangents(m_Tangents);
    const PackedBitReader tangentSigns(m_TangentSigns.m_Data.data(), m_TangentSigns.m_Data.size(),
                                       m_TangentSigns.m_BitSize);
    const PackedFloatReader colors(m_FloatColors);
    // Colour bytes of few bits come from a table of every value's byte.
    const PackedBitReader colorBits(m_FloatColors.m_Data.data(), m_FloatColors.m_Data.size(), m_FloatColors.m_BitSize);
    // 8-bit values are the stored bytes themselves, which the table often
    // leaves as they are.
    uint8_t colorTable[size_t(1) << kMaxColorTableBits];
    // The limit keeps the largest index, 4095 for 12 bits, inside the table. Wider values are
    // converted one at a time in the loop below.
    const bool useColorTable = colorBytes && m_FloatColors.m_BitSize <= kMaxColorTableBits;
    bool identityColors = false;
    if (useColorTable)
    {
        const uint32_t entries = 1u << m_FloatColors.m_BitSize;
        identityColors = m_FloatColors.m_BitSize == 8;
        for (uint32_t q = 0; q < entries; ++q)
        {
            colorTable[q] = ColorByte(colors.Value(q));
            // A single entry that differs from its own index rules out copying the stored bytes
            // directly.
            identityColors = identityColors && colorTable[q] == q;
        }
    }
    ChannelTarget position, normal, tangent, color, uv[kUVSetCount];
    uint64_t uvFirst[kUVSetCount] = {};
    // Pointers are taken only after ResizeVertices has laid out the streams, and nothing may
    // resize the vertex data while they are in use.
    if (vertexCount != 0)
    {
        if (!m_Vertices.IsEmpty())
            position = ChannelTarget(data, kShaderChannelVertex);
        if (!m_Normals.IsEmpty())
            normal = ChannelTarget(data, kShaderChannelNormal);
        if (!m_Tangents.IsEmpty())
            tangent = ChannelTarget(data, kShaderChannelTangent);
        if (!m_FloatColors.IsEmpty())
            color = ChannelTarget(data, kShaderChannelColor);
        uint64_t uvStart = 0;
        for (uint32_t set = 0; set < kUVSetCount; ++set)
        {
            if (uvDimensions[set] == 0)
                continue;
            uv[set] = ChannelTarget(data, kShaderChannelTexCoord0 + int(set));
            // For 100 vertices with sets of two and four components, set 0 starts at value 0 and
            // set 1 at value 200.
            uvFirst[set] = uvStart;
            uvStart += uint64_t(vertexCount) * uvDimensions[set];
        }
    }

    // A vertex takes at most four values from one vector, so a quarter of a block keeps each read
    // within kBlock values.
    constexpr uint32_t kBlockVertices = kBlock / 4;
    PackedFloatReader::Block block;
    uint32_t signBuffer[PackedBitReader::kBufferValues];
    // block and signBuffer are shared by all channels, so what one channel reads has to be used up
    // before the next one reads.
    for (uint32_t done = 0; done < vertexCount; done += kBlockVertices)
    {
        const uint32_t count = std::min(kBlockVertices, vertexCount - done);
        if (position.p != nullptr)
            position.Read(positions, uint64_t(done) * 3, 3, count, block);
        for (uint32_t set = 0; set < kUVSetCount; ++set)
        {
            const uint32_t dimension = uvDimensions[set];
            if (uv[set].p != nullptr)
                uv[set].Read(uvs, uvFirst[set] + uint64_t(done) * dimension, dimension, count, block);
        }
        if (normal.p != nullptr)
        {
            const float* xy = normals.Read(uint64_t(done) * 2, count * 2, block);
            const uint32_t* sign = normalSigns.Read(done, count, signBuffer);
            WriteUnitNormals(xy, sign, count, normal.p, normal.stride);
            normal.p += size_t(count) * normal.stride;
        }
        if (tangent.p != nullptr)
        {
            const float* xy = tangents.Read(uint64_t(done) * 2, count * 2, block);
            // Two flags a vertex, in the order Compress packed them: z at the even place, w at the
            // odd one.
            const uint32_t* sign = tangentSigns.Read(uint64_t(done) * 2, count * 2, signBuffer);
            for (uint32_t v = 0; v < count; ++v, tangent.p += tangent.stride)
            {
                float value[4] = {xy[2 * v], xy[2 * v + 1], 0.0f, sign[2 * v + 1] != 0 ? 1.0f : -1.0f};
                RebuildUnitZ(value[0], value[1], value[2], sign[2 * v] != 0);
                std::memcpy(tangent.p, value, sizeof(value));
            }
        }
        // Covers float colours, which are read straight to their target, and byte colours of more
        // than 12 bits, which go through ColorByte one component at a time.
        if (color.p != nullptr && !useColorTable)
        {
            if (!colorBytes)
                color.Read(colors, uint64_t(done) * 4, 4, count, block);
            else
            {
                const float* values = colors.Read(uint64_t(done) * 4, count * 4, block);
                for (uint32_t v = 0; v < count; ++v, color.p += color.stride)
                    for (int c = 0; c < 4; ++c)
                        color.p[c] = ColorByte(values[4 * v + c]);
            }
        }
        else if (color.p != nullptr && m_FloatColors.m_BitSize == 8)
        {
            // At 8 bits a value is one byte, so the four components of vertex done begin at byte 4
            // * done and no bit reader is needed.
            const uint8_t* q = m_FloatColors.m_Data.data() + size_t(done) * 4;
            if (identityColors)
                for (uint32_t v = 0; v < count; ++v, color.p += color.stride)
                    std::memcpy(color.p, q + 4 * v, 4);
            else
                for (uint32_t v = 0; v < count; ++v, color.p += color.stride)
                    for (int c = 0; c < 4; ++c)
                        color.p[c] = colorTable[q[4 * v + c]];
        }
        else if (color.p != nullptr)
        {
            // Other sizes up to 12 bits are unpacked to integers first, which then serve as table
            // indices.
            const uint32_t* q = colorBits.Read(uint64_t(done) * 4, count * 4, signBuffer);
            for (uint32_t v = 0; v < count; ++v, color.p += color.stride)
                for (int c = 0; c < 4; ++c)
                    color.p[c] = colorTable[q[4 * v + c]];
        }
    }
    // Set last, once both the indices and every vertex block have been written.
    mesh.SetStateFlag(Mesh::kVerticesDirty | Mesh::kIndicesDirty, true);
    return true;
}

/*
 * Decodes a byte string into a sprite definition and shape parameters, then drives
 * PixSpriteGeometry through four kinds of sprite mesh, two collider meshes and the vertex colours.
 * One Reader runs through it all, so the sequence of reads is the input format, and moving a read
 * changes what stored inputs mean. For each kind the counts come first, the arrays are sized from
 * them, the writers run and the results are checked against the counts. A broken rule ends in
 * std::abort.
 */
#pragma once

// Fuzzed sprite definitions (array lengths and values, orientation) and shape
// parameters (anchor, scale, size, clip corners, borders) through every
// count, geometry writer and index writer of the toolkit's geometry, with
// arrays sized by the counts and then shortened or offset by the input. A
// writer either refuses (and writes nothing) or writes inside its arrays,
// and the indices it writes name vertices of its shape. Shared by the fuzz
// target and the corpus replay test; needs the scripting runtime up.

#include "Game/SpriteToolkit/Sprites/PixSpriteGeometry.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace spritegeometryfuzz
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;
using PixToolkit::PixSpriteDefinition;
using PixToolkit::PixSpriteGeometry;

// Vertices the harness allocates at most; larger counts are only counted.
constexpr int32_t kMaxHarnessVertices = 1 << 16;

// Turns a finite input into an endless one: past the end each byte is 0, so a short input still
// fills every parameter. The bytes are borrowed and must outlive the reader.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t Byte() { return m_Offset < m_Size ? m_Data[m_Offset++] : 0; }
    // Any bit pattern goes through, so NaN, infinities and denormals reach the geometry code.
    float Float()
    {
        uint8_t bytes[4] = {Byte(), Byte(), Byte(), Byte()};
        float value = 0.0f;
        std::memcpy(&value, bytes, 4);
        return value;
    }
    Vector2 Vec2() { return Vector2(Float(), Float()); }
    Vector3 Vec3() { return Vector3(Float(), Float(), Float()); }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
};

template <class T, class Read> Nakri::Array<T>* ReadArray(Reader& in, Read read)
{
    const uint8_t length = in.Byte();
    // 255 stands for a missing array.
    if (length == 255)
        return nullptr;
    // The other byte values give 0 to 23 elements, so 30 gives 6, while 0 and 24 both give an
    // empty array, a separate case from a missing one.
    auto* array = Nakri::Array<T>::New(length % 24);
    for (int32_t i = 0; i < array->GetLength(); ++i)
        array->GetData()[i] = read();
    return array;
}

// Every array reads its own length, so they can disagree, such as 4 positions with 2 UVs, and any
// of them can be null.
inline PixSpriteDefinition* ReadDefinition(Reader& in)
{
    auto* definition = static_cast<PixSpriteDefinition*>(PixSpriteDefinition::StaticClass()->New());
    definition->vertexPositions = ReadArray<Vector3>(in, [&] { return in.Vec3(); });
    definition->vertexUvs = ReadArray<Vector2>(in, [&] { return in.Vec2(); });
    definition->vertexNormals = ReadArray<Vector3>(in, [&] { return in.Vec3(); });
    definition->vertexTangents = ReadArray<Vector4>(in, [&] { return Vector4(in.Float(), in.Float(), 0, 1); });
    // Indices run from -8 to 247 while there are at most 23 positions, so both negative and too
    // large ones occur.
    definition->triangleIndices = ReadArray<int32_t>(in, [&] { return int32_t(in.Byte()) - 8; });
    definition->meshBounds = ReadArray<Vector3>(in, [&] { return in.Vec3(); });
    definition->untrimmedMeshBounds = ReadArray<Vector3>(in, [&] { return in.Vec3(); });
    definition->colliderPoints = ReadArray<Vector3>(in, [&] { return in.Vec3(); });
    definition->colliderTrianglesFront = ReadArray<int32_t>(in, [&] { return int32_t(in.Byte()); });
    definition->colliderTrianglesBack = ReadArray<int32_t>(in, [&] { return int32_t(in.Byte()); });
    definition->unitsPerTexel = in.Vec2();
    definition->atlasOrientation = int32_t(in.Byte() % 4);
    return definition;
}

// An array of the counted length, shortened or lengthened by the input, or
// none; offset is where the caller's slot starts.
template <class T> Nakri::Array<T>* Sized(Reader& in, int32_t count, int32_t& offset)
{
    // The low two bits are the offset, 0 to 3. The upper six select a missing array or a length
    // change of -2 to 2. With a count of 4, byte 22 gives offset 2 and change -2, so the length is
    // 4 and a slot of 4 starting at 2 does not fit.
    const uint8_t shape = in.Byte();
    offset = shape & 3;
    if ((shape >> 2) == 63)
        return nullptr;
    const int32_t delta = int32_t((shape >> 2) % 5) - 2;
    const int32_t length = count + offset + delta;
    // The sum can fall below zero, as with a count of 0 and a change of -2, and is then taken as
    // an empty array.
    return Nakri::Array<T>::New(length > 0 ? length : 0);
}

// Call this only after the index writer reported success, since the array is read without a null
// or length test. With first vertex 7 and 4 vertices, 7 to 10 pass.
inline void CheckIndices(Nakri::Array<int32_t>* indices, int32_t offset, int32_t count, int32_t firstVertex,
                         int32_t vertices)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices->GetData()[offset + i];
        if (index < firstVertex || index >= firstVertex + vertices)
            std::abort();
    }
}

inline void ExerciseOnce(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    // An empty input also takes the null branch, because its first byte reads as 0. The calls
    // below then run without a definition.
    PixSpriteDefinition* definition = in.Byte() == 0 ? nullptr : ReadDefinition(in);
    // Ranges from -4 to 251, so the anchor is not limited to meaningful values.
    const int32_t anchor = int32_t(in.Byte()) - 4;
    const Vector3 scale = in.Vec3();
    const Vector2 dimensions = in.Vec2();
    const Vector2 low = in.Vec2();
    const Vector2 high = in.Vec2();
    const bool borderOnly = (in.Byte() & 1) != 0;
    // Nonzero on purpose of the check: a writer that left out the base would produce index 0,
    // which CheckIndices rejects.
    const int32_t firstVertex = 7;
    Vector3 centre, extents;

    for (int32_t kind = 0; kind < 4; ++kind)
    {
        int32_t vertices = 0, indexCount = 0;
        switch (kind)
        {
        case 0:
            PixSpriteGeometry::CountSimpleGeometry(vertices, indexCount, definition);
            break;
        case 1:
            PixSpriteGeometry::CountClippedGeometry(vertices, indexCount, definition);
            break;
        case 2:
            PixSpriteGeometry::CountSlicedGeometry(vertices, indexCount, definition, borderOnly);
            break;
        case 3:
            PixSpriteGeometry::CountTiledGeometry(vertices, indexCount, definition, dimensions);
            break;
        }
        // Checked before the counts are used as array lengths.
        if (vertices < 0 || indexCount < 0)
            std::abort();
        // The limits are 65536 vertices and 393216 indices. Skipping here happens before the Sized
        // calls, so a skipped kind uses up no input and the next kind reads those bytes instead.
        if (vertices > kMaxHarnessVertices || indexCount > 6 * kMaxHarnessVertices)
            continue;
        int32_t vertexOffset = 0, uvOffset = 0, indexOffset = 0;
        auto* positions = Sized<Vector3>(in, vertices, vertexOffset);
        // The UV array is sized around its own offset, but the writers get the offset of the
        // positions. With offsets 0 and 3 and a change of -2, it is 5 elements short.
        auto* uvs = Sized<Vector2>(in, vertices, uvOffset);
        auto* indices = Sized<int32_t>(in, indexCount, indexOffset);
        // Normals and tangents get no length change, so they have room for the slot at
        // vertexOffset; only positions, UVs and indices vary in fit.
        auto* normals = Nakri::Array<Vector3>::New(vertices + vertexOffset);
        auto* tangents = Nakri::Array<Vector4>::New(vertices + vertexOffset);
        // One slot offset for both: a batched mesh shares it.
        const int32_t offset = vertexOffset;
        (void)uvOffset;
        bool written = false;
        switch (kind)
        {
        case 0:
            written =
                PixSpriteGeometry::WriteSimpleGeometry(positions, uvs, normals, tangents, offset, definition, scale);
            // The index writer runs even for a null definition; the null test then has to come
            // before HasUsableGeometry. The other kinds check their indices on the writer's result
            // alone.
            if (PixSpriteGeometry::WriteSimpleIndices(indices, indexOffset, firstVertex, definition) &&
                definition != nullptr && definition->HasUsableGeometry())
                CheckIndices(indices, indexOffset, indexCount, firstVertex, vertices);
            break;
        case 1:
            written = PixSpriteGeometry::WriteClippedGeometry(positions, uvs, offset, centre, extents, definition,
                                                              scale, low, high, 0.0f, 0.5f);
            if (PixSpriteGeometry::WriteClippedIndices(indices, indexOffset, firstVertex, definition))
                CheckIndices(indices, indexOffset, indexCount, firstVertex, vertices);
            break;
        case 2:
            written = PixSpriteGeometry::WriteSlicedGeometry(positions, uvs, offset, centre, extents, definition,
                                                             anchor, scale, dimensions, low, high, 0.0f, 0.5f);
            // borderOnly must be the value given to the count above, as indexCount was worked out
            // for it.
            if (PixSpriteGeometry::WriteSlicedIndices(indices, indexOffset, firstVertex, definition, borderOnly))
                CheckIndices(indices, indexOffset, indexCount, firstVertex, vertices);
            break;
        case 3:
            written = PixSpriteGeometry::WriteTiledGeometry(positions, uvs, offset, centre, extents, definition, anchor,
                                                            scale, dimensions, 0.0f, 0.5f);
            // The dimensions must match those given to the count, or indexCount would describe
            // another tiling.
            if (PixSpriteGeometry::WriteTiledIndices(indices, indexOffset, firstVertex, definition, dimensions))
                CheckIndices(indices, indexOffset, indexCount, firstVertex, vertices);
            break;
        }
        // A writer that wrote had room: its slot lies inside both arrays.
        // (The plain sprite copies as many UVs as its definition has.)
        if (written && vertices > 0 &&
            (positions == nullptr || positions->GetLength() < offset + vertices ||
             (kind != 0 && (uvs == nullptr || uvs->GetLength() < offset + vertices))))
            std::abort();
        // The definition is dereferenced here, so it must not be null, but its normals and
        // tangents may be missing or differ in length from the positions.
        if (written && positions != nullptr && definition != nullptr)
            PixSpriteGeometry::InterpolateCornerNormals(positions, definition->vertexNormals,
                                                        definition->vertexTangents, normals, tangents, low, high);
    }

    CorvaEngine::Matrix4x4 matrix = CorvaEngine::Matrix4x4::identityMatrix;
    // The matrix is the identity apart from this x scale, which can be any float, including NaN.
    matrix.m00 = scale.x;
    int32_t vertexOffset = 0, indexOffset = 0;
    auto* boxPositions = Sized<Vector3>(in, PixSpriteGeometry::kBoxVertexCount, vertexOffset);
    auto* boxIndices = Sized<int32_t>(in, PixSpriteGeometry::kBoxIndexCount, indexOffset);
    // A NaN in low.x compares false and so selects the default vector.
    if (PixSpriteGeometry::WriteBoxColliderMesh(boxPositions, boxIndices, vertexOffset, indexOffset, firstVertex,
                                                low.x > 0 ? Vector3(low.x, low.y, 0) : Vector3(), scale, matrix,
                                                Vector3(high.x, high.y, 1)))
        CheckIndices(boxIndices, indexOffset, PixSpriteGeometry::kBoxIndexCount, firstVertex,
                     PixSpriteGeometry::kBoxVertexCount);
    const int32_t points = definition != nullptr ? Nakri::Array<Vector3>::LengthOf(definition->colliderPoints) : 0;
    // This overwrites the offsets of the box mesh, so the box has to be written and checked before
    // this point.
    auto* colliderPositions = Sized<Vector3>(in, points, vertexOffset);
    // The room is based on a fixed 24, while each collider triangle list holds 0 to 23 entries of
    // its own, so the fit varies with the input.
    auto* colliderIndices = Sized<int32_t>(in, 24, indexOffset);
    PixSpriteGeometry::WriteDefinitionColliderMesh(colliderPositions, colliderIndices, vertexOffset, indexOffset,
                                                   firstVertex, definition, matrix, scale);

    int32_t colourOffset = 0;
    // The count here and the one passed to WriteSpriteColors come from separate bytes, each from
    // -4 to 35, so the array and the requested count often disagree and either can be negative.
    auto* colours = Sized<CorvaEngine::Color32>(in, int32_t(in.Byte() % 40) - 4, colourOffset);
    PixSpriteGeometry::WriteSpriteColors(colours, colourOffset, int32_t(in.Byte() % 40) - 4,
                                         CorvaEngine::Color(low.x, low.y, high.x, high.y), scale.x, borderOnly);
    const Vector2 pixel = PixSpriteGeometry::AnchorPixelOffset(anchor, dimensions.x, dimensions.y);
    (void)pixel;
}

// Whatever the input, nothing escapes as a managed exception.
inline void ExerciseSpriteGeometry(const uint8_t* data, size_t size)
{
    // The exercise runs inside the guard because it allocates managed objects and calls code that
    // can raise; a non-null result is the exception that came out.
    System::Exception* raised = Nakri::RunGuarded([&] { ExerciseOnce(data, size); });
    if (raised != nullptr)
        std::abort();
}
} // namespace spritegeometryfuzz

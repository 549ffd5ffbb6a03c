/*
 * Computes the vertices, UVs, indices, colours and collider meshes of sprites and writes them into
 * arrays the caller supplies. For each sprite shape a counting function gives the sizes, and the
 * matching writers apply the same shape test, so counts and output agree for the same definition
 * and dimensions. In the index writers, offset is a place in the index array while firstVertex is
 * added to every index, which lets several sprites share one mesh. Writers that take an offset
 * check the array room before they write to an array, and a refusal is logged and returned as
 * false. The box collider writer also keeps a static matrix that it refills on each call.
 */
#include "Game/SpriteToolkit/Sprites/PixSpriteGeometry.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Managed/CorvaEngine/Mathf.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace PixToolkit
{
using CorvaEngine::Color32;
using CorvaEngine::Mathf;
using CorvaEngine::Matrix4x4;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;

// clang-format off
const int32_t PixSpriteGeometry::slicedIndexTable[kSlicedIndexCount] = {
    0, 5, 1,    4, 5, 0,     1, 6, 2,    5, 6, 1,     2, 7, 3,    6, 7, 2,
    4, 9, 5,    8, 9, 4,                              6, 11, 7,   10, 11, 6,
    8, 13, 9,   12, 13, 8,   9, 14, 10,  13, 14, 9,   10, 15, 11, 14, 15, 10,
    5, 10, 6,   9, 10, 5,
};

// Indices refer to boxUnitVertices, where bit 0 of the vertex number selects +z, bit 1 +x and bit
// 2 +y. Vertex 6 (binary 110) is therefore (1, 1, -1). Reordering the vertices would break both
// box tables.
const int32_t PixSpriteGeometry::boxIndicesForward[kBoxIndexCount] = {
    0, 1, 4,  1, 5, 4,   // -x
    2, 6, 3,  3, 6, 7,   // +x
    0, 2, 1,  1, 2, 3,   // -y
    4, 5, 6,  5, 7, 6,   // +y
    0, 4, 2,  2, 4, 6,   // -z
    1, 3, 5,  3, 7, 5,   // +z
};

// The same twelve triangles as the forward table with the last two indices of each swapped, such
// as 0, 1, 4 becoming 0, 4, 1. This turns the faces round for a mirrored box.
const int32_t PixSpriteGeometry::boxIndicesBackward[kBoxIndexCount] = {
    0, 4, 1,  1, 4, 5,
    2, 3, 6,  3, 7, 6,
    0, 1, 2,  1, 3, 2,
    4, 6, 5,  5, 6, 7,
    0, 2, 4,  2, 6, 4,
    1, 5, 3,  3, 5, 7,
};
// clang-format on

const Vector3 PixSpriteGeometry::boxUnitVertices[kBoxVertexCount] = {
    {-1, -1, -1}, {-1, -1, 1}, {1, -1, -1}, {1, -1, 1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, -1}, {1, 1, 1},
};

// Starts as identity, and WriteBoxColliderMesh sets just the diagonal scale and the translation
// column. The other entries must stay as they are, since nothing resets them between calls.
Matrix4x4 PixSpriteGeometry::boxTransform = Matrix4x4::identityMatrix;

namespace
{
void Refuse(const char* writer, const char* reason)
{
    // The writer's name and the reason form one line, for example
    // "PixSpriteGeometry.WriteSimpleIndices: no definition; nothing is written".
    const std::string text = std::string("PixSpriteGeometry.") + writer + ": " + reason + "; nothing is written";
    PixUtil::LogError(text);
}

template <class T> int32_t Length(const Nakri::Array<T>* array)
{
    return Nakri::Array<T>::LengthOf(array);
}

// count entries from offset lie inside the array.
template <class T> bool Fits(const Nakri::Array<T>* array, int32_t offset, int64_t count)
{
    // The sum is made in 64 bits: offset 2147483647 plus 4 would overflow an int and could pass
    // the test. A count of 0 fits even when offset equals the length.
    return array != nullptr && offset >= 0 && count >= 0 && int64_t(offset) + count <= int64_t(array->GetLength());
}

Vector3 Scaled(Vector3 a, Vector3 b)
{
    return Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

bool Finite(Vector2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool Finite(Vector3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Four positions and four UVs: what the reshaping writers read.
bool IsQuad(PixSpriteDefinition* definition)
{
    // More than four UVs are accepted, since the quad writers read the first four. The positions
    // must number exactly four.
    return definition != nullptr && Length(definition->vertexPositions) == 4 && Length(definition->vertexUvs) >= 4;
}

bool HasBounds(PixSpriteDefinition* definition)
{
    // Both bounds arrays hold the centre in entry 0 and the full size, not the half size, in entry
    // 1.
    return Length(definition->meshBounds) >= 2 && Length(definition->untrimmedMeshBounds) >= 2;
}

// std::trunc without the library call: floats of 2^23 and beyond are whole
// already, and NaN stays NaN.
float Truncated(float value)
{
    // The cast drops the fraction towards zero, so 7.5 gives 7 and -7.5 gives -7. The comparison
    // is false for NaN, which keeps NaN and large values away from a cast that cannot represent
    // them.
    return std::fabs(value) < 8388608.0f ? float(int32_t(value)) : value;
}

int32_t Column(int32_t anchor)
{
    // Anchors 0 to 8 number a 3 by 3 grid row by row from the lower left. Anchor 5 is column 5 % 3
    // = 2 (right) and row 5 / 3 = 1 (middle). Any other value falls back to column 0.
    return anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;
}

int32_t Row(int32_t anchor)
{
    // Row 0 is the bottom and row 2 the top; an anchor outside 0 to 8 counts as the bottom row.
    return anchor >= 0 && anchor <= 8 ? anchor / 3 : 0;
}

// Columns and rows of a tiled shape; false when they are not finite counts
// (a zero untrimmed size, non-finite input). Negative quotients give none.
bool TileCounts(PixSpriteDefinition* definition, Vector2 dimensions, int64_t& columns, int64_t& rows)
{
    columns = rows = 0;
    // Entry 1 is read without a test here, so the caller must have checked HasBounds first.
    const Vector3 tile = definition->untrimmedMeshBounds->GetData()[1];
    // Rounding up gives a partly covered tile its own place: 250 texels at 0.01 units each over a
    // tile 1 unit wide is 2.5, which makes 3 columns. The sliver beyond the edge is cropped when
    // the vertices are written.
    const float qx = std::ceil(dimensions.x * definition->unitsPerTexel.x / tile.x);
    const float qy = std::ceil(dimensions.y * definition->unitsPerTexel.y / tile.y);
    // Dividing by a zero tile size gives infinity or NaN, and either one stops here before it
    // reaches an integer cast.
    if (!std::isfinite(qx) || !std::isfinite(qy))
        return false;
    // More tiles than any int count could hold are refused by the caller's
    // vertex limit; keep the product inside int64.
    constexpr float kMaxAxis = float(std::numeric_limits<int32_t>::max());
    // The limit rounds to 2^31 as a float, so the largest product of the two axes is 2^62 and
    // still fits in 64 bits.
    columns = qx > 0.0f ? int64_t(std::fmin(qx, kMaxAxis)) : 0;
    rows = qy > 0.0f ? int64_t(std::fmin(qy, kMaxAxis)) : 0;
    // An empty axis empties both: no walk over rows of no tiles.
    if (columns == 0 || rows == 0)
        columns = rows = 0;
    return true;
}

bool TiledInput(const char* writer, PixSpriteDefinition* definition, Vector2 dimensions, int64_t& tiles,
                int64_t& columns, int64_t& rows)
{
    // All three outputs are zero after every refusal. A success may also report zero tiles, which
    // means an empty shape and not an error.
    tiles = columns = rows = 0;
    if (!IsQuad(definition) || !HasBounds(definition) || Length(definition->triangleIndices) < 6)
    {
        Refuse(writer, definition == nullptr ? "no definition" : "the definition is not a quad with bounds");
        return false;
    }
    // Each tile repeats the definition's first two triangles over its own
    // four vertices.
    for (int32_t k = 0; k < 6; ++k)
        if (const int32_t index = definition->triangleIndices->GetData()[k]; index < 0 || index > 3)
        {
            Refuse(writer, "the definition's first triangles name vertices outside its quad");
            return false;
        }
    if (!TileCounts(definition, dimensions, columns, rows))
    {
        Refuse(writer, "the tile count is not finite (zero untrimmed size or non-finite dimensions)");
        return false;
    }
    // At most 357913941 tiles pass the next test. Six indices for each then make 2147483646, just
    // inside an int, and the four vertices for each fit as well.
    tiles = columns * rows;
    // 6 indices a tile must stay an int.
    if (tiles > int64_t(std::numeric_limits<int32_t>::max() / 6))
    {
        Refuse(writer, "the tile count is too large");
        tiles = columns = rows = 0;
        return false;
    }
    return true;
}
} // namespace

// ---- colours and anchors

bool PixSpriteGeometry::WriteSpriteColors(Nakri::Array<Color32>* colors, int32_t offset, int32_t count,
                                          CorvaEngine::Color color, float alphaMultiplier, bool premultiplied)
{
    // Nothing to colour counts as success, even without an array.
    if (count <= 0)
        return true;
    if (!Fits(colors, offset, count))
    {
        Refuse("WriteSpriteColors", colors == nullptr ? "no colour array" : "the colour array is too short");
        return false;
    }
    // The multiplier is folded into alpha before alpha scales the colour. With premultiplied set,
    // (1, 0.5, 0, 0.5) and a multiplier of 0.5 give alpha 0.25 and the colour (0.25, 0.125, 0,
    // 0.25); otherwise only alpha changes.
    const float a = color.a * alphaMultiplier;
    const CorvaEngine::Color c = premultiplied ? CorvaEngine::Color(color.r * a, color.g * a, color.b * a, a)
                                               : CorvaEngine::Color(color.r, color.g, color.b, a);
    const Color32 value = Color32::FromColor(c);
    std::fill_n(colors->GetData() + offset, count, value);
    return true;
}

Vector2 PixSpriteGeometry::AnchorPixelOffset(int32_t anchor, float width, float height)
{
    // An unknown anchor means the zero offset, the upper left corner. It has to be caught here,
    // because Row would turn it into the bottom row and give the full height.
    if (anchor < 0 || anchor > 8)
        return Vector2(0.0f, 0.0f);
    // Offsets are cut to whole pixels, so a width of 65 has its centre at 32 and not 32.5.
    const float x = Column(anchor) == 0 ? 0.0f : Column(anchor) == 1 ? Truncated(width / 2.0f) : Truncated(width);
    // Here y runs down from the top edge, so the bottom row gives the full height and the top row
    // gives 0.
    const float y = Row(anchor) == 0 ? Truncated(height) : Row(anchor) == 1 ? Truncated(height / 2.0f) : 0.0f;
    return Vector2(x, y);
}

// ---- plain sprite

void PixSpriteGeometry::CountSimpleGeometry(int32_t& vertices, int32_t& indices, PixSpriteDefinition* definition)
{
    // These are the lengths of the definition's own arrays, so shapes that are not quads are
    // counted as well. No definition counts as nothing to draw.
    vertices = definition != nullptr ? Length(definition->vertexPositions) : 0;
    indices = definition != nullptr ? Length(definition->triangleIndices) : 0;
}

bool PixSpriteGeometry::WriteSimpleGeometry(Nakri::Array<Vector3>* positions, Nakri::Array<Vector2>* uvs,
                                            Nakri::Array<Vector3>* normals, Nakri::Array<Vector4>* tangents,
                                            int32_t offset, PixSpriteDefinition* definition, Vector3 scale)
{
    if (definition == nullptr || definition->vertexPositions == nullptr || definition->vertexUvs == nullptr)
    {
        Refuse("WriteSimpleGeometry",
               definition == nullptr ? "no definition" : "the definition has no positions or UVs");
        return false;
    }
    const int32_t vertexCount = Length(definition->vertexPositions);
    const int32_t uvCount = Length(definition->vertexUvs);
    const int32_t normalCount = Length(definition->vertexNormals);
    const int32_t tangentCount = Length(definition->vertexTangents);
    // Normals and tangents are optional on both sides: they are copied only when the caller passes
    // an array and the definition has data for it. Leaving either out is not an error.
    const bool writeNormals = normals != nullptr && normalCount > 0;
    const bool writeTangents = tangents != nullptr && tangentCount > 0;
    // Each array is tested against the length of its own source, as the definition's arrays need
    // not be equally long. All tests come before the first write, so a refusal leaves every target
    // array as it was.
    if (!Fits(positions, offset, vertexCount) || !Fits(uvs, offset, uvCount) ||
        (writeNormals && !Fits(normals, offset, normalCount)) ||
        (writeTangents && !Fits(tangents, offset, tangentCount)))
    {
        Refuse("WriteSimpleGeometry", "an array is missing or too short");
        return false;
    }
    const Vector3* source = definition->vertexPositions->GetData();
    Vector3* target = positions->GetData() + offset;
    // Only positions take the scale; UVs, normals and tangents are copied unchanged below.
    for (int32_t i = 0; i < vertexCount; ++i)
        target[i] = Scaled(source[i], scale);
    std::copy_n(definition->vertexUvs->GetData(), uvCount, uvs->GetData() + offset);
    if (writeNormals)
        std::copy_n(definition->vertexNormals->GetData(), normalCount, normals->GetData() + offset);
    if (writeTangents)
        std::copy_n(definition->vertexTangents->GetData(), tangentCount, tangents->GetData() + offset);
    return true;
}

bool PixSpriteGeometry::WriteSimpleIndices(Nakri::Array<int32_t>* indices, int32_t offset, int32_t firstVertex,
                                           PixSpriteDefinition* definition)
{
    if (definition == nullptr || definition->triangleIndices == nullptr)
    {
        Refuse("WriteSimpleIndices", definition == nullptr ? "no definition" : "the definition has no indices");
        return false;
    }
    const int32_t count = Length(definition->triangleIndices);
    if (!Fits(indices, offset, count))
    {
        Refuse("WriteSimpleIndices", indices == nullptr ? "no index array" : "the index array is too short");
        return false;
    }
    const int32_t* source = definition->triangleIndices->GetData();
    int32_t* target = indices->GetData() + offset;
    // The definition's indices count from 0, so firstVertex moves them to where its vertices were
    // written. With firstVertex 8, the quad 0, 3, 1, 2, 3, 0 becomes 8, 11, 9, 10, 11, 8.
    for (int32_t i = 0; i < count; ++i)
        target[i] = firstVertex + source[i];
    return true;
}

// ---- clipped sprite

void PixSpriteGeometry::CountClippedGeometry(int32_t& vertices, int32_t& indices, PixSpriteDefinition* definition)
{
    // A definition that is not a quad counts as empty, which matches the clipped writers: they
    // write nothing for it and still report success.
    const bool quad = IsQuad(definition);
    vertices = quad ? 4 : 0;
    indices = quad ? 6 : 0;
}

bool PixSpriteGeometry::WriteClippedIndices(Nakri::Array<int32_t>* indices, int32_t offset, int32_t firstVertex,
                                            PixSpriteDefinition* definition)
{
    // A null definition also ends here as an empty success, whereas WriteClippedGeometry refuses
    // it.
    if (!IsQuad(definition))
        return true;
    if (!Fits(indices, offset, 6))
    {
        Refuse("WriteClippedIndices", indices == nullptr ? "no index array" : "the index array is too short");
        return false;
    }
    // The shared quad winding is used instead of the definition's own indices, because
    // WriteClippedGeometry always lays out its corners in the order lower left, lower right, upper
    // left, upper right.
    for (int32_t i = 0; i < 6; ++i)
        indices->GetData()[offset + i] = firstVertex + kQuadTriangleIndices[i];
    return true;
}

bool PixSpriteGeometry::WriteClippedGeometry(Nakri::Array<Vector3>* positions, Nakri::Array<Vector2>* uvs,
                                             int32_t offset, Vector3& boundsCenter, Vector3& boundsExtents,
                                             PixSpriteDefinition* definition, Vector3 scale, Vector2 clipBottomLeft,
                                             Vector2 clipTopRight, float colliderOffsetZ, float colliderExtentZ)
{
    // Both outputs are set before any test, so every early return leaves empty bounds behind.
    boundsCenter = boundsExtents = Vector3(0.0f, 0.0f, 0.0f);
    if (definition == nullptr)
    {
        Refuse("WriteClippedGeometry", "no definition");
        return false;
    }
    if (!IsQuad(definition))
        return true;
    if (!HasBounds(definition))
    {
        Refuse("WriteClippedGeometry", "the definition has no bounds");
        return false;
    }
    if (!Fits(positions, offset, 4) || !Fits(uvs, offset, 4))
    {
        Refuse("WriteClippedGeometry", "a position or UV array is missing or too short");
        return false;
    }
    const Vector3 bCentre = definition->meshBounds->GetData()[0];
    const Vector3 bSize = definition->meshBounds->GetData()[1];
    // The trimmed size is the divisor for the clip fractions below, so zero or non-finite values
    // must be stopped here.
    if (bSize.x == 0.0f || bSize.y == 0.0f || !Finite(bSize))
    {
        Refuse("WriteClippedGeometry", "the trimmed size is zero or not finite");
        return false;
    }
    const Vector3 uCentre = definition->untrimmedMeshBounds->GetData()[0];
    const Vector3 uSize = definition->untrimmedMeshBounds->GetData()[1];
    const Vector3 uMin = uCentre - uSize / 2.0f;
    const Vector3 uMax = uCentre + uSize / 2.0f;
    // Clip values are fractions of the untrimmed rectangle, so the same clip cuts at the same
    // place however much empty margin was trimmed away.
    const float x0 = Mathf::Lerp(uMin.x, uMax.x, clipBottomLeft.x);
    const float x1 = Mathf::Lerp(uMin.x, uMax.x, clipTopRight.x);
    const float y0 = Mathf::Lerp(uMin.y, uMax.y, clipBottomLeft.y);
    const float y1 = Mathf::Lerp(uMin.y, uMax.y, clipTopRight.y);

    const Vector3 bMin = bCentre - bSize / 2.0f;
    // The cut is turned into a fraction of the trimmed quad. With an untrimmed span of 0 to 10 and
    // a trimmed span of 2 to 8, a left clip of 0.5 lies at 5 and gives (5 - 2) / 6 = 0.5. A clip
    // of 0.1 lies at 1, inside the margin, and clamps to 0, so nothing visible is lost.
    const Vector2 bl(Mathf::Clamp01((x0 - bMin.x) / bSize.x), Mathf::Clamp01((y0 - bMin.y) / bSize.y));
    const Vector2 tr(Mathf::Clamp01((x1 - bMin.x) / bSize.x), Mathf::Clamp01((y1 - bMin.y) / bSize.y));

    const Vector3 p0 = definition->vertexPositions->GetData()[0];
    const Vector3 p3 = definition->vertexPositions->GetData()[3];
    // Vertices 0 and 3 are opposite corners, so interpolating between them reaches every point of
    // the quad. All four results share the z of vertex 0.
    const Vector3 lo(scale.x * Mathf::Lerp(p0.x, p3.x, bl.x), scale.y * Mathf::Lerp(p0.y, p3.y, bl.y), scale.z * p0.z);
    const Vector3 hi(scale.x * Mathf::Lerp(p0.x, p3.x, tr.x), scale.y * Mathf::Lerp(p0.y, p3.y, tr.y), scale.z * p0.z);

    boundsCenter = Vector3(lo.x + (hi.x - lo.x) / 2.0f, lo.y + (hi.y - lo.y) / 2.0f, colliderOffsetZ);
    boundsExtents = Vector3((hi.x - lo.x) / 2.0f, (hi.y - lo.y) / 2.0f, colliderExtentZ);

    Vector3* p = positions->GetData() + offset;
    p[0] = Vector3(lo.x, lo.y, lo.z);
    p[1] = Vector3(hi.x, lo.y, lo.z);
    p[2] = Vector3(lo.x, hi.y, lo.z);
    p[3] = Vector3(hi.x, hi.y, lo.z);

    const Vector2 u0 = definition->vertexUvs->GetData()[0];
    const Vector2 u3 = definition->vertexUvs->GetData()[3];
    Vector2* uv = uvs->GetData() + offset;
    // In these two orientations the sprite lies turned in the atlas: its horizontal fraction moves
    // along v and its vertical fraction along u. The fractions are swapped, and so are the UVs of
    // vertices 1 and 2, or the image would be cut along the wrong side.
    if (definition->atlasOrientation == 1 || definition->atlasOrientation == 2)
    {
        const Vector2 uvLo(Mathf::Lerp(u0.x, u3.x, bl.y), Mathf::Lerp(u0.y, u3.y, bl.x));
        const Vector2 uvHi(Mathf::Lerp(u0.x, u3.x, tr.y), Mathf::Lerp(u0.y, u3.y, tr.x));
        uv[0] = uvLo;
        uv[1] = Vector2(uvLo.x, uvHi.y);
        uv[2] = Vector2(uvHi.x, uvLo.y);
        uv[3] = uvHi;
    }
    else
    {
        const Vector2 uvLo(Mathf::Lerp(u0.x, u3.x, bl.x), Mathf::Lerp(u0.y, u3.y, bl.y));
        const Vector2 uvHi(Mathf::Lerp(u0.x, u3.x, tr.x), Mathf::Lerp(u0.y, u3.y, tr.y));
        uv[0] = uvLo;
        uv[1] = Vector2(uvHi.x, uvLo.y);
        uv[2] = Vector2(uvLo.x, uvHi.y);
        uv[3] = uvHi;
    }
    return true;
}

// ---- sliced sprite

void PixSpriteGeometry::CountSlicedGeometry(int32_t& vertices, int32_t& indices, PixSpriteDefinition* definition,
                                            bool borderOnly)
{
    // The vertex count is the same with and without the centre, because the border triangles
    // already use all sixteen grid points.
    const bool quad = IsQuad(definition);
    vertices = quad ? kSlicedVertexCount : 0;
    indices = quad ? (borderOnly ? kSlicedBorderIndexCount : kSlicedIndexCount) : 0;
}

bool PixSpriteGeometry::WriteSlicedIndices(Nakri::Array<int32_t>* indices, int32_t offset, int32_t firstVertex,
                                           PixSpriteDefinition* definition, bool borderOnly)
{
    if (!IsQuad(definition))
        return true;
    const int32_t count = borderOnly ? kSlicedBorderIndexCount : kSlicedIndexCount;
    if (!Fits(indices, offset, count))
    {
        Refuse("WriteSlicedIndices", indices == nullptr ? "no index array" : "the index array is too short");
        return false;
    }
    int32_t* target = indices->GetData() + offset;
    // The last six entries of slicedIndexTable are the centre cell between vertices 5, 6, 9 and
    // 10. A shorter count that stops before them leaves the middle open, so the centre has to stay
    // at the end of the table.
    for (int32_t i = 0; i < count; ++i)
        target[i] = firstVertex + slicedIndexTable[i];
    return true;
}

bool PixSpriteGeometry::WriteSlicedGeometry(Nakri::Array<Vector3>* positions, Nakri::Array<Vector2>* uvs,
                                            int32_t offset, Vector3& boundsCenter, Vector3& boundsExtents,
                                            PixSpriteDefinition* definition, int32_t anchor, Vector3 scale,
                                            Vector2 dimensions, Vector2 borderBottomLeft, Vector2 borderTopRight,
                                            float colliderOffsetZ, float colliderExtentZ)
{
    boundsCenter = boundsExtents = Vector3(0.0f, 0.0f, 0.0f);
    if (definition == nullptr)
    {
        Refuse("WriteSlicedGeometry", "no definition");
        return false;
    }
    if (!IsQuad(definition))
        return true;
    if (!Fits(positions, offset, kSlicedVertexCount) || !Fits(uvs, offset, kSlicedVertexCount))
    {
        Refuse("WriteSlicedGeometry", "a position or UV array is missing or too short");
        return false;
    }
    const Vector2 unitsPerTexel = definition->unitsPerTexel;
    if (unitsPerTexel.x == 0.0f || unitsPerTexel.y == 0.0f || !Finite(unitsPerTexel))
    {
        Refuse("WriteSlicedGeometry", "the definition's units per texel are zero or not finite");
        return false;
    }
    const int32_t column = Column(anchor), row = Row(anchor);
    // The anchor offset is cut to whole texels before it becomes units: 101 texels with a centred
    // anchor shift by -50 and not -50.5.
    const float ox = column == 0 ? 0.0f : column == 1 ? -Truncated(dimensions.x / 2.0f) : -Truncated(dimensions.x);
    const float oy = row == 0 ? 0.0f : row == 1 ? -Truncated(dimensions.y / 2.0f) : -Truncated(dimensions.y);

    const float w = dimensions.x * unitsPerTexel.x;
    const float h = dimensions.y * unitsPerTexel.y;
    const Vector3 origin(ox * unitsPerTexel.x, oy * unitsPerTexel.y, 0.0f);

    // The bounds describe the whole sliced rectangle, whether or not the centre is drawn.
    boundsCenter = Vector3(scale.x * (w / 2.0f + origin.x), scale.y * (h / 2.0f + origin.y), colliderOffsetZ);
    boundsExtents = Vector3(scale.x * w / 2.0f, scale.y * h / 2.0f, colliderExtentZ);

    const Vector3* quad = definition->vertexPositions->GetData();
    // Width comes from vertices 0 and 1 and height from vertices 0 and 2, so the source quad must
    // have vertex 1 at its right and vertex 2 above.
    const float qw = quad[1].x - quad[0].x;
    const float qh = quad[2].y - quad[0].y;
    // Borders are fractions of the source quad, so they keep their size while the middle
    // stretches. A quad 1 unit wide with borders of 0.25, drawn 3 units wide, has its columns at
    // 0, 0.25, 2.75 and 3.
    const float columnX[4] = {0.0f, borderBottomLeft.x * qw, w - borderTopRight.x * qw, w};
    const float rowY[4] = {0.0f, borderBottomLeft.y * qh, h - borderTopRight.y * qh, h};

    const Vector2* quadUv = definition->vertexUvs->GetData();
    // The UV edges are kept as whole vectors rather than as separate u and v spans. A sprite
    // turned in the atlas then needs no case of its own, since du may simply run along v.
    const Vector2 du = quadUv[1] - quadUv[0];
    const Vector2 dv = quadUv[2] - quadUv[0];
    const Vector2 rowUv[4] = {quadUv[0], quadUv[0] + dv * borderBottomLeft.y,
                              quadUv[0] + dv * (1.0f - borderTopRight.y), quadUv[0] + dv};
    const Vector2 columnUv[4] = {Vector2(0.0f, 0.0f), du * borderBottomLeft.x, du * (1.0f - borderTopRight.x), du};

    // Scaled once per column and row; every z is 0.
    float x[4], y[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        x[i] = scale.x * (origin.x + columnX[i]);
        y[i] = scale.y * (origin.y + rowY[i]);
    }
    Vector3* p = positions->GetData() + offset;
    Vector2* uv = uvs->GetData() + offset;
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
        {
            // Vertex 4 * r + c is the numbering slicedIndexTable relies on: vertex 6 is row 1,
            // column 2, counted from the lower left.
            p[4 * r + c] = Vector3(x[c], y[r], 0.0f);
            uv[4 * r + c] = rowUv[r] + columnUv[c];
        }
    return true;
}

// ---- tiled sprite

void PixSpriteGeometry::CountTiledGeometry(int32_t& vertices, int32_t& indices, PixSpriteDefinition* definition,
                                           Vector2 dimensions)
{
    int64_t tiles = 0, columns = 0, rows = 0;
    // The vertex count must stay an int too.
    if (!TiledInput("CountTiledGeometry", definition, dimensions, tiles, columns, rows))
        tiles = 0;
    // A refused input, already logged by TiledInput, ends up as zero vertices and zero indices,
    // just like an empty shape.
    vertices = int32_t(tiles * 4 <= std::numeric_limits<int32_t>::max() ? tiles * 4 : 0);
    indices = vertices > 0 ? int32_t(tiles * 6) : 0;
}

bool PixSpriteGeometry::WriteTiledIndices(Nakri::Array<int32_t>* indices, int32_t offset, int32_t firstVertex,
                                          PixSpriteDefinition* definition, Vector2 dimensions)
{
    int64_t tiles = 0, columns = 0, rows = 0;
    if (!TiledInput("WriteTiledIndices", definition, dimensions, tiles, columns, rows))
        return false;
    if (!Fits(indices, offset, tiles * 6))
    {
        Refuse("WriteTiledIndices", indices == nullptr ? "no index array" : "the index array is too short");
        return false;
    }
    // The definition's own first six indices are repeated here, not the shared quad winding.
    // TiledInput has checked that they lie between 0 and 3, so no tile can refer to another tile's
    // vertices.
    const int32_t* quad = definition->triangleIndices->GetData();
    int32_t* target = indices->GetData() + offset;
    // Tile t owns the four vertices from 4 * t on. With firstVertex 10, the third tile (t = 2)
    // adds 18 to each of its indices.
    for (int64_t t = 0; t < tiles; ++t)
        for (int32_t k = 0; k < 6; ++k)
            *target++ = firstVertex + int32_t(4 * t) + quad[k];
    return true;
}

bool PixSpriteGeometry::WriteTiledGeometry(Nakri::Array<Vector3>* positions, Nakri::Array<Vector2>* uvs, int32_t offset,
                                           Vector3& boundsCenter, Vector3& boundsExtents,
                                           PixSpriteDefinition* definition, int32_t anchor, Vector3 scale,
                                           Vector2 dimensions, float colliderOffsetZ, float colliderExtentZ)
{
    boundsCenter = boundsExtents = Vector3(0.0f, 0.0f, 0.0f);
    int64_t tiles = 0, columns = 0, rows = 0;
    if (!TiledInput("WriteTiledGeometry", definition, dimensions, tiles, columns, rows))
        return false;
    if (!Fits(positions, offset, tiles * 4) || !Fits(uvs, offset, tiles * 4))
    {
        Refuse("WriteTiledGeometry", "a position or UV array is missing or too short");
        return false;
    }
    const Vector2 unitsPerTexel = definition->unitsPerTexel;
    const Vector2 total(scale.x * dimensions.x * unitsPerTexel.x, scale.y * dimensions.y * unitsPerTexel.y);
    // A tenth of a texel absorbs the rounding that builds up as steps are added. Without it, a
    // last tile ending at 3.0000002 in a span of 3 would be taken for one that sticks out and be
    // cropped to almost nothing.
    const Vector2 tolerance(0.1f * std::fabs(unitsPerTexel.x * scale.x), 0.1f * std::fabs(unitsPerTexel.y * scale.y));

    const int32_t column = Column(anchor), row = Row(anchor);
    // The offset is applied to the scaled size in units and, unlike in the sliced writer, is not
    // cut to whole texels.
    const Vector2 a(column == 0   ? 0.0f
                    : column == 1 ? -total.x / 2.0f
                                  : -total.x,
                    row == 0   ? 0.0f
                    : row == 1 ? -total.y / 2.0f
                               : -total.y);

    const Vector3* quad = definition->vertexPositions->GetData();
    const Vector2* quadUv = definition->vertexUvs->GetData();
    // Subtracting the scaled vertex 0 puts that corner of the first tile exactly on the lower left
    // corner of the anchored rectangle.
    const Vector3 start = Vector3(a.x, a.y, 0.0f) - Scaled(quad[0], scale);

    boundsCenter = Vector3(a.x + total.x / 2.0f, a.y + total.y / 2.0f, colliderOffsetZ);
    boundsExtents = Vector3(total.x / 2.0f, total.y / 2.0f, colliderExtentZ);

    // Tiles advance by the untrimmed size, so a trimmed margin stays visible as a gap between
    // neighbours.
    const Vector3 step = Scaled(definition->untrimmedMeshBounds->GetData()[1], scale);
    const bool turned = definition->atlasOrientation == 1 || definition->atlasOrientation == 2;
    const Vector3 p0 = quad[0], p3 = quad[3];
    const Vector2 u0 = quadUv[0], u3 = quadUv[3];
    const Vector3 lo = Scaled(p0, scale);

    Vector3* p = positions->GetData() + offset;
    Vector2* uv = uvs->GetData() + offset;
    float y = 0.0f;
    for (int64_t j = 0; j < rows; ++j)
    {
        const float yTop = y + step.y;
        float x = 0.0f;
        for (int64_t i = 0; i < columns; ++i)
        {
            const float xRight = x + step.x;
            float fx = 1.0f, fy = 1.0f;
            // A tile that passes the far edge keeps only the fraction left over: for a total of
            // 2.5 and a step of 1, the third tile ends at 3 and gets 0.5. With a scale of 0 both
            // sides of the comparison are 0, so the division by a zero step is never reached.
            if (std::fabs(xRight) > tolerance.x + std::fabs(total.x))
                fx = std::fmod(total.x, step.x) / step.x;
            if (std::fabs(yTop) > tolerance.y + std::fabs(total.y))
                fy = std::fmod(total.y, step.y) / step.y;
            const Vector3 o = Vector3(x, y, 0.0f) + start;
            // Comparing with exactly 1 works because an uncropped tile keeps the literal value set
            // above. Such tiles copy the definition's own corners and UVs without interpolation.
            if (fx == 1.0f && fy == 1.0f)
            {
                for (int32_t k = 0; k < 4; ++k)
                {
                    p[k] = o + Scaled(quad[k], scale);
                    uv[k] = quadUv[k];
                }
            }
            else
            {
                // Cropping moves only the right and top edges. The lower left corner stays put, so
                // a cropped tile still joins the one before it.
                const Vector3 hi(scale.x * Mathf::Lerp(p0.x, p3.x, fx), scale.y * Mathf::Lerp(p0.y, p3.y, fy),
                                 scale.z * p0.z);
                p[0] = o + Vector3(lo.x, lo.y, lo.z);
                p[1] = o + Vector3(hi.x, lo.y, lo.z);
                p[2] = o + Vector3(lo.x, hi.y, lo.z);
                p[3] = o + Vector3(hi.x, hi.y, lo.z);
                if (turned)
                {
                    // For a turned sprite the vertical fraction crops u and the horizontal one
                    // crops v, the same exchange as in WriteClippedGeometry.
                    const Vector2 uvHi(Mathf::Lerp(u0.x, u3.x, fy), Mathf::Lerp(u0.y, u3.y, fx));
                    uv[0] = u0;
                    uv[1] = Vector2(u0.x, uvHi.y);
                    uv[2] = Vector2(uvHi.x, u0.y);
                    uv[3] = uvHi;
                }
                else
                {
                    const Vector2 uvHi(Mathf::Lerp(u0.x, u3.x, fx), Mathf::Lerp(u0.y, u3.y, fy));
                    uv[0] = u0;
                    uv[1] = Vector2(uvHi.x, u0.y);
                    uv[2] = Vector2(u0.x, uvHi.y);
                    uv[3] = uvHi;
                }
            }
            x = xRight;
            // Both pointers move on by four for each tile, cropped or not, which keeps the layout
            // that WriteTiledIndices expects.
            p += 4;
            uv += 4;
        }
        y = yTop;
    }
    return true;
}

// ---- normals and colliders

bool PixSpriteGeometry::InterpolateCornerNormals(Nakri::Array<Vector3>* positions, Nakri::Array<Vector3>* cornerNormals,
                                                 Nakri::Array<Vector4>* cornerTangents, Nakri::Array<Vector3>* normals,
                                                 Nakri::Array<Vector4>* tangents, Vector3 min, Vector3 max)
{
    if (positions == nullptr)
    {
        Refuse("InterpolateCornerNormals", "no position array");
        return false;
    }
    // Normals and tangents are handled independently, and each needs exactly four corner values
    // and a target array. When neither qualifies there is nothing to do, and the call succeeds.
    const bool withNormals = Length(cornerNormals) == 4 && normals != nullptr;
    const bool withTangents = Length(cornerTangents) == 4 && tangents != nullptr;
    if (!withNormals && !withTangents)
        return true;
    const Vector3 size = max - min;
    // A flat span gives every vertex the first corner's weight on that axis
    // instead of a division by zero.
    const float sx = size.x != 0.0f ? 1.0f / size.x : 0.0f;
    const float sy = size.y != 0.0f ? 1.0f / size.y : 0.0f;
    const Vector3* n = withNormals ? cornerNormals->GetData() : nullptr;
    const Vector4* t = withTangents ? cornerTangents->GetData() : nullptr;
    const int32_t count = positions->GetLength();
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3 position = positions->GetData()[i];
        const float dx = (position.x - min.x) * sx;
        const float dy = (position.y - min.y) * sy;
        // Bilinear weights for the corners at min, right, top and max, in that order. At dx = 0.25
        // and dy = 0.5 they are 0.375, 0.125, 0.375 and 0.125; they add up to 1, so equal corners
        // give the same value everywhere.
        const float w0 = (1.0f - dx) * (1.0f - dy), w1 = dx * (1.0f - dy), w2 = (1.0f - dx) * dy, w3 = dx * dy;
        // The loop follows the position count, so a shorter target array is filled only as far as
        // it reaches.
        if (withNormals && i < normals->GetLength())
            normals->GetData()[i] = n[0] * w0 + n[1] * w1 + n[2] * w2 + n[3] * w3;
        if (withTangents && i < tangents->GetLength())
            tangents->GetData()[i] = t[0] * w0 + t[1] * w1 + t[2] * w2 + t[3] * w3;
    }
    return true;
}

bool PixSpriteGeometry::WriteBoxColliderMesh(Nakri::Array<Vector3>* positions, Nakri::Array<int32_t>* indices,
                                             int32_t vertexOffset, int32_t indexOffset, int32_t firstVertex,
                                             Vector3 centre, Vector3 halfSize, Matrix4x4& matrix, Vector3 extraScale)
{
    if (!Fits(positions, vertexOffset, kBoxVertexCount) || !Fits(indices, indexOffset, kBoxIndexCount))
    {
        Refuse("WriteBoxColliderMesh", "a position or index array is missing or too short");
        return false;
    }
    // The unit corners lie at -1 and 1, so the half size serves directly as the scale. With centre
    // x 1 and half size 0.5 the box runs from 0.5 to 1.5. extraScale multiplies the size and the
    // centre alike.
    boxTransform.m00 = halfSize.x * extraScale.x;
    boxTransform.m11 = halfSize.y * extraScale.y;
    boxTransform.m22 = halfSize.z * extraScale.z;
    boxTransform.m03 = centre.x * extraScale.x;
    boxTransform.m13 = centre.y * extraScale.y;
    boxTransform.m23 = centre.z * extraScale.z;
    // In this order the box is sized and placed first, and the caller's matrix is applied to the
    // result.
    const Matrix4x4 m = matrix * boxTransform;
    for (int32_t i = 0; i < kBoxVertexCount; ++i)
        positions->GetData()[vertexOffset + i] = m.MultiplyPoint(boxUnitVertices[i]);
    // An odd number of negative factors mirrors the box and would turn its faces inward, so the
    // backward table is taken. An extraScale of (-1, 1, 1) with an identity matrix gives -1; two
    // negative axes cancel out. A product of 0 uses the forward table.
    const float sign = extraScale.x * extraScale.y * extraScale.z * matrix.m00 * matrix.m11 * matrix.m22;
    const int32_t* table = sign >= 0.0f ? boxIndicesForward : boxIndicesBackward;
    for (int32_t j = 0; j < kBoxIndexCount; ++j)
        indices->GetData()[indexOffset + j] = firstVertex + table[j];
    return true;
}

bool PixSpriteGeometry::WriteDefinitionColliderMesh(Nakri::Array<Vector3>* positions, Nakri::Array<int32_t>* indices,
                                                    int32_t vertexOffset, int32_t indexOffset, int32_t firstVertex,
                                                    PixSpriteDefinition* definition, Matrix4x4& matrix,
                                                    Vector3 extraScale)
{
    if (definition == nullptr || definition->colliderPoints == nullptr)
    {
        Refuse("WriteDefinitionColliderMesh",
               definition == nullptr ? "no definition" : "the definition has no collider points");
        return false;
    }
    // The definition carries a triangle list for each winding, and the sign of the matrix
    // diagonal's product decides between them, with 0 counting as forward.
    const bool forward = matrix.m00 * matrix.m11 * matrix.m22 >= 0.0f;
    Nakri::Array<int32_t>* table = forward ? definition->colliderTrianglesFront : definition->colliderTrianglesBack;
    const int32_t pointCount = Length(definition->colliderPoints);
    const int32_t indexCount = Length(table);
    // A chosen list without triangles is allowed: the points are still written, and the index
    // array is then not needed.
    if (!Fits(positions, vertexOffset, pointCount) || (indexCount > 0 && !Fits(indices, indexOffset, indexCount)))
    {
        Refuse("WriteDefinitionColliderMesh", "a position or index array is missing or too short");
        return false;
    }
    // Each point is scaled by extraScale first and only then transformed, the same order as for
    // the box.
    for (int32_t i = 0; i < pointCount; ++i)
        positions->GetData()[vertexOffset + i] =
            matrix.MultiplyPoint(Scaled(definition->colliderPoints->GetData()[i], extraScale));
    for (int32_t j = 0; j < indexCount; ++j)
        indices->GetData()[indexOffset + j] = firstVertex + table->GetData()[j];
    return true;
}
} // namespace PixToolkit

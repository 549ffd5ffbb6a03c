/*
 * Moves vertex channel data between plain arrays and a mesh, choosing the element type from a
 * channel number, an element kind and a dimension. Writing dispatches straight to the mesh's typed
 * setters. Reading takes steps: the caller picks an array type, sizes an array from that type's
 * element size, then has it filled. One private mapping from array type to packed format serves
 * both the sizing and the filling, so the two agree on the layout.
 */
#include "Runtime/Graphics/Mesh/MeshChannelArrays.h"

#include "Runtime/Graphics/Mesh/Mesh.h"

const char* GetMeshChannelScriptName(int32_t channel)
{
    // Indexed by channel number, so the order must follow the channel constants: "uv" sits at 3
    // and "tangents" at 7.
    static const char* const kNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv",
                                                            "uv2",      "uv3",     "uv4",    "tangents"};
    return channel >= 0 && channel < kShaderChannelCount ? kNames[channel] : "";
}

void SetMeshChannelFromArray(Mesh& mesh, int32_t channel, int32_t elementKind, int32_t dimension, const void* values,
                             uint32_t count)
{
    switch (channel)
    {
    case kShaderChannelVertex:
        mesh.SetVertices(static_cast<const Vector3f*>(values), count);
        break;
    case kShaderChannelNormal:
        mesh.SetNormals(static_cast<const Vector3f*>(values), count);
        break;
    case kShaderChannelColor:
        if (elementKind != 0)
            mesh.SetColors32(static_cast<const ColorRGBA32*>(values), count);
        else
            mesh.SetColors(static_cast<const ColorRGBAf*>(values), count);
        break;
    case kShaderChannelTexCoord0:
    case kShaderChannelTexCoord1:
    case kShaderChannelTexCoord2:
    case kShaderChannelTexCoord3:
        // The setter takes the dimension as floats per element, so other values are dropped here.
        // Channel 5 with dimension 2 sets UV set 2, which scripts call "uv3".
        if (dimension >= 2 && dimension <= 4)
            mesh.SetUv(static_cast<uint32_t>(channel - kShaderChannelTexCoord0), static_cast<const float*>(values),
                       static_cast<uint32_t>(dimension), count);
        break;
    case kShaderChannelTangent:
        mesh.SetTangents(static_cast<const Vector4f*>(values), count);
        break;
    default:
        break;
    }
}

MeshChannelArrayType GetMeshChannelArrayType(int32_t channel, int32_t elementKind, int32_t dimension)
{
    if (channel < 0 || channel >= kShaderChannelCount)
        return kMeshChannelArrayNone;
    // Tested before the dimension, which therefore has no effect on colours.
    if (channel == kShaderChannelColor)
        return elementKind != 0 ? kMeshChannelArrayColor32 : kMeshChannelArrayColor;
    switch (dimension)
    {
    case 2:
        return kMeshChannelArrayVector2;
    case 3:
        return kMeshChannelArrayVector3;
    case 4:
        return kMeshChannelArrayVector4;
    default:
        return kMeshChannelArrayNone;
    }
}

namespace
{
// Float colours and four-component vectors share a format, as both are four floats in a row.
PackedChannelFormat FormatOf(MeshChannelArrayType type)
{
    switch (type)
    {
    case kMeshChannelArrayColor32:
        return PackChannelFormat(kChannelFormatColor, 4);
    case kMeshChannelArrayColor:
    case kMeshChannelArrayVector4:
        return PackChannelFormat(kChannelFormatFloat, 4);
    case kMeshChannelArrayVector2:
        return PackChannelFormat(kChannelFormatFloat, 2);
    case kMeshChannelArrayVector3:
        return PackChannelFormat(kChannelFormatFloat, 3);
    default:
        return 0;
    }
}
} // namespace

size_t GetMeshChannelArrayElementSize(MeshChannelArrayType type)
{
    const PackedChannelFormat format = FormatOf(type);
    // Bytes per component times components: a Vector3 element is 4 * 3 = 12 bytes.
    return size_t(GetChannelFormatSize(PackedFormatOf(format))) * PackedDimensionOf(format);
}

void FillMeshChannelArray(const Mesh& mesh, int32_t channel, MeshChannelArrayType type, void* out)
{
    // No array was made for this type, so there is nowhere to write.
    if (type == kMeshChannelArrayNone)
        return;
    mesh.ExtractChannel(channel, FormatOf(type), out);
}

/*
 * Records a texture in a binding and logs an error when its dimension differs from the one the
 * property declares.
 */
#include "Runtime/GI/TexEnvData.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <iterator>

const char* GetTextureDimensionName(int32_t dimension)
{
    // The index is the dimension number, so the order is fixed: 4 gives "cubemap".
    static const char* const kNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    if (dimension < 0 || dimension >= int32_t(std::size(kNames)))
        return kNames[0];
    return kNames[dimension];
}

void TexEnvData::SetTexture(TextureID texture, int32_t textureDimension, int32_t textureStereoUsage,
                            FastPropertyName propertyName)
{
    textureID = texture.m_ID;
    dimension = textureDimension;
    // Clearing with texture 0 and dimension 0 is not reported. A 3D texture (3) on a 2D property
    // (2) is.
    if ((texture.m_ID != 0 || textureDimension != 0) && declaredDimension != kTexDimAny &&
        declaredDimension != textureDimension)
        LogReportFormat(kLogModeError, 0,
                        "Error assigning %s texture to %s texture property '%s': Dimensions must match",
                        GetTextureDimensionName(textureDimension), GetTextureDimensionName(declaredDimension),
                        propertyName.GetName());
    stereoUsage = textureStereoUsage;
}

#pragma once

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"

class GfxDevice;
struct ShaderKeywordSet;
class VertexFormat;

// Where billboard shaders find their camera-facing frame in the device's
// built-in vector table.
constexpr int kBuiltinVectorBillboardNormal = 105;
constexpr int kBuiltinVectorBillboardTangent = 106;
constexpr int kBuiltinVectorBillboardCameraParams = 107;

// The horizontal tangent and normal that face the viewer, the viewer's
// position with the rotation angle, and the face-camera-position keyword.
// Answers the angle, in [0, 2*pi).
float SetupBillboardParams(ShaderKeywordSet& keywords, GfxDevice& device, bool faceCameraPosition,
                           const Matrix4x4f& viewMatrix, const Vector3f& viewerPosition);

// Saves the billboard values and keyword; puts them back on destruction when
// Set changed them (shadow views set their own and restore the camera's).
class BillboardParamsScope
{
public:
    BillboardParamsScope(ShaderKeywordSet& keywords, GfxDevice& device);
    ~BillboardParamsScope();
    BillboardParamsScope(const BillboardParamsScope&) = delete;
    BillboardParamsScope& operator=(const BillboardParamsScope&) = delete;

    void Set(bool faceCameraPosition, const Matrix4x4f& viewMatrix, const Vector3f& viewerPosition);

private:
    ShaderKeywordSet& m_Keywords;
    GfxDevice& m_Device;
    Vector4f m_Tangent;
    Vector4f m_Normal;
    Vector4f m_CameraParams;
    bool m_Keyword;
    bool m_Changed = false;
};

// The keyword's index (registered at start-up; -1 before).
int GetBillboardFaceCameraPosKeyword();
// The interned 36-byte layout of billboard vertices: position, uv0 (two
// floats) and uv1 (four floats). Null before start-up.
VertexFormat* GetBillboardVertexFormat();

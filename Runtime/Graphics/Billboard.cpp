/*
 * Computes the horizontal frame that turns billboards towards the viewer and writes it, with the
 * face-camera keyword, to the device's built-in vectors. Start-up creates the keyword and looks up
 * the vertex layout, the accessors return what start-up stored, and cleanup resets both.
 * BillboardParamsScope reads the current values when it is built and writes them back on
 * destruction if its Set ran in between.
 */
#include "Runtime/Graphics/Billboard.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cmath>

namespace
{
int s_FaceCameraPosKeyword = -1;
VertexFormat* s_BillboardFormat = nullptr;

FastPropertyName s_Names[6];
// s_Names is defined above this object, so its elements are constructed before this constructor
// calls Init on them.
struct NameRegistration
{
    NameRegistration()
    {
        static const char* const kNames[6] = {"corva_BillboardTangent",      "corva_BillboardNormal",
                                              "corva_BillboardCameraParams", "corva_BillboardInfo",
                                              "corva_BillboardSize",         "corva_BillboardImageTexCoords"};
        for (int i = 0; i < 6; ++i)
            s_Names[i].Init(kNames[i]);
    }
} s_NameRegistration;

void InitializeBillboards(void*)
{
    // Created ahead of the manager check, so the keyword exists even when there is no format
    // manager and the layout stays null.
    s_FaceCameraPosKeyword = ShaderKeywordMap::Create("BILLBOARD_FACE_CAMERA_POS");
    MeshVertexFormatManager* manager = GetMeshVertexFormatManager();
    if (manager == nullptr)
        return;
    PackedChannelFormat formats[kShaderChannelCount];
    for (int i = 0; i < kShaderChannelCount; ++i)
        formats[i] = kDefaultChannelFormats[i];
    // Four floats here give 12 + 8 + 16 = 36 bytes a vertex.
    formats[kShaderChannelTexCoord1] = PackChannelFormat(kChannelFormatFloat, 4);
    ChannelInfoArray layout;
    BuildSingleStreamLayout(ShaderChannelBit(kShaderChannelVertex) | ShaderChannelBit(kShaderChannelTexCoord0) |
                                ShaderChannelBit(kShaderChannelTexCoord1),
                            formats, layout);
    s_BillboardFormat = manager->GetVertexFormat(layout);
}

void CleanupBillboards(void*)
{
    // Only the pointer is dropped; nothing is freed here.
    s_BillboardFormat = nullptr;
    s_FaceCameraPosKeyword = -1;
}

RegisterRuntimeInitializeAndCleanup s_BillboardRegistration(&InitializeBillboards, &CleanupBillboards, 1);

} // namespace

int GetBillboardFaceCameraPosKeyword()
{
    return s_FaceCameraPosKeyword;
}

VertexFormat* GetBillboardVertexFormat()
{
    return s_BillboardFormat;
}

float SetupBillboardParams(ShaderKeywordSet& keywords, GfxDevice& device, bool faceCameraPosition,
                           const Matrix4x4f& viewMatrix, const Vector3f& viewerPosition)
{
    const float* m = viewMatrix.GetPtr();
    // Elements four apart form a row of a column-major matrix, and the rows of a view rotation are
    // the view's axes in world space.
    const Vector3f forward(m[2], m[6], m[10]);
    const Vector3f right(m[0], m[4], m[8]);

    Vector3f tangent(-forward.z, 0.0f, forward.x);
    const float lengthSq = tangent.x * tangent.x + tangent.z * tangent.z;
    // Looking straight up or down there is no horizontal direction: the
    // view's right axis stands in.
    if (lengthSq <= 1e-6f)
        tangent = right;
    else
        tangent = tangent * (1.0f / std::sqrt(lengthSq));

    // A quarter turn of the tangent gives back the horizontal view direction: forward (0, 0, 1)
    // has tangent (-1, 0, 0) and normal (0, 0, 1). The length test below keeps a zero vector from
    // being divided.
    Vector3f normal(tangent.z, 0.0f, -tangent.x);
    const float normalLength = std::sqrt(normal.x * normal.x + normal.z * normal.z);
    if (normalLength > 0.0f)
        normal = normal * (1.0f / normalLength);

    // Tangent (-1, 0, 0) gives pi/2. Tangent (1, 0, 0) gives -pi/2, which the next step lifts to
    // 3*pi/2.
    float angle = std::atan2(-tangent.x, tangent.z);
    if (angle < 0.0f)
        angle += 6.2831855f;

    keywords.Set(s_FaceCameraPosKeyword, faceCameraPosition);
    device.SetBuiltinVector(kBuiltinVectorBillboardNormal, Vector4f(normal.x, 0.0f, normal.z, 0.0f));
    device.SetBuiltinVector(kBuiltinVectorBillboardTangent, Vector4f(tangent.x, tangent.y, tangent.z, 0.0f));
    device.SetBuiltinVector(kBuiltinVectorBillboardCameraParams,
                            Vector4f(viewerPosition.x, viewerPosition.y, viewerPosition.z, angle));
    device.SetBuiltinParamsChanged();
    return angle;
}

BillboardParamsScope::BillboardParamsScope(ShaderKeywordSet& keywords, GfxDevice& device)
    : m_Keywords(keywords), m_Device(device), m_Tangent(device.GetBuiltinVector(kBuiltinVectorBillboardTangent)),
      m_Normal(device.GetBuiltinVector(kBuiltinVectorBillboardNormal)),
      m_CameraParams(device.GetBuiltinVector(kBuiltinVectorBillboardCameraParams)),
      m_Keyword(keywords.IsEnabled(s_FaceCameraPosKeyword))
{
}

BillboardParamsScope::~BillboardParamsScope()
{
    // Without a Set the device is left alone and is not told of a change.
    if (!m_Changed)
        return;
    m_Keywords.Set(s_FaceCameraPosKeyword, m_Keyword);
    m_Device.SetBuiltinVector(kBuiltinVectorBillboardTangent, m_Tangent);
    m_Device.SetBuiltinVector(kBuiltinVectorBillboardNormal, m_Normal);
    m_Device.SetBuiltinVector(kBuiltinVectorBillboardCameraParams, m_CameraParams);
    m_Device.SetBuiltinParamsChanged();
}

void BillboardParamsScope::Set(bool faceCameraPosition, const Matrix4x4f& viewMatrix, const Vector3f& viewerPosition)
{
    SetupBillboardParams(m_Keywords, m_Device, faceCameraPosition, viewMatrix, viewerPosition);
    // The saved members are not touched by Set, so several calls still end in the values read at
    // construction.
    m_Changed = true;
}

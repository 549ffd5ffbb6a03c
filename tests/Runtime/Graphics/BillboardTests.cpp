/*
 * Checks the billboard shader parameters: tangent, normal, and camera position with an angle in w.
 * SetupBillboardParams derives them from a view matrix, writes them to the device's built-in
 * vectors and switches a keyword in the given set, so the tests read the results back from the
 * recording device's cached state. BillboardParamsScope is tested as a temporary override of the
 * same vectors and keyword. The last test covers the vertex layout that billboards are drawn with.
 */
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/Billboard.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

class BillboardTest : public testing::Test
{
protected:
    // Runs once before the first test of the suite, so the tests share whatever the runtime
    // initialization sets up.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }

    Vector4f Builtin(const char* name) const
    {
        int index = -1;
        EXPECT_TRUE(FindVectorParam(name, index)) << name;
        // An unknown name has already failed the expectation above, but that does not stop the
        // test. The fallback keeps -1 from being used as an index, and -99 matches none of the
        // expected values.
        return index >= 0 ? m_Device.GetCachedState().builtinVectors[index] : Vector4f(-99, -99, -99, -99);
    }

    RecordingGfxDevice m_Device;
    ShaderKeywordSet m_Keywords;
};

void ExpectVector(const Vector4f& v, float x, float y, float z, float w)
{
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
    EXPECT_NEAR(v.w, w, 1e-6f);
}
} // namespace

TEST_F(BillboardTest, IdentityViewFacesAlongZ)
{
    const float angle = SetupBillboardParams(m_Keywords, m_Device, true, Identity(), Vector3f(1.0f, 2.0f, 3.0f));
    // A quarter turn: the tangent is (-1, 0, 0), and atan2(-x, z) = atan2(1, 0) = pi / 2. The same
    // angle is expected in w of the camera parameters.
    EXPECT_FLOAT_EQ(angle, 1.5707964f);
    // The names land at the indices the shaders read.
    ExpectVector(Builtin("corva_BillboardTangent"), -1, 0, 0, 0);
    ExpectVector(Builtin("corva_BillboardNormal"), 0, 0, 1, 0);
    ExpectVector(Builtin("corva_BillboardCameraParams"), 1, 2, 3, 1.5707964f);
    // The same vectors again by fixed index, 105 for the normal, 106 for the tangent and 107 for
    // the camera, so that the names and the numbers cannot drift apart.
    ExpectVector(m_Device.GetCachedState().builtinVectors[106], -1, 0, 0, 0);
    ExpectVector(m_Device.GetCachedState().builtinVectors[105], 0, 0, 1, 0);
    EXPECT_EQ(m_Device.GetCachedState().builtinVectors[107].w, 1.5707964f);
    EXPECT_TRUE(m_Device.GetCachedState().builtinParamsChanged);
    ASSERT_GE(GetBillboardFaceCameraPosKeyword(), 0);
    EXPECT_TRUE(m_Keywords.IsEnabled(GetBillboardFaceCameraPosKeyword()));
    EXPECT_STREQ(ShaderKeywordMap::GetName(GetBillboardFaceCameraPosKeyword()), "BILLBOARD_FACE_CAMERA_POS");

    // The same keyword set is used again, so this shows that false switches the keyword off and
    // does not merely leave it alone.
    SetupBillboardParams(m_Keywords, m_Device, false, Identity(), Vector3f());
    EXPECT_FALSE(m_Keywords.IsEnabled(GetBillboardFaceCameraPosKeyword()));
}

TEST_F(BillboardTest, AnglesStayInOneTurn)
{
    // A view turned about y: the tangent follows it, the angle never negative.
    for (float degrees : {0.0f, 90.0f, 180.0f, 270.0f, 300.0f})
    {
        SCOPED_TRACE(degrees);
        const float r = degrees * 3.14159265f / 180.0f;
        Matrix4x4f view = Identity();
        float* m = view.GetPtr();
        // The matrix is stored by columns: elements 0, 4, 8 are the first row and 2, 6, 10 the
        // third. At 90 degrees the first row is (0, 0, 1) and the third (-1, 0, 0).
        m[0] = std::cos(r);
        m[8] = std::sin(r);
        m[2] = -std::sin(r);
        m[10] = std::cos(r);
        const float angle = SetupBillboardParams(m_Keywords, m_Device, false, view, Vector3f());
        EXPECT_GE(angle, 0.0f);
        EXPECT_LT(angle, 6.2831855f);
        const Vector4f t = Builtin("corva_BillboardTangent");
        const Vector4f n = Builtin("corva_BillboardNormal");
        // Tangent and normal have to stay perpendicular, with the tangent at unit length in the
        // ground plane.
        EXPECT_NEAR(t.x * t.x + t.z * t.z, 1.0f, 1e-5f);
        EXPECT_NEAR(t.x * n.x + t.z * n.z, 0.0f, 1e-5f);
        // atan2 gives values from -pi to pi. Adding a full turn and taking the remainder moves the
        // negative ones up: a tangent of (1, 0, 0) gives -pi / 2, which becomes 3 pi / 2, about
        // 4.712.
        EXPECT_NEAR(angle, std::fmod(std::atan2(-t.x, t.z) + 6.2831855f, 6.2831855f), 1e-5f);
    }
}

TEST_F(BillboardTest, StraightDownUsesTheFirstRow)
{
    // Looking down -y: the third row is vertical, the first row (1, 0.5, 0)
    // becomes the tangent as it stands, vertical part and all.
    Matrix4x4f view = Identity();
    float* m = view.GetPtr();
    m[0] = 1.0f;
    m[4] = 0.5f;
    m[8] = 0.0f;
    m[2] = 0.0f;
    m[6] = 1.0f;
    m[10] = 0.0f;
    SetupBillboardParams(m_Keywords, m_Device, false, view, Vector3f());
    ExpectVector(Builtin("corva_BillboardTangent"), 1.0f, 0.5f, 0.0f, 0.0f);
    // The normal stays horizontal and has length 1, although the tangent is longer than that (1 +
    // 0.25 = 1.25 squared).
    ExpectVector(Builtin("corva_BillboardNormal"), 0.0f, 0.0f, -1.0f, 0.0f);
}

TEST_F(BillboardTest, AScopeRestoresOnlyAfterSet)
{
    const Vector3f camera(5.0f, 6.0f, 7.0f);
    SetupBillboardParams(m_Keywords, m_Device, true, Identity(), camera);
    // A copy by value, so the writes that follow do not change what the restored state is compared
    // with.
    const GfxCachedRenderState before = m_Device.GetCachedState();
    {
        BillboardParamsScope scope(m_Keywords, m_Device);
        // Something else writes the table meanwhile; an unused scope keeps it.
        m_Device.SetBuiltinVector(106, Vector4f(9, 9, 9, 9));
    }
    ExpectVector(m_Device.GetCachedState().builtinVectors[106], 9, 9, 9, 9);

    // Undoes the stray write, so that the second scope starts from the state held in before.
    m_Device.SetBuiltinVector(106, before.builtinVectors[106]);
    {
        BillboardParamsScope scope(m_Keywords, m_Device);
        Matrix4x4f light = Identity();
        light.GetPtr()[0] = 0.0f;
        light.GetPtr()[2] = -1.0f;
        light.GetPtr()[8] = 1.0f;
        light.GetPtr()[10] = 0.0f;
        // Changes both things a scope has to bring back: the keyword goes from on to off, and the
        // camera's y from 6 to another value.
        scope.Set(false, light, Vector3f(0, 10, 0));
        EXPECT_FALSE(m_Keywords.IsEnabled(GetBillboardFaceCameraPosKeyword()));
        EXPECT_NE(m_Device.GetCachedState().builtinVectors[107].y, 6.0f);
    }
    EXPECT_TRUE(m_Keywords.IsEnabled(GetBillboardFaceCameraPosKeyword()));
    for (int index : {105, 106, 107})
    {
        const Vector4f& v = m_Device.GetCachedState().builtinVectors[index];
        const Vector4f& e = before.builtinVectors[index];
        // Compared exactly and not within a tolerance, since restoring should put back the saved
        // numbers and not compute them again.
        EXPECT_TRUE(v.x == e.x && v.y == e.y && v.z == e.z && v.w == e.w) << index;
    }
}

TEST_F(BillboardTest, TheVertexLayoutIsInterned)
{
    VertexFormat* format = GetBillboardVertexFormat();
    ASSERT_NE(format, nullptr);
    const ChannelInfoArray& channels = format->GetChannels();
    // 25 is 1 + 8 + 16, one bit for each of the three channels checked below.
    EXPECT_EQ(channels.GetChannelMask(), 25u);
    EXPECT_EQ(channels[kShaderChannelVertex].offset, 0);
    EXPECT_EQ(channels[kShaderChannelVertex].dimension, 3);
    // The channels are packed without gaps: three floats end at byte 12, two more at 20, and the
    // last four at 36.
    EXPECT_EQ(channels[kShaderChannelTexCoord0].offset, 12);
    EXPECT_EQ(channels[kShaderChannelTexCoord0].dimension, 2);
    EXPECT_EQ(channels[kShaderChannelTexCoord1].offset, 20);
    EXPECT_EQ(channels[kShaderChannelTexCoord1].dimension, 4);
    EXPECT_EQ(channels[kShaderChannelTexCoord1].format, kChannelFormatFloat);
    // The same layout gives the same format.
    ChannelInfoArray layout = channels;
    // Compares pointers: asking for an equal layout must return the existing format, not a second
    // one with the same content.
    EXPECT_EQ(GetMeshVertexFormatManager()->GetVertexFormat(layout), format);
}

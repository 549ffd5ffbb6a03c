// The skybox drawn headless on the OpenGL ES device on Mesa: a six-pass
// shader of six flat faces seen along each axis, and a cubemap through the
// sphere against a reference image.

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GI/SkyboxDrawing.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderTexture/Cubemap.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace glestest
{
namespace
{
std::string SkyboxDataFolder()
{
    return std::string(TestDataFolder()) + "/skybox";
}

// The view matrix of a camera at the origin looking along forward.
Matrix4x4f LookAlong(const Vector3f& forward, const Vector3f& up)
{
    // View space looks along -z, so the third row is the negated forward. For forward (0, 0, 1)
    // and up (0, 1, 0) the rows are (-1, 0, 0), (0, 1, 0) and (0, 0, -1).
    const Vector3f back = -forward;
    // Up must not be parallel to forward, or the cross product is zero; the cases looking along y
    // therefore pass z as up.
    const Vector3f right = Normalize(Cross(forward, up));
    // Needs no normalizing as long as forward has unit length, because right is a unit vector
    // perpendicular to it.
    const Vector3f trueUp = Cross(right, forward);
    Matrix4x4f view;
    view.SetIdentity();
    const Vector3f rows[3] = {right, trueUp, back};
    for (int r = 0; r < 3; ++r)
    {
        view.Get(r, 0) = rows[r].x;
        view.Get(r, 1) = rows[r].y;
        view.Get(r, 2) = rows[r].z;
    }
    return view;
}

class MesaSkyboxTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The object model and the texture class hook are started once per process, by the first
        // test that gets here; the shader runtime is started for each test.
        static const bool started = []
        {
            EnsureObjectModelStarted();
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            return true;
        }();
        (void)started;
        StartShaderRuntimeForScene();
    }

    void TearDown() override
    {
        // The device is null when the base set-up made none. Otherwise the sky buffers and objects
        // are released while the shader runtime and device still exist, and the base tear-down
        // comes last.
        if (m_Device != nullptr)
        {
            ReleaseSkyBuffers();
            m_Objects.DestroyAll();
            StopShaderRuntimeForScene();
        }
        MesaDeviceTest::TearDown();
    }

    template <class T> T& Make() { return m_Objects.Make<T>(); }

    Material& LoadSkyMaterial(const char* description)
    {
        WrittenShader written;
        std::string error;
        EXPECT_TRUE(WriteShaderDescription(SkyboxDataFolder(), description, 1, written, error)) << error;
        Shader& shader = Make<Shader>();
        ReadWrittenShader(written, shader);
        Material* material = Material::CreateMaterial(shader, 0);
        // CreateMaterial bypasses Make, so the material is handed to the object list here to be
        // destroyed with the rest.
        m_Objects.Keep(material);
        return *material;
    }

    Image DrawLookingAlong(Material& material, const Vector3f& forward, const Vector3f& up)
    {
        // The grey clear colour differs from the sky colours, so a gap in the sky shows up in the
        // frame.
        StartFrame(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
        m_Device->SetViewMatrix(LookAlong(forward, up));
        SkyboxView view;
        // With an aspect of 1, 90 degrees covers exactly one cube face when looking along an axis.
        view.fieldOfView = 90.0f;
        view.aspect = 1.0f;
        view.nearPlane = 0.3f;
        view.farPlane = 100.0f;
        DrawSkybox(material, view);
        return ReadFrame();
    }

    SceneObjects m_Objects;
};

TEST_F(MesaSkyboxTest, SixPassSkyboxShowsEachFaceColourAlongItsAxis)
{
    Material& material = LoadSkyMaterial("SkyboxSixColors.shader");
    // The shader decides which drawing path is taken; this makes sure the test runs the six-pass
    // one.
    ASSERT_TRUE(UsesSixSidedSkybox(material));
    struct Case
    {
        Vector3f forward;
        Vector3f up;
        Pixel colour;
    };
    // Faces 0-5: +z red, -z green, +x blue, -x yellow, +y magenta, -y cyan.
    const Case cases[] = {
        {Vector3f(0, 0, 1), Vector3f(0, 1, 0), Pixel{255, 0, 0, 255}},
        {Vector3f(0, 0, -1), Vector3f(0, 1, 0), Pixel{0, 255, 0, 255}},
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Pixel{0, 0, 255, 255}},
        {Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Pixel{255, 255, 0, 255}},
        {Vector3f(0, 1, 0), Vector3f(0, 0, 1), Pixel{255, 0, 255, 255}},
        {Vector3f(0, -1, 0), Vector3f(0, 0, 1), Pixel{0, 255, 255, 255}},
    };
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const Image image = DrawLookingAlong(material, cases[face].forward, cases[face].up);
        EXPECT_EQ(At(image, 32, 32), cases[face].colour);
        // A 90 degree view along an axis sees only that face.
        EXPECT_EQ(At(image, 2, 2), cases[face].colour);
        EXPECT_EQ(At(image, 61, 61), cases[face].colour);
        // HasFailure covers the whole test, so after one bad face the frames of the later faces
        // are written as well.
        if (HasFailure())
            WritePNG(::testing::TempDir() + "SkyboxFace" + std::to_string(face) + "-frame.png", image);
    }
}

TEST_F(MesaSkyboxTest, CubemapThroughTheSphereMatchesTheReference)
{
    Material& material = LoadSkyMaterial("SkyboxCubemap.shader");
    ASSERT_FALSE(UsesSixSidedSkybox(material));
    // Faces +x, -x, +y, -y, +z, -z in flat colours with a darker quarter.
    Cubemap& cube = Make<Cubemap>();
    ASSERT_TRUE(cube.InitTexture(8, 8, kTexFormatRGBA32, 0, Cubemap::kFaceCount, -1, 0));
    const uint8_t colours[6][3] = {{230, 40, 40},  {40, 200, 40},  {40, 40, 230},
                                   {220, 220, 40}, {200, 40, 200}, {40, 200, 200}};
    for (int32_t face = 0; face < Cubemap::kFaceCount; ++face)
    {
        ImageReference image;
        ASSERT_TRUE(cube.GetImageReference(image, face, 0));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                uint8_t* texel = image.GetRowPtr(y) + x * 4;
                // Halves one quarter of each face, for example 230 to 115, because a plain face
                // would look the same if it were turned or mirrored.
                const bool dark = x < 4 && y < 4;
                for (int c = 0; c < 3; ++c)
                    texel[c] = uint8_t(dark ? colours[face][c] / 2 : colours[face][c]);
                texel[3] = 255;
            }
    }
    // Nearest filtering keeps the border between the dark quarter and the rest sharp, without
    // blended colours.
    cube.SetFilterMode(kTexFilterNearest);
    // Has to follow the texel writes, which so far changed only the image in memory.
    cube.UpdateImageDataDontTouchMipmap();
    FastPropertyName tex;
    tex.Init("_Tex");
    material.SetTexture(tex, &cube);

    // Looking at the corner where +x, +y and +z meet.
    const Image image = DrawLookingAlong(material, Normalize(Vector3f(1, 1, 1)), Vector3f(0, 1, 0));
    const std::string reference = SkyboxDataFolder() + "/cubemap-corner-64x64.png";
    // With the variable set, the reference is replaced by this frame, so the comparison below
    // reads back what was just written.
    if (std::getenv("CORVA_WRITE_SKYBOX_REFERENCE") != nullptr)
    {
        ASSERT_TRUE(WritePNG(reference, image));
    }
    Image expected;
    ASSERT_TRUE(ReadPNG(reference, expected)) << reference;
    EXPECT_TRUE(MatchesImage("SkyboxCubemap", image, expected, 8));
    // Nothing of the grey clear colour is left: the sky covers the view.
    for (const Pixel& p : image)
        EXPECT_NE(p, (Pixel{128, 128, 128, 255}));
}
} // namespace
} // namespace glestest

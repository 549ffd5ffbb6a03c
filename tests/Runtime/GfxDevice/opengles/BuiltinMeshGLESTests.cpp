// The data builder's built-in cube drawn by a camera through the forward loop
// on the OpenGL ES device on Mesa, back faces culled, lit by a directional
// light: every face the camera sees is the cube's outer side, as bright as its
// outward normal turns towards the light.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/GfxDevice/opengles/MesaCameraScene.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/MeshWriter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace glestest
{
namespace
{
class MesaBuiltinMeshTest : public MesaCameraSceneTest
{
protected:
    Shader* LoadLitShader()
    {
        SerializedShader parsed;
        WrittenShader written;
        std::string error;
        if (!ReadShaderDescription(std::string(TestDataFolder()) + "/renderloops", "LitByDirection.shader", parsed,
                                   error) ||
            !WriteParsedShader("LitByDirection", parsed, 0, written, error))
        {
            ADD_FAILURE() << error;
            return nullptr;
        }
        Shader& shader = MakeObject<Shader>();
        ReadWrittenShader(written, shader);
        return &shader;
    }

    // The built-in mesh of that name; the others are destroyed.
    Mesh* BuiltinMesh(const char* name)
    {
        Mesh* found = nullptr;
        for (const auto& [identifier, mesh] : MakeBuiltinMeshes())
        {
            if (found == nullptr && std::string(mesh->GetName()) == name)
                found = mesh;
            else
                DestroySingleObject(mesh);
        }
        if (found != nullptr)
            m_Objects.Keep(found);
        return found;
    }
};
} // namespace

TEST_F(MesaBuiltinMeshTest, ALitCubeIsBrightOnTheFacesTowardsTheLight)
{
    Shader* shader = LoadLitShader();
    ASSERT_NE(nullptr, shader);
    Mesh* cube = BuiltinMesh("Cube.fbx");
    ASSERT_NE(nullptr, cube);
    Material& material = MakeObject<Material>();
    material.SetShader(shader);

    GameObject* gameObject = CreateGameObject("cube", "Transform", nullptr);
    AddComponent(*gameObject, &TypeRecords::MeshFilter);
    AddComponent(*gameObject, &TypeRecords::MeshRenderer);
    m_GameObjects.push_back(gameObject);
    const float degrees = 3.14159265f / 180.0f;
    const Quaternionf rotation = EulerToQuaternion(Vector3f(30.0f * degrees, 45.0f * degrees, 0.0f));
    Transform& transform = *gameObject->GetTransformPtr();
    transform.SetPosition(Vector3f(0, 0, 0));
    transform.SetRotation(rotation);
    gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(cube->GetInstanceID());
    MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material.GetInstanceID(), 0);

    Camera& camera = MakeOrthographicCamera("camera", ColorRGBAf(0, 0, 0, 1));
    m_Device->BeginFrame();
    camera.StandaloneRender(0, nullptr, core::string(), Camera::DefaultPerformRenderFunction::Instance());
    const Image image = ReadFrame();

    // The camera looks along +z over x and y in -1..1: the faces turned
    // towards -z are seen, each at its centre, as bright as N.L makes it
    // above a quarter (the black background is darker than any face).
    const Vector3f toLight = Normalize(Vector3f(-0.3f, 0.8f, -0.5f));
    const Vector3f outward[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    int seen = 0, bright = 0, dark = 0;
    for (const Vector3f& n : outward)
    {
        const Vector3f normal = RotateVectorByQuat(rotation, n);
        if (normal.z > -0.2f)
            continue;
        ++seen;
        const Vector3f centre = normal * 0.5f;
        const int x = int((centre.x + 1.0f) * 0.5f * kSurfaceSize);
        const int y = int((centre.y + 1.0f) * 0.5f * kSurfaceSize);
        const int expected = int(std::lround(255.0f * (0.25f + 0.75f * std::max(Dot(normal, toLight), 0.0f))));
        const Pixel actual = At(image, x, y);
        EXPECT_NEAR(int(actual[0]), expected, 4) << "the face of outward normal (" << n.x << ", " << n.y << ", " << n.z
                                                 << ") at " << x << ", " << y << ": " << PixelText(actual);
        EXPECT_EQ(actual[0], actual[2]) << "grey";
        bright += expected > 160 ? 1 : 0;
        dark += expected < 110 ? 1 : 0;
    }
    EXPECT_EQ(3, seen);
    EXPECT_GE(bright, 1) << "a face towards the light";
    EXPECT_GE(dark, 1) << "a face turned from it";
    if (HasFailure())
        WritePNG(::testing::TempDir() + "LitCube-frame.png", image);
}
} // namespace glestest

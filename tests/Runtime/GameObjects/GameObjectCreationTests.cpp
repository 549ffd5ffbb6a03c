/*
 * Checks how game objects are created from lists of class names and how the built-in primitives
 * are put together. Primitives hand their mesh, material and capsule height to other modules, so
 * the fixture installs recording versions of those calls for each test. These write to one
 * PrimitiveCalls through a global pointer, which has to be set for as long as they are installed.
 * The remaining tests cover unknown kinds, objects destroyed during their own creation and classes
 * without a factory.
 */
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "tests/Runtime/GameObjects/GameObjectServicesTestSupport.h"

#include <tuple>

namespace
{
namespace TR = TypeRecords;
using Classes = std::vector<const TypeRecord*>;

// What the mesh, material and physics modules were told.
struct PrimitiveCalls
{
    // Class of the component that received the mesh, and the mesh's instance ID.
    std::vector<std::pair<const TypeRecord*, int32_t>> meshes;
    // Class of the renderer, the material's instance ID and the material index.
    std::vector<std::tuple<const TypeRecord*, int32_t, int32_t>> materials;
    std::vector<std::pair<const TypeRecord*, float>> heights;
    // Not a record but an answer: what the default material call hands back. Null stands for no
    // material.
    Object* defaultMaterial = nullptr;
};
// The recording functions capture nothing and cannot see the fixture, so they go through this
// pointer. It is null outside a test of this fixture, and they do not check for that.
PrimitiveCalls* g_Calls = nullptr;

// Only the capsule height is recorded. The other overrides do nothing or return zero, false or
// null.
class RecordingPhysics : public IPhysics
{
public:
    void SetBodyState(Corva::Component&, const PhysicsBodyState&) override {}
    void GetBodyState(Corva::Component&, PhysicsBodyState&) override {}
    Vector3f GetBodyVelocity(Corva::Component&) override { return Vector3f(); }
    Vector3f GetGravity() override { return Vector3f(); }
    bool GetBodyIsKinematic(Corva::Component&) override { return false; }
    ScriptingObject* CreateScriptCollision(const Collision&) override { return nullptr; }
    int32_t GetColliderMaterialID(Corva::Component&) override { return 0; }
    void SetCapsuleHeight(Corva::Component& collider, float height) override
    {
        g_Calls->heights.emplace_back(collider.GetType(), height);
    }
};

const PrimitiveModuleCalls kRecordingCalls = {
    [](Corva::Component& meshFilter, int32_t mesh) { g_Calls->meshes.emplace_back(meshFilter.GetType(), mesh); },
    [](Corva::Component& renderer, int32_t material, int32_t index)
    { g_Calls->materials.emplace_back(renderer.GetType(), material, index); },
    []() { return g_Calls->defaultMaterial; },
};

class GameObjectCreation : public GameObjectServicesTest
{
protected:
    // The pointer is set before the recording calls are installed, so none of them can run without
    // a place to write to.
    void SetUp() override
    {
        GameObjectServicesTest::SetUp();
        g_Calls = &m_Calls;
        SetPrimitiveModuleCalls(&kRecordingCalls);
        SetIPhysics(&m_Physics);
    }
    // Undoes SetUp in reverse: the modules are unhooked before the pointer they write through is
    // cleared, and the base fixture comes last.
    void TearDown() override
    {
        SetIPhysics(nullptr);
        SetPrimitiveModuleCalls(nullptr);
        g_Calls = nullptr;
        GameObjectServicesTest::TearDown();
    }

    PrimitiveCalls m_Calls;
    RecordingPhysics m_Physics;
};

TEST_F(GameObjectCreation, HideFlagsComeFirstAndActivationOnlyWhenAsked)
{
    for (const bool activate : {true, false})
    {
        // The null pointer closes the list of class names.
        GameObject* gameObject =
            CreateGameObjectWithHideFlags("hidden", activate, 4, "Transform", "AudioSource", nullptr);
        ASSERT_NE(gameObject, nullptr);
        Track(*gameObject);
        EXPECT_STREQ(gameObject->GetName(), "hidden");
        EXPECT_EQ(gameObject->GetHideFlags(), 4u);
        EXPECT_EQ(gameObject->IsActive(), activate);
        EXPECT_EQ(ClassesOf(*gameObject), (Classes{&TR::Transform, &TR::AudioSource}));
    }
}

TEST_F(GameObjectCreation, EachPrimitiveHasItsNameComponentsAndSetUp)
{
    // A TagManager can play the material because the recording calls only pass an Object along and
    // the test compares nothing but its instance ID.
    Object* material = CreateObjectFromType(&TR::TagManager, 0, kMemBaseObject, kCreateObjectDefault);
    m_Calls.defaultMaterial = material;
    const struct
    {
        int32_t kind;
        const char* name;
        const TypeRecord* collider;
        // Whether a capsule height of 2 is expected; only the capsule and the cylinder get one.
        bool height;
        // Whether the collider is expected to be loaded once more after it was added. Cube, plane
        // and quad do this, the kinds with a sphere or capsule collider do not.
        bool resetAgain;
    } cases[] = {
        {kPrimitiveSphere, "Sphere", &TR::SphereCollider, false, false},
        {kPrimitiveCapsule, "Capsule", &TR::CapsuleCollider, true, false},
        {kPrimitiveCylinder, "Cylinder", &TR::CapsuleCollider, true, false},
        {kPrimitiveCube, "Cube", &TR::BoxCollider, false, true},
        {kPrimitivePlane, "Plane", &TR::MeshCollider, false, true},
        {kPrimitiveQuad, "Quad", &TR::MeshCollider, false, true},
    };
    for (const auto& c : cases)
    {
        // The records live as long as the test, so they are emptied for each row; otherwise the
        // cube would also show the calls made for the sphere.
        m_Calls.meshes.clear();
        m_Calls.materials.clear();
        m_Calls.heights.clear();
        GameObject* primitive = CreatePrimitive(c.kind);
        ASSERT_NE(primitive, nullptr) << c.name;
        Track(*primitive);
        EXPECT_STREQ(primitive->GetName(), c.name);
        EXPECT_TRUE(primitive->IsActive()) << c.name;
        // Order matters in this comparison: the collider comes before the renderer.
        EXPECT_EQ(ClassesOf(*primitive), (Classes{&TR::Transform, &TR::MeshFilter, c.collider, &TR::MeshRenderer}))
            << c.name;
        // No built-in resources are registered here: the mesh is none.
        EXPECT_EQ(m_Calls.meshes, (std::vector<std::pair<const TypeRecord*, int32_t>>{{&TR::MeshFilter, 0}})) << c.name;
        EXPECT_EQ(m_Calls.materials, (std::vector<std::tuple<const TypeRecord*, int32_t, int32_t>>{
                                         {&TR::MeshRenderer, material->GetInstanceID(), 0}}))
            << c.name;
        typedef std::vector<std::pair<const TypeRecord*, float>> Heights;
        // For the other kinds the empty list proves that no height was set at all.
        const Heights heights = c.height ? Heights{{&TR::CapsuleCollider, 2.0f}} : Heights{};
        EXPECT_EQ(m_Calls.heights, heights) << c.name;
        // Crosses from the component to the recording side of the fake collider. The result is
        // null both when the collider is missing and when it is of another type, hence the check
        // before it is used.
        const StandInCalls* collider = dynamic_cast<const StandInCalls*>(primitive->QueryComponent(c.collider));
        ASSERT_NE(collider, nullptr) << c.name;
        const std::vector<int32_t>& afterLoads = collider->afterLoads;
        // Awakened on the active object (8), added (4), then for a re-reset
        // collider once more with mode 0.
        EXPECT_EQ(afterLoads, c.resetAgain ? (std::vector<int32_t>{8, 4, 0}) : (std::vector<int32_t>{8, 4})) << c.name;
    }

    // Without a default material the renderer gets none.
    m_Calls.defaultMaterial = nullptr;
    m_Calls.materials.clear();
    // The material call is still made in this case, with 0 as the material's ID, so one entry is
    // expected and not none.
    Track(*CreatePrimitive(kPrimitiveCube));
    EXPECT_EQ(m_Calls.materials,
              (std::vector<std::tuple<const TypeRecord*, int32_t, int32_t>>{{&TR::MeshRenderer, 0, 0}}));
    // Destroyed only after the last primitive was made, when the default material no longer points
    // to it.
    DestroySingleObject(material);
}

TEST_F(GameObjectCreation, OtherKindsGiveNullSilently)
{
    // A value outside the table above, a negative one and a large one: each must give null and
    // leave the log empty.
    for (const int32_t kind : {6, -1, 1000})
    {
        LogCapture log;
        EXPECT_EQ(CreatePrimitive(kind), nullptr) << kind;
        EXPECT_TRUE(log.Text().empty()) << log.Text();
    }
}

// The hook destroys the game object as soon as its first component reports mode 4, the one for
// having been added, while another class name is still waiting. The creator must notice this and
// return null, not a pointer to the dead object.
TEST_F(GameObjectCreation, AGameObjectDestroyedByItsComponentsScriptsGivesNull)
{
    int32_t id = 0;
    g_StandInAfterLoadHook = [&](Corva::Component& component, int32_t mode)
    {
        if (mode != 4)
            return;
        g_StandInAfterLoadHook = nullptr;
        id = component.GetGameObject().GetInstanceID();
        DestroyObjectChecked(&component.GetGameObject());
    };
    LogCapture log;
    EXPECT_EQ(CreateGameObject("brief", "Rigidbody2D", "AudioSource", nullptr), nullptr);
    // Covers the case where the hook never ran. It refers to the local id and must not stay
    // installed after the test.
    g_StandInAfterLoadHook = nullptr;
    // Proves that the hook did run, since a null result alone could have other causes.
    ASSERT_NE(id, 0);
    EXPECT_FALSE(IsAlive(id));
    // Nothing to report: the addition was not refused.
    EXPECT_TRUE(log.Text().empty()) << log.Text();
}

TEST_F(GameObjectCreation, ClassesThatCannotBeCreatedAreLoggedAndLeftOut)
{
    // Without a factory these three classes cannot be created. The Transform keeps its factory, so
    // the cube still comes into being with that one component.
    m_Factories.Remove(TR::MeshFilter);
    m_Factories.Remove(TR::BoxCollider);
    m_Factories.Remove(TR::MeshRenderer);
    LogCapture log;
    GameObject* cube = CreatePrimitive(kPrimitiveCube);
    ASSERT_NE(cube, nullptr);
    Track(*cube);
    EXPECT_EQ(ClassesOf(*cube), (Classes{&TR::Transform}));
    for (const TypeRecord* type : {&TR::MeshFilter, &TR::BoxCollider, &TR::MeshRenderer})
    {
        char message[128];
        // The ID is written as eight upper-case hex digits: 33 would appear as 0x00000021.
        std::snprintf(message, sizeof(message), "Failure to create component of type '%s' (0x%08X)", type->className,
                      unsigned(type->persistentTypeID));
        // Exactly once, so a failed class is neither passed over in silence nor tried again with a
        // second message.
        EXPECT_EQ(CountOccurrences(log.Text(), message), 1) << message;
    }
    // With no mesh filter and no renderer to pass on, the module calls must be left out
    // altogether.
    EXPECT_TRUE(m_Calls.meshes.empty());
    EXPECT_TRUE(m_Calls.materials.empty());
}
} // namespace

/*
 * Builds and tears down the engine state that the echo tests share. The component types are set up
 * once per process, while the managers, clock reading and physics world are renewed by the
 * fixture's constructor for each test. The scene helpers make native engine objects, hand their
 * script wrappers to the test and note their instance IDs, which the destructor uses to destroy
 * them. Time moves only when a test calls the frame methods, so a test first builds its scene,
 * then steps it, then reads the native objects or uploaded vertices back.
 */
#include "tests/Game/Scripts/EchoSceneTestSupport.h"

#include "Game/Scripts/Echo/SharedPools.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <algorithm>

namespace GameScriptsTests
{
namespace
{
void StartScriptComponents()
{
    // The static local runs the lambda on the first call only, so later fixtures in the same
    // process pass straight through.
    static const bool started = []
    {
        EnsureObjectModelStarted();
        InitializeBehaviourManagers();
        ClassImplementation::Find(&TypeRecords::MonoBehaviour)->initializeHook();
        // An instance that is already installed is kept; one is made only when the slot is empty.
        if (GetIPhysics2D() == nullptr)
            SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
        for (const TypeRecord* type : {&TypeRecords::Rigidbody2D, &TypeRecords::Physics2DSettings,
                                       &TypeRecords::Collider2D, &TypeRecords::EdgeCollider2D, &TypeRecords::Renderer,
                                       &TypeRecords::MeshRenderer, &TypeRecords::MeshFilter,
                                       // Cameras hear their transform move, as in the player: a
                                       // camera without drops no cached view matrix.
                                       &TypeRecords::Camera})
            if (const ClassImplementation* implementation = ClassImplementation::Find(type))
                if (implementation->initializeHook != nullptr)
                    implementation->initializeHook();
        // Runs after the loop so that the initialize hooks of the listed types have all finished
        // first.
        ClassImplementation::Find(&TypeRecords::Renderer)->postInitializeHook();
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)started;
}

// Returns a reference so that the fixture can move the time that Clock reports. The value outlives
// a single test, which is why the constructor sets it again.
double& ClockNow()
{
    static double now = 0.0;
    return now;
}
double Clock()
{
    return ClockNow();
}

// IDs rather than pointers, so a list taken earlier can still be compared after some of its meshes
// have been destroyed.
std::vector<int32_t> MeshIDs()
{
    dynamic_array<Object*> meshes(kMemTempAlloc);
    FindObjectsOfType(&TypeRecords::Mesh, meshes, false);
    std::vector<int32_t> ids;
    for (Object* mesh : meshes)
        ids.push_back(mesh->GetInstanceID());
    return ids;
}
} // namespace

// The comma expression runs StartScriptComponents after table is built and before mono loads the
// three images, so the order of these members in the class matters.
EchoSceneTest::EchoSceneTest()
    : table(), mono((StartScriptComponents(),
                     std::vector<std::string>{kCorvaEngineImageName, kGameScriptsImageName, kGameScriptsTestImageName}))
{
    calls = NewTestObject<DelayedCallManager>();
    SetGameManager(kManagerDelayedCallManager, calls);
    CreateManagedAttributeManager();
    {
        // The core class cache reports, once, the engine classes this build
        // lacks yet.
        LogCapture quiet;
        GetCoreScriptingClasses();
    }

    tags = NewTestObject<TagManager>();
    tags->Reset();
    tags->RegisterDefaultLayer(kBlockLayer, core::string(GameLiterals::BlockLayerName));
    tags->RegisterDefaultTag(TagManager::kFirstUserTag, core::string(GameLiterals::PathMoverTag));
    SetGameManager(kManagerTagManager, tags);

    physics = NewTestObject<Physics2DSettings>();
    physics->Reset();
    SetGameManager(kManagerPhysics2DSettings, physics);
    GetPhysicsManager2D()->CreateWorld(Vector2f(0.0f, 0.0f));
    physics->AfterLoad(0);

    // Set before the time manager is made, so each test starts from the same reading however far
    // the last one moved the clock. After the two updates below it stands at 50 + 2/64 = 50.03125.
    ClockNow() = 50.0;
    TimeManager::SetTimeSource(&Clock);
    time = NewTestObject<TimeManager>();
    time->Reset();
    LoadTimeSettings(*time, 0.02f, 1.0f);
    time->ResetTime(true);
    SetGameManager(kManagerTimeManager, time);
    // Past the skipped and the nominal frame.
    for (int i = 0; i < 2; ++i)
    {
        ClockNow() += kFrame;
        time->Update();
    }

    // Taken before the pools are cleared, so spares from an earlier test count as old and never
    // show up in MeshesMade.
    m_MeshesBefore = MeshIDs();
    // Spare meshes left by an earlier test's batches would change what a
    // new batch takes.
    Guarded(
        []
        {
            Game::SharedPools::TrailMeshes()->Clear();
            Game::SharedPools::DotMeshes()->Clear();
        });
}

EchoSceneTest::~EchoSceneTest()
{
    // A test may already have destroyed some of its objects, so each ID is looked up again and
    // those no longer in the table are skipped.
    for (int32_t id : m_Made)
        if (Object* object = GetObjectTable()->Find(id))
            DestroyObjectChecked(object);
    // The batches' meshes, spare or not, go with the test.
    Guarded(
        []
        {
            Game::SharedPools::TrailMeshes()->Clear();
            Game::SharedPools::DotMeshes()->Clear();
        });
    // MeshIDs is evaluated once, before the loop, so destroying meshes here doesn't disturb the
    // iteration.
    for (int32_t id : MeshIDs())
        if (std::find(m_MeshesBefore.begin(), m_MeshesBefore.end(), id) == m_MeshesBefore.end())
            DestroySingleObject(GetObjectTable()->Find(id));
    GetPhysicsManager2D()->CreateWorld(Vector2f(0.0f, 0.0f));
    // The manager slot is emptied before the object is destroyed, here and for the physics
    // settings and tags below, so the table never points at a dead one of these.
    SetGameManager(kManagerTimeManager, nullptr);
    DestroySingleObject(time);
    TimeManager::SetTimeSource(nullptr);
    SetGameManager(kManagerPhysics2DSettings, nullptr);
    DestroySingleObject(physics);
    SetGameManager(kManagerTagManager, nullptr);
    DestroySingleObject(tags);
    DestroySingleObject(calls);
    DestroyManagedAttributeManager();
}

CorvaEngine::GameObject* EchoSceneTest::NewObject(const char* name, CorvaEngine::Vector3 position)
{
    GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
    // Noted at once, so the destructor finds the object even if a later step of the test fails.
    m_Made.push_back(gameObject->GetInstanceID());
    gameObject->GetTransformPtr()->SetPosition(Vector3f(position.x, position.y, position.z));
    return static_cast<CorvaEngine::GameObject*>(GetOrCreateScriptingWrapper(gameObject));
}

// The wall object stays at the default origin position, so the collider's local points are also
// world points. A null tag leaves the object's tag as it was created.
CorvaEngine::GameObject* EchoSceneTest::Wall(CorvaEngine::Vector2 a, CorvaEngine::Vector2 b, const char* tag)
{
    CorvaEngine::GameObject* wall = NewObject("Wall");
    GameObject* native = static_cast<GameObject*>(GetCachedNativePointer(wall));
    auto* edge = static_cast<EdgeCollider2D*>(AddComponent(*native, &TypeRecords::EdgeCollider2D));
    const Vector2f points[] = {Vector2f(a.x, a.y), Vector2f(b.x, b.y)};
    EXPECT_TRUE(edge->SetPoints(points, 2));
    if (tag != nullptr)
        native->SetTag(uint16_t(tags->StringToTag(core::string(tag))));
    return wall;
}

// Each wall starts where the last one ended, which leaves no gap at the corners: for h = 5 the
// path is (-5, -5), (5, -5), (5, 5), (-5, 5) and back. The order is bottom, right, top, left, the
// same as the wall indices in the room test.
void EchoSceneTest::Room(float h)
{
    using CorvaEngine::Vector2;
    Wall(Vector2(-h, -h), Vector2(h, -h));
    Wall(Vector2(h, -h), Vector2(h, h));
    Wall(Vector2(h, h), Vector2(-h, h));
    Wall(Vector2(-h, h), Vector2(-h, -h));
}

Nakri::Array<Game::QuadBatch*>* EchoSceneTest::NewBatches(const char* name, int32_t count, bool dots)
{
    auto* batches = Nakri::Array<Game::QuadBatch*>::New(count);
    for (int32_t i = 0; i < count; ++i)
    {
        CorvaEngine::GameObject* holder = NewObject(name);
        GameObject* native = static_cast<GameObject*>(GetCachedNativePointer(holder));
        // Both components go on before the batch script, on the batch's own object, where
        // NativeFilter and NativeRenderer look for them.
        EXPECT_NE(AddComponent(*native, &TypeRecords::MeshFilter), nullptr);
        EXPECT_NE(AddComponent(*native, &TypeRecords::MeshRenderer), nullptr);
        Game::QuadBatch* batch = dots ? Add<Game::DotQuadBatch>(holder) : Add<Game::QuadBatch>(holder);
        batches->GetData()[i] = batch;
    }
    return batches;
}

// Fields are assigned after Add returns, so code that a component runs while being added doesn't
// see them yet. The room test runs a Frame before it reads the ray pool.
void EchoSceneTest::MakeEchoScene(int32_t activeCount, int32_t trailCount, int32_t dotCount)
{
    CorvaEngine::GameObject* scene = NewObject("Echoes");
    settings = Add<Game::EchoSettings>(scene);
    auto* echo =
        static_cast<Material*>(CreateObjectFromType(&TypeRecords::Material, 0, kMemBaseObject, kCreateObjectDefault));
    // A shader without programs: the material keeps its floats and draws nothing.
    auto* shader =
        static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetName("Game/Echo");
    m_Made.push_back(shader->GetInstanceID());
    echo->Reset();
    echo->SetName("Echo");
    echo->SetShader(shader);
    m_Made.push_back(echo->GetInstanceID());
    material = static_cast<CorvaEngine::Material*>(GetOrCreateScriptingWrapper(echo));
    dots = Add<Game::EchoDots>(scene);
    dots->settings = settings;
    dots->material = material;
    dots->activeBatches = NewBatches("Active", activeCount, false);
    dots->trailBatches = NewBatches("Trails", trailCount, false);
    dots->dotBatches = NewBatches("Dots", dotCount, true);
    level = Add<Game::LevelManager>(scene);
    level->echoSettings = settings;
    level->echoDots = dots;
    Guarded([&] { level->zoneGrid = Game::ZoneGrid::New(); });
}

Game::SoundRay* EchoSceneTest::Launch(CorvaEngine::Vector2 origin, CorvaEngine::Vector2 velocity, float energy,
                                      int32_t maxHits, int32_t kind, CorvaEngine::Color colour, float dotSize)
{
    Game::SoundRay* ray = static_cast<Game::SoundRay*>(Game::SoundRay::StaticClass()->New());
    // Set before Launch, so the ray already has its level when its launch code runs.
    ray->owner = level;
    Guarded(
        [&]
        {
            ray->Launch(maxHits, kind, CorvaEngine::Vector3(origin.x, origin.y, 0.0f),
                        CorvaEngine::Vector3(velocity.x, velocity.y, 0.0f), energy, colour, dotSize);
        });
    return ray;
}

Mesh& EchoSceneTest::NativeMesh(const Game::QuadBatch* batch)
{
    Mesh* mesh = static_cast<Mesh*>(GetCachedNativePointer(batch->mesh.Get()));
    EXPECT_NE(mesh, nullptr);
    return *mesh;
}

MeshFilter& EchoSceneTest::NativeFilter(Game::QuadBatch* batch)
{
    auto* native = static_cast<Corva::Component*>(GetCachedNativePointer(batch));
    return *native->GetGameObject().QueryComponent<MeshFilter>();
}

// Asks for the base type Renderer, which the mesh renderer added by NewBatches satisfies.
Renderer& EchoSceneTest::NativeRenderer(Game::QuadBatch* batch)
{
    auto* native = static_cast<Corva::Component*>(GetCachedNativePointer(batch));
    return *native->GetGameObject().QueryComponent<Renderer>();
}

// Needs MakeEchoScene first, since that is what sets material.
Material& EchoSceneTest::NativeMaterial() const
{
    return *static_cast<Material*>(GetCachedNativePointer(material));
}

// Copies the vertices out of the managed array, so the result doesn't change with later uploads.
// It is empty when the read raises, which also fails the test, or gives no array.
std::vector<CorvaEngine::Vector3> EchoSceneTest::UploadedVertices(const Game::QuadBatch* batch)
{
    Nakri::Array<CorvaEngine::Vector3>* read = nullptr;
    Guarded([&] { read = batch->mesh->get_vertices(); });
    if (read == nullptr)
        return {};
    return std::vector<CorvaEngine::Vector3>(read->GetData(), read->GetData() + read->GetLength());
}

// Counts only meshes that still exist: if a test makes three and one is destroyed, the result is
// 2.
int32_t EchoSceneTest::MeshesMade() const
{
    int32_t made = 0;
    for (int32_t id : MeshIDs())
        if (std::find(m_MeshesBefore.begin(), m_MeshesBefore.end(), id) == m_MeshesBefore.end())
            ++made;
    return made;
}

// An entry counts when at least one of the three mode bits is set; the messages keep their logged
// order.
std::vector<std::string> EchoSceneTest::Errors() const
{
    std::vector<std::string> errors;
    for (const auto& entry : log.entries)
        if ((entry.mode & (kLogModeError | kLogModeScriptingError | kLogModeException)) != 0)
            errors.push_back(entry.message);
    return errors;
}

void EchoSceneTest::Frame(float seconds)
{
    // The clock moves before the time manager updates, so the scripts below run with this frame's
    // time. Fixed updates and physics are left to Ticks.
    ClockNow() += double(seconds);
    time->Update();
    GetBehaviourManager()->Update();
    calls->Update(kRunDynamicFrameRate);
    GetLateBehaviourManager()->Update();
}

void EchoSceneTest::Frames(int32_t count, float seconds)
{
    for (int32_t i = 0; i < count; ++i)
        Frame(seconds);
}

void EchoSceneTest::Ticks(float seconds)
{
    // Starts a pass while t is below seconds, so a part frame is rounded up: 1.0 gives 64 passes,
    // 0.02 gives 2, and zero or less gives none.
    for (float t = 0.0f; t < seconds; t += kFrame)
    {
        // The frame comes first, so its scripts see the physics result of the previous pass, and
        // the animations below are sampled at the time this frame has just set.
        Frame();
        UpdateAnimationList(double(Now()));
        GetFixedBehaviourManager()->Update();
        GetPhysicsManager2D()->Simulate(kFrame);
    }
}

// The time manager's current time, not the raw reading of ClockNow.
float EchoSceneTest::Now() const
{
    return float(time->GetCurTime());
}
} // namespace GameScriptsTests

#include "tests/Game/Scripts/EchoSceneTestSupport.h"

#include "Game/Scripts/Echo/SharedPools.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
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
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

namespace GameScriptsTests
{
namespace
{
void StartScriptComponents()
{
    static const bool started = []
    {
        EnsureObjectModelStarted();
        InitializeBehaviourManagers();
        ClassImplementation::Find(&TypeRecords::MonoBehaviour)->initializeHook();
        if (GetIPhysics2D() == nullptr)
            SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
        for (const TypeRecord* type : {&TypeRecords::Rigidbody2D, &TypeRecords::Physics2DSettings,
                                       &TypeRecords::Collider2D, &TypeRecords::EdgeCollider2D})
            if (const ClassImplementation* implementation = ClassImplementation::Find(type))
                if (implementation->initializeHook != nullptr)
                    implementation->initializeHook();
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)started;
}

double& ClockNow()
{
    static double now = 0.0;
    return now;
}
double Clock()
{
    return ClockNow();
}
} // namespace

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

    Recorded() = QuadBatchRecording();
    Game::QuadBatch::SetCalls(&RecordingQuadBatchCalls());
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
    for (int32_t id : m_Made)
        if (Object* object = GetObjectTable()->Find(id))
            DestroyObjectChecked(object);
    Game::QuadBatch::SetCalls(nullptr);
    GetPhysicsManager2D()->CreateWorld(Vector2f(0.0f, 0.0f));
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
    m_Made.push_back(gameObject->GetInstanceID());
    gameObject->GetTransformPtr()->SetPosition(Vector3f(position.x, position.y, position.z));
    return static_cast<CorvaEngine::GameObject*>(GetOrCreateScriptingWrapper(gameObject));
}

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
        Game::QuadBatch* batch = dots ? Add<Game::DotQuadBatch>(holder) : Add<Game::QuadBatch>(holder);
        batches->GetData()[i] = batch;
    }
    return batches;
}

void EchoSceneTest::MakeEchoScene(int32_t activeCount, int32_t trailCount, int32_t dotCount)
{
    CorvaEngine::GameObject* scene = NewObject("Echoes");
    settings = Add<Game::EchoSettings>(scene);
    material = StandInMaterial::New();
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
    ray->owner = level;
    Guarded(
        [&]
        {
            ray->Launch(maxHits, kind, CorvaEngine::Vector3(origin.x, origin.y, 0.0f),
                        CorvaEngine::Vector3(velocity.x, velocity.y, 0.0f), energy, colour, dotSize);
        });
    return ray;
}

void EchoSceneTest::Frame(float seconds)
{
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

float EchoSceneTest::Now() const
{
    return float(time->GetCurTime());
}
} // namespace GameScriptsTests

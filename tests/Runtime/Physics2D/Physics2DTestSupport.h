#pragma once

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteTiling.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/Contact2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Graphics/TestSprites.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// What a 2D collision or trigger message brought to a ContactRecorder.
struct ContactMessage
{
    std::string message;
    // The game object the recorder sits on.
    int32_t receiver = 0;
    uint32_t restrictionFlags = 0;
    // Triggers: the other collider; joint breaks: the joint. Collisions: the
    // record's fields.
    int32_t collider = 0;
    int32_t otherCollider = 0;
    int32_t rigidbody = 0;
    int32_t otherRigidbody = 0;
    int32_t enabled = 0;
    Vector2f relativeVelocity;
    std::vector<ContactPoint2DRecord> contacts;
};

inline TypeRecord g_ContactRecorderType;

// Stands in for a script: records every 2D contact message its game object
// receives, in order, into one list shared by all recorders.
class ContactRecorder : public Behaviour
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_ContactRecorderType; }
    const TypeRecord* GetType() const override { return &g_ContactRecorderType; }

    ContactRecorder(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}

    static void OnMessage(Object* receiver, int32_t messageID, MessageData* data)
    {
        ContactMessage received;
        received.message = GetMessageHandler().GetMessageIdentifier(messageID).name;
        received.receiver = static_cast<ContactRecorder*>(receiver)->GetGameObject().GetInstanceID();
        received.restrictionFlags = GetCallbackRestrictionFlags();
        if (data->type == &TypeRecords::Collision2D)
        {
            Collision2DRecord collision;
            FillCollision2D(*data->GetData<const ContactPairCopy2D*>(), collision);
            received.collider = collision.collider;
            received.otherCollider = collision.otherCollider;
            received.rigidbody = collision.rigidbody;
            received.otherRigidbody = collision.otherRigidbody;
            received.enabled = collision.enabled;
            received.relativeVelocity = collision.relativeVelocity;
            received.contacts.assign(collision.contacts.begin(), collision.contacts.end());
        }
        else if (data->type == &TypeRecords::Joint2D)
            received.collider = data->GetData<const Object*>()->GetInstanceID();
        else if (const Collider2D* other = data->GetData<const Collider2D*>())
            received.collider = other->GetInstanceID();
        messages.push_back(received);
        if (hook)
            hook(messages.back());
    }

    static inline std::vector<ContactMessage> messages;
    // Runs after each message is recorded.
    static inline std::function<void(const ContactMessage&)> hook;
};

// Stored data of one field, written under the class version.
template <class T> struct StoredField
{
    const char* name;
    T value;
    int32_t version = 1;

    static const char* GetTypeString() { return "Object"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(value, name);
    }
};

// Reads the one field into the object the way loading converts stored data.
template <class T> void ReadStoredField(Object& object, const char* name, T value, int32_t version = 1)
{
    StoredField<T> stored{name, value, version};
    ReadObjectConverted(object, stored);
}

// Replaces every path of the polygon.
inline void SetPaths(Polygon2D& polygon, const std::vector<std::vector<Vector2f>>& paths)
{
    polygon.SetPathCount(static_cast<int>(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i)
    {
        Polygon2D::TPath path(kMemTempAlloc);
        path.assign(paths[i].data(), paths[i].data() + paths[i].size());
        polygon.SetPath(static_cast<int>(i), path);
    }
}

// A tiling generator that hands back the paths it was given, from a job of
// the main queue, and remembers what it was asked.
class GivenPathsTilingGenerator : public ISpriteTilingGenerator
{
public:
    GivenPathsTilingGenerator() : result(kMemPhysics2D) {}

    void ScheduleBoxColliderTiling(JobWaitHandle& job, const SpriteTilingProperty& property, const Vector2f& minimum,
                                   const Vector2f& maximum, Polygon2D& output, float detail) override
    {
        ++boxCalls;
        lastProperty = property;
        lastMinimum = minimum;
        lastMaximum = maximum;
        lastDetail = detail;
        Schedule(job, output);
    }
    void SchedulePolygonColliderTiling(JobWaitHandle& job, const SpriteTilingProperty& property, int32_t tilingMode,
                                       const Polygon2D& source, Polygon2D& output, float detail) override
    {
        ++polygonCalls;
        lastProperty = property;
        lastMode = tilingMode;
        lastSourcePathCount = source.GetPathCount();
        lastDetail = detail;
        Schedule(job, output);
    }

    Polygon2D result;
    int boxCalls = 0;
    int polygonCalls = 0;
    SpriteTilingProperty lastProperty;
    Vector2f lastMinimum;
    Vector2f lastMaximum;
    int32_t lastMode = -1;
    size_t lastSourcePathCount = 0;
    float lastDetail = 0.0f;

private:
    void Schedule(JobWaitHandle& job, Polygon2D& output)
    {
        m_Output = &output;
        ScheduleJob(job, &Copy, this);
    }
    static void Copy(void* data)
    {
        GivenPathsTilingGenerator& self = *static_cast<GivenPathsTilingGenerator*>(data);
        self.m_Output->SetPathCount(static_cast<int>(self.result.GetPathCount()));
        for (size_t i = 0; i < self.result.GetPathCount(); ++i)
            self.m_Output->SetPath(static_cast<int>(i), self.result.GetPath(i));
    }

    Polygon2D* m_Output = nullptr;
};

// Installs the generator (null for none) and a main job queue with workers
// for one test; the engine's own generator comes back afterwards.
class TilingGeneratorScope
{
public:
    explicit TilingGeneratorScope(ISpriteTilingGenerator* generator) : m_Previous(GetSpriteTilingGenerator())
    {
        CreateJobQueue("Corva Job System", "Worker Thread", 2);
        SetSpriteTilingGenerator(generator);
    }
    explicit TilingGeneratorScope(GivenPathsTilingGenerator& generator) : TilingGeneratorScope(&generator) {}
    ~TilingGeneratorScope()
    {
        SetSpriteTilingGenerator(m_Previous);
        DestroyJobQueue();
    }
    TilingGeneratorScope(const TilingGeneratorScope&) = delete;
    TilingGeneratorScope& operator=(const TilingGeneratorScope&) = delete;

private:
    ISpriteTilingGenerator* m_Previous;
};

// What a sliced or tiled sprite renderer sends its game object's colliders
// when its layout changes.
inline void SendTilingProperty(Corva::Component& renderer, const SpriteTilingProperty& property)
{
    SpriteTilingProperty copy = property;
    MessageData data;
    data.SetData(&copy, &TypeRecords::SpriteTilingProperty);
    renderer.SendMessage(kOnSpriteTilingPropertyChange, data);
}

// A tiling property that tiles (draw mode 2) a 1 x 1 sprite over 3 x 1.
inline SpriteTilingProperty TiledProperty()
{
    SpriteTilingProperty property;
    property.pivot = Vector2f(0.5f, 0.5f);
    property.oldSize = Vector2f(1.0f, 1.0f);
    property.newSize = Vector2f(3.0f, 1.0f);
    property.drawMode = 2;
    return property;
}

// Brings up what the 2D physics module needs once per program: the object
// model, the module's manager, the class hooks of the transform, the body,
// the colliders, the sprite renderer and the settings (which create the
// world and install the two phases), the contact recorder and the message
// callbacks.
inline void EnsurePhysics2DTestEngine()
{
    static const bool started = []
    {
        EnsureObjectModelStarted();
        if (GetIPhysics2D() == nullptr)
            SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
        for (const TypeRecord* type :
             {&TypeRecords::Transform, &TypeRecords::Rigidbody2D, &TypeRecords::Physics2DSettings,
              &TypeRecords::Collider2D, &TypeRecords::BoxCollider2D, &TypeRecords::PolygonCollider2D,
              &TypeRecords::SpriteRenderer})
            if (const ClassImplementation* implementation = ClassImplementation::Find(type))
                if (implementation->initializeHook != nullptr)
                    implementation->initializeHook();
        MakeStandInType(g_ContactRecorderType, TypeRecords::MonoBehaviour, "ContactRecorder",
                        &ProduceObject<ContactRecorder>);
        for (const MessageId* message : {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D,
                                         &kOnTriggerEnter2D, &kOnTriggerStay2D, &kOnTriggerExit2D, &kOnJointBreak2D})
            GetMessageHandler().RegisterCallback(&g_ContactRecorderType, *message, &ContactRecorder::OnMessage,
                                                 message->parameterType);
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)started;
}

// One reported log entry.
struct Physics2DReport
{
    std::string message;
    int32_t mode;
    int32_t instanceID;
};

// Each test gets a fresh world with the default settings, a time manager
// whose clock it moves, and the reports of the log.
class Physics2DTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsurePhysics2DTestEngine(); }

    void SetUp() override
    {
        s_Current = this;
        ContactRecorder::messages.clear();
        ContactRecorder::hook = nullptr;
        m_SavedSolverSettings = s2_solverSettings;
        EngineCallbacks::Get().log.Register(&RecordLog);
        m_Time = NewTestObject<TimeManager>();
        SetGameManager(kManagerTimeManager, m_Time);
        s_Now = 0.0;
        TimeManager::SetTimeSource([] { return s_Now; });
        m_Time->Reset();
        m_Time->ResetTime(true);
        m_Time->Update();
        m_Time->Update();
        while (m_Time->StepFixedTime())
        {
        }
        settings = NewTestObject<Physics2DSettings>();
        settings->Reset();
        SetGameManager(kManagerPhysics2DSettings, settings);
        manager = GetPhysicsManager2D();
        manager->CreateWorld(settings->GetGravity());
        settings->AfterLoad(0);
        world = manager->GetWorld();
    }

    void TearDown() override
    {
        {
            LogCapture quiet;
            DestroyGameObjectsRootsFirst(m_Created);
        }
        m_Created.clear();
        m_Sprites.DestroyAll();
        manager->CreateWorld(Vector2f(0.0f, 0.0f));
        s2_solverSettings = m_SavedSolverSettings;
        TimeManager::SetTimeSource(nullptr);
        ContactRecorder::hook = nullptr;
        ContactRecorder::messages.clear();
        DestroySingleObject(settings);
        DestroySingleObject(m_Time);
        EngineCallbacks::Get().log.Unregister(&RecordLog);
        s_Current = nullptr;
    }

    // An active game object with a transform at the position.
    GameObject& MakeObject(const char* name, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f),
                           Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Created.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(parent, false);
        gameObject->GetTransformPtr()->SetPosition(position);
        return *gameObject;
    }

    // A dynamic body on a new game object.
    Rigidbody2D& MakeBody(const char* name, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f),
                          Transform* parent = nullptr)
    {
        GameObject& gameObject = MakeObject(name, position, parent);
        return *static_cast<Rigidbody2D*>(AddComponent(gameObject, &TypeRecords::Rigidbody2D));
    }

    template <class Collider> Collider& AddCollider(GameObject& gameObject)
    {
        return *static_cast<Collider*>(AddComponent(gameObject, Collider::GetTypeStatic()));
    }

    // A box collider of the size on a new game object without a body.
    BoxCollider2D& MakeStaticBox(const char* name, const Vector3f& position, const Vector2f& size)
    {
        BoxCollider2D& box = AddCollider<BoxCollider2D>(MakeObject(name, position));
        box.SetSize(size);
        return box;
    }

    // A sprite of the pixel rectangle, destroyed after the test.
    Sprite& MakeSprite(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits)
    {
        return m_Sprites.Make(rect, pivot, pixelsToUnits);
    }

    SpriteRenderer& AddSpriteRenderer(GameObject& gameObject, Sprite* sprite)
    {
        SpriteRenderer& renderer =
            *static_cast<SpriteRenderer*>(AddComponent(gameObject, &TypeRecords::SpriteRenderer));
        renderer.SetSprite(sprite);
        return renderer;
    }

    ContactRecorder& AddRecorder(GameObject& gameObject)
    {
        return *static_cast<ContactRecorder*>(AddComponentUnchecked(gameObject, &g_ContactRecorderType));
    }

    // The names of the messages that reached the game object, in order.
    static std::vector<std::string> MessagesTo(const GameObject& gameObject)
    {
        std::vector<std::string> names;
        for (const ContactMessage& message : ContactRecorder::messages)
            if (message.receiver == gameObject.GetInstanceID())
                names.push_back(message.message);
        return names;
    }

    // Runs fixed steps the way the fixed-step phase does.
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            manager->Simulate(m_Time->GetFixedDeltaTime());
    }

    // Moves the clock and runs one whole frame of the player loop.
    void RunFrame(double seconds)
    {
        s_Now += seconds;
        PlayerLoop();
    }

    bool Reported(const std::string& message, int32_t instanceID = -1) const
    {
        for (const Physics2DReport& report : reports)
            if (report.message == message && (instanceID == -1 || report.instanceID == instanceID))
                return true;
        return false;
    }

    ManagerTableScope m_Managers;
    TimeManager* m_Time = nullptr;
    Physics2DSettings* settings = nullptr;
    PhysicsManager2D* manager = nullptr;
    s2World* world = nullptr;
    std::vector<Physics2DReport> reports;
    std::vector<int32_t> m_Created;
    TestSprites m_Sprites;
    s2SolverSettings m_SavedSolverSettings;
    LogCapture m_Quiet;

    static inline double s_Now = 0.0;

private:
    static void RecordLog(const LogEntry& entry, LogType, bool)
    {
        if (s_Current != nullptr)
            s_Current->reports.push_back({entry.message, entry.mode, entry.instanceID});
    }
    static inline Physics2DTest* s_Current = nullptr;
};

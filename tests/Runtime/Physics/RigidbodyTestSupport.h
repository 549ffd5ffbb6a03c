/*
 * Support for tests that step the physics scene and watch the messages it sends. PhysicsReceiver
 * is a component that appends each message it gets to one shared list, which tests read whole or
 * through Received and ReceivedNames. PhysicsStepTest registers the receiver's callbacks, puts the
 * time manager on a clock the test controls, and offers helpers that build bodies, run whole
 * frames or step the scene directly. A receiver gets only the messages in its mask, so tests
 * attach one with Listen before they step.
 */
#pragma once

#include "Platform/PhysicsKit/PxExtensions.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/RootMotionData.h"
#include "Runtime/Physics/Collision.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Physics/ColliderTestSupport.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

inline Vector3f FromPxVec(const physicskit::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// A message a PhysicsReceiver handled.
struct PhysicsMessage
{
    std::string message;
    // The receiving game object.
    std::string receiver;
    // A collider argument's game object; for a collision the other side's collider's.
    std::string argument;
    // Filled only for messages with a float parameter; vector and collision likewise stay at their
    // defaults unless the message carries that type.
    float value = 0.0f;
    Vector3f vector;
    std::optional<Collision> collision;
};

// An inline function's static is one object for the whole program, so all test sources that
// include this header share the list. The fixture clears it around each test.
inline std::vector<PhysicsMessage>& PhysicsMessages()
{
    static std::vector<PhysicsMessage> messages;
    return messages;
}

// Callbacks are registered against this object's address, so it must be the same object in every
// source file; inline guarantees that.
inline TypeRecord g_PhysicsReceiverType;

// A native receiver of the physics messages, standing in for a component
// class that has no implementation in this build. It says it handles the
// messages a test puts in its mask.
class PhysicsReceiver : public Corva::Component
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_PhysicsReceiverType; }
    const TypeRecord* GetType() const override { return &g_PhysicsReceiverType; }

    PhysicsReceiver(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}

    uint32_t GetSupportedMessages() override { return supported; }

    // The message's declared parameter type decides how the untyped data is read. Reading it as
    // another type would misinterpret the argument, so a type not handled here leaves the record's
    // argument fields empty.
    static void OnMessage(Object* receiver, int32_t messageID, MessageData* data)
    {
        PhysicsReceiver& self = *static_cast<PhysicsReceiver*>(receiver);
        const MessageId& message = GetMessageHandler().GetMessageIdentifier(messageID);
        PhysicsMessage record;
        record.message = message.name;
        record.receiver = self.GetName();
        if (message.parameterType == &TypeRecords::Collider)
        {
            Collider* collider = data->GetData<Collider*>();
            record.argument = collider != nullptr ? collider->GetName() : "null";
        }
        else if (message.parameterType == &TypeRecords::Collision)
        {
            const Collision& collision = *data->GetData<Collision*>();
            // The record keeps its own Collision, so a test can read it after the callback has
            // returned.
            record.collision = collision;
            // Perspective 0 means the receiver is on collider A's side, so the other side is B;
            // otherwise it is A.
            const Collider* other = collision.perspective == 0 ? collision.colliderB : collision.colliderA;
            record.argument = other != nullptr ? other->GetName() : "null";
        }
        else if (message.parameterType == &TypeRecords::Float)
            record.value = data->GetData<float>();
        else if (message.parameterType == &TypeRecords::Vector3f)
            record.vector = *data->GetData<Vector3f*>();
        // Recorded before the hook runs, so the hook finds its own message in the list, and
        // messages it causes come after it.
        PhysicsMessages().push_back(record);
        if (self.hook)
            self.hook(self, message);
    }

    // One bit per message from SupportedBit. After a change the game object must run
    // UpdateSupportedMessages, as Listen does.
    uint32_t supported = 0;
    std::function<void(PhysicsReceiver&, const MessageId&)> hook;
};

// The messages of one kind, as "receiver<-argument".
inline std::vector<std::string> Received(const std::string& message)
{
    // A ball entering a sensor gives "Sensor<-Ball", and a null collider gives "Sensor<-null".
    // Order of arrival is kept.
    std::vector<std::string> out;
    for (const PhysicsMessage& record : PhysicsMessages())
        if (record.message == message)
            out.push_back(record.receiver + "<-" + record.argument);
    return out;
}

inline std::vector<std::string> ReceivedNames()
{
    std::vector<std::string> out;
    for (const PhysicsMessage& record : PhysicsMessages())
        out.push_back(record.message);
    return out;
}

// The kit up with a manager, a time manager on a clock the test moves (fixed
// step 0.02 s), a worker job queue for the kit's step, the body and receiver
// message handlers, and the player loop's phases.
class PhysicsStepTest : public ColliderTest
{
protected:
    static void SetUpTestSuite()
    {
        ColliderTest::SetUpTestSuite();
        // googletest calls this once for each suite derived from the fixture, but the callbacks
        // must be registered only once per process, which the static initializer ensures.
        static const bool registered = []
        {
            MakeStandInType(g_PhysicsReceiverType, TypeRecords::FlareLayer, "PhysicsReceiver",
                            &ProduceObject<PhysicsReceiver>);
            MessageHandler& handler = GetMessageHandler();
            for (const MessageId* message :
                 {&kOnTriggerEnter, &kOnTriggerStay, &kOnTriggerExit, &kOnCollisionEnter, &kOnCollisionStay,
                  &kOnCollisionExit, &kOnJointBreak, &kOnDidVelocityChange, &kForceRecreateCollider})
                handler.RegisterCallback(&g_PhysicsReceiverType, *message, &PhysicsReceiver::OnMessage,
                                         message->parameterType);
            Rigidbody::InitializeClass();
            // Resolving comes after both the receiver's and the body's callbacks are registered,
            // so that it covers them all.
            handler.ResolveCallbacks();
            RegisterDefaultPlayerLoopCallbacks();
            return true;
        }();
        (void)registered;
    }

    void SetUp() override
    {
        ColliderTest::SetUp();
        CreateJobQueue("Corva Job System", "Worker Thread", 2);
        PhysicsMessages().clear();
        m_Time = Make<TimeManager>();
        SetGameManager(kManagerTimeManager, m_Time);
        // The clock is static and outlives a test, so it goes back to zero before the time manager
        // first reads it.
        s_Now = 0.0;
        TimeManager::SetTimeSource([] { return s_Now; });
        m_Time->Reset();
        m_Time->ResetTime(true);
        m_Time->Update();
        m_Time->Update();
        // Uses up the fixed steps already due, so that the first frame of a test does not start
        // with extra ones.
        while (m_Time->StepFixedTime())
        {
        }
    }

    void TearDown() override
    {
        // The base fixture is torn down while the clock and the job queue still exist. The list is
        // cleared last, which also drops messages sent during the teardown.
        ColliderTest::TearDown();
        TimeManager::SetTimeSource(nullptr);
        DestroyJobQueue();
        PhysicsMessages().clear();
    }

    // A game object at a position.
    GameObject& MakeAt(const char* name, const Vector3f& position, Transform* parent = nullptr)
    {
        GameObject& gameObject = MakeObject(name, parent);
        gameObject.GetTransformPtr()->SetPosition(position);
        return gameObject;
    }
    BoxCollider& MakeBox(const char* name, const Vector3f& position, const Vector3f& size = Vector3f::one)
    {
        BoxCollider& box = Add<BoxCollider>(MakeAt(name, position));
        box.SetSize(size);
        return box;
    }
    // A box with a body.
    Rigidbody& MakeBoxBody(const char* name, const Vector3f& position, const Vector3f& size = Vector3f::one)
    {
        // The collider exists before the body is added, so the body has to take it over.
        BoxCollider& box = MakeBox(name, position, size);
        return Add<Rigidbody>(box.GetGameObject());
    }
    // With no messages listed the mask stays 0, and the test can fill it in later.
    PhysicsReceiver& Listen(GameObject& gameObject, std::initializer_list<const MessageId*> messages = {})
    {
        PhysicsReceiver& receiver = Add<PhysicsReceiver>(gameObject);
        for (const MessageId* message : messages)
            receiver.supported |= SupportedBit(*message);
        gameObject.UpdateSupportedMessages();
        return receiver;
    }

    // Moves the clock and runs one frame of the player loop.
    void RunFrame(double seconds)
    {
        s_Now += seconds;
        PlayerLoop();
    }
    // Frames of one fixed step each.
    void RunSteps(int count)
    {
        // The step length is read again for each frame, so a test that changes it is followed.
        for (int i = 0; i < count; ++i)
            RunFrame(m_Time->GetFixedDeltaTime());
    }
    // Steps the scene directly: the clock stands still and the other phases of the player loop do
    // not run. Use RunSteps when those matter.
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Simulate(0.02f);
    }

    static Vector3f PositionOf(const Corva::Component& component) { return component.GetTransformPtr()->GetPosition(); }

    TimeManager* m_Time = nullptr;
    // Static so that the time source, a lambda without captures, can read it.
    static inline double s_Now = 0.0;
};

inline testing::AssertionResult NearVector(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    // Each component is checked separately, and a difference equal to the tolerance passes. A NaN
    // makes its comparison false and so ends in failure.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

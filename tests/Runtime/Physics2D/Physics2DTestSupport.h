#pragma once

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Brings up what the 2D physics module needs once per program: the object
// model, the module's manager, the class hooks of the transform, the body and
// the settings (which create the world and install the two phases) and the
// message callbacks.
inline void EnsurePhysics2DTestEngine()
{
    static const bool started = []
    {
        EnsureObjectModelStarted();
        if (GetIPhysics2D() == nullptr)
            SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
        for (const TypeRecord* type : {&TypeRecords::Transform, &TypeRecords::Rigidbody2D, &TypeRecords::Physics2DSettings})
            if (const ClassImplementation* implementation = ClassImplementation::Find(type))
                if (implementation->initializeHook != nullptr)
                    implementation->initializeHook();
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
        manager->CreateWorld(Vector2f(0.0f, 0.0f));
        s2_solverSettings = m_SavedSolverSettings;
        TimeManager::SetTimeSource(nullptr);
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

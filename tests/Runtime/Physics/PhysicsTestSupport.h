/*
 * Gives physics tests a running world, a recorder for log entries and a stored manager record with
 * values of their choice. PhysicsWorldTest starts the kit before each test and afterwards destroys
 * the listed objects before stopping it. LoggedEntries listens on the engine's log callback for as
 * long as it lives, and StoredManager serves as the source of a converting read. World and
 * recorder both rest on process-wide state, so neither can be nested.
 */
#pragma once

#include "Platform/PhysicsKit/PxPhysicsAPI.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Physics/ErrorStream.h"
#include "Runtime/Physics/NovodexAllocator.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Physics/PhysxJobDispatcher.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

// Every log entry with its mode, file and line, from any thread; the console
// stays quiet.
class LoggedEntries
{
public:
    // Holds its own strings, so it stays readable after the logged entry is gone.
    struct Entry
    {
        std::string message;
        int32_t mode;
        std::string file;
        int32_t line;
        int32_t instanceID;
    };

    // The pointer is set before the handler is registered, since the handler uses it unchecked;
    // the destructor goes the other way round. One recorder may live at a time.
    LoggedEntries()
    {
        s_Current = this;
        EngineCallbacks::Get().log.Register(&Handler);
    }
    ~LoggedEntries()
    {
        EngineCallbacks::Get().log.Unregister(&Handler);
        s_Current = nullptr;
    }
    // A copy's destructor would unregister the handler and clear s_Current under the original.
    LoggedEntries(const LoggedEntries&) = delete;
    LoggedEntries& operator=(const LoggedEntries&) = delete;

    // Returns a copy made under the lock, so callers can walk it while other threads go on
    // logging.
    std::vector<Entry> Entries() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }
    // Counts entries, not occurrences: a message holding the part twice adds one. An empty part
    // matches every entry.
    size_t Count(const std::string& part) const
    {
        size_t n = 0;
        for (const Entry& entry : Entries())
            n += entry.message.find(part) != std::string::npos;
        return n;
    }
    size_t Size() const { return Entries().size(); }

private:
    // Static, so it reaches the recorder through s_Current. A null file is stored as an empty
    // string, because std::string must not be built from null.
    static void Handler(const LogEntry& entry, LogType, bool)
    {
        std::lock_guard<std::mutex> lock(s_Current->m_Mutex);
        s_Current->m_Entries.push_back(
            Entry{entry.message, entry.mode, entry.file != nullptr ? entry.file : "", entry.line, entry.instanceID});
    }

    // Declared first and so destroyed last: the console is still quiet when the destructor
    // unregisters the handler.
    LogCapture m_Quiet;
    mutable std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
    static inline LoggedEntries* s_Current = nullptr;
};

// A manager record with chosen stored values.
struct StoredManager
{
    int32_t version = 3;
    Vector3f gravity = Vector3f(0.0f, -9.81f, 0.0f);
    float bounce = 2.0f;
    float sleep = 0.005f;
    float contactOffset = 0.01f;
    int32_t solver = 6;
    int32_t velocity = 1;
    std::vector<uint32_t> matrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);

    // The record passes under the manager's type name, not under this struct's.
    static const char* GetTypeString() { return "PhysicsManager"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        // The quoted names are the ones that go into the record. They have to match the manager's
        // fields; the compiler won't notice a misspelt one.
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(bounce, "m_BounceThreshold");
        transfer.Transfer(sleep, "m_SleepThreshold");
        transfer.Transfer(contactOffset, "m_DefaultContactOffset");
        transfer.Transfer(solver, "m_DefaultSolverIterations");
        transfer.Transfer(velocity, "m_DefaultSolverVelocityIterations");
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};

// The physics world started for one test (the class initialisation the
// engine runs at start-up) and stopped again at its end, with the manager
// table emptied meanwhile.
class PhysicsWorldTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureConvertingReaderReady();
        PhysicMaterial::InitializeClass();
        PhysicsManager::InitializeClass();
        // A fatal failure here skips the test's body, yet TearDown still runs.
        ASSERT_NE(nullptr, GetPhysicsObject());
        ASSERT_NE(nullptr, GetPhysicsScene());
    }
    void TearDown() override
    {
        // Objects go first, while the kit they may hold materials from is still up.
        for (Object* object : m_Made)
            DestroySingleObject(object);
        m_Made.clear();
        // A test left early by a failed assertion may not have cleared its creation failures.
        physicskit::PxSetCreationFailures(physicskit::PxCreationKind::eNONE);
        PhysicsManager::CleanupClass();
    }

    // The fixture keeps ownership. A test that destroys the object itself has to take it out of
    // m_Made.
    template <class T> T* Make()
    {
        T* object = NewTestObject<T>();
        m_Made.push_back(object);
        return object;
    }
    // A manager in slot 9, as loading the global managers leaves it.
    PhysicsManager* MakeManager()
    {
        PhysicsManager* manager = Make<PhysicsManager>();
        SetGameManager(kManagerPhysicsManager, manager);
        return manager;
    }
    // Sets the fields and no more; tests call AfterLoad before they ask for the kit material.
    PhysicMaterial* MakeMaterial(float dynamicFriction, float staticFriction, float bounciness)
    {
        PhysicMaterial* material = Make<PhysicMaterial>();
        material->dynamicFriction = dynamicFriction;
        material->staticFriction = staticFriction;
        material->bounciness = bounciness;
        return material;
    }
    // Objects made by the code under test, destroyed with the others.
    void Adopt(Object* object) { m_Made.push_back(object); }

    physicskit::PxMaterial* KitMaterial(physicskit::PxU32 index)
    {
        physicskit::PxMaterial* material = nullptr;
        // Asks for one material from the given index on; past the last one the kit writes none,
        // and the result is null.
        return GetPhysicsObject()->getMaterials(&material, 1, index) == 1 ? material : nullptr;
    }

    // As a member it outlives TearDown, so the manager table stays covered until the managers are
    // destroyed.
    ManagerTableScope m_Table;
    std::vector<Object*> m_Made;
};

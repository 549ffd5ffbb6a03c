#pragma once

// A small scene for the echo scripts: the engine and the game's script
// assemblies loaded, a 2D world of edge-collider walls, the project's
// layers and the path-mover tag, a time manager on a clock the test moves,
// frames run by hand at a fixed delta, and the engine's meshes, mesh filters,
// mesh renderers and materials behind the batches (on a recording device).

#include "Game/Scripts/Echo/EchoDots.h"
#include "Game/Scripts/Echo/EchoSettings.h"
#include "Game/Scripts/Echo/QuadBatch.h"
#include "Game/Scripts/Echo/SoundRay.h"
#include "Game/Scripts/Echo/ZoneGrid.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Material.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "tests/Game/Scripts/EchoTestZones.h"
#include "tests/Game/Scripts/GameScriptsTestImage.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class DelayedCallManager;
class GameObject;
class Material;
class Mesh;
class MeshFilter;
class Renderer;
class Physics2DSettings;
class TagManager;
class TimeManager;

namespace GameScriptsTests
{
// The layer the path movers move to for their sound check.
inline constexpr int32_t kBlockLayer = 8;
// Frames of 1/64 s: exact in binary, so expected positions are too.
inline constexpr float kFrame = 1.0f / 64.0f;

// Runs body; a managed exception fails the test.
template <class Body> void Guarded(Body&& body)
{
    System::Exception* raised = Nakri::RunGuarded(body);
    ASSERT_EQ(raised, nullptr) << System::String::ToUtf8(raised->GetMessage());
}

class EchoSceneTest : public testing::Test
{
protected:
    EchoSceneTest();
    ~EchoSceneTest() override;

    // An empty game object at position, as scripts see it.
    CorvaEngine::GameObject* NewObject(const char* name, CorvaEngine::Vector3 position = CorvaEngine::Vector3());
    template <class T> T* Add(CorvaEngine::GameObject* object)
    {
        T* added = nullptr;
        Guarded([&] { added = object->AddComponent<T>(); });
        EXPECT_NE(added, nullptr);
        return added;
    }
    // A wall: a two-point edge collider from a to b (world units).
    CorvaEngine::GameObject* Wall(CorvaEngine::Vector2 a, CorvaEngine::Vector2 b, const char* tag = nullptr);
    // Four walls around the square of half-size h centred on the origin.
    void Room(float h);

    // Echo settings, echo dots over rings of batches and a level manager
    // with an empty zone grid, as a game scene holds them.
    void MakeEchoScene(int32_t activeCount = 2, int32_t trailCount = 2, int32_t dotCount = 2);
    // Batches on game objects with a mesh filter and a mesh renderer.
    Nakri::Array<Game::QuadBatch*>* NewBatches(const char* name, int32_t count, bool dots);

    // The engine objects behind a batch and the echo material.
    static Mesh& NativeMesh(const Game::QuadBatch* batch);
    static MeshFilter& NativeFilter(Game::QuadBatch* batch);
    static Renderer& NativeRenderer(Game::QuadBatch* batch);
    Material& NativeMaterial() const;
    // The batch mesh's vertices as last uploaded, read back through the
    // script's Mesh.
    static std::vector<CorvaEngine::Vector3> UploadedVertices(const Game::QuadBatch* batch);
    // Engine meshes made since the test began.
    int32_t MeshesMade() const;
    // The errors and exceptions logged so far.
    std::vector<std::string> Errors() const;

    // A fresh ray (not from the pool) owned by the level manager, launched.
    Game::SoundRay* Launch(CorvaEngine::Vector2 origin, CorvaEngine::Vector2 velocity, float energy = 1.0f,
                           int32_t maxHits = 0, int32_t kind = 0,
                           CorvaEngine::Color colour = CorvaEngine::Color::white(), float dotSize = 0.5f);

    // One frame of seconds: update, coroutines, late update.
    void Frame(float seconds = kFrame);
    void Frames(int32_t count, float seconds = kFrame);
    // Frames of seconds with their fixed steps, 2D physics and legacy
    // animations, as a level plays.
    void Ticks(float seconds);
    float Now() const;

    // First in, last out: meshes go to the device until they are destroyed.
    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};
    ManagerTableScope table;
    ScriptingTests::LoadedMonoManager mono;
    ScriptingTests::LogEntries log;
    DelayedCallManager* calls = nullptr;
    TimeManager* time = nullptr;
    TagManager* tags = nullptr;
    Physics2DSettings* physics = nullptr;

    Game::EchoSettings* settings = nullptr;
    Game::EchoDots* dots = nullptr;
    Game::LevelManager* level = nullptr;
    CorvaEngine::Material* material = nullptr;

private:
    std::vector<int32_t> m_Made;
    // Meshes there were before the test: the test's own are destroyed after it.
    std::vector<int32_t> m_MeshesBefore;
};
} // namespace GameScriptsTests

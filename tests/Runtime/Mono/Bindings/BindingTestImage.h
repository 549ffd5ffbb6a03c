#pragma once

// The script classes of the object, game-object and transform binding tests
// (and the sprite toolkit classes that the API helpers serve),
// in "Bindings.dll". Each message appends "Class.Method" (and its argument)
// to the script tests' event list, then runs the action registered under
// that name.

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/RuntimeHandles.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cstdint>

namespace CorvaEngine
{
class Collision2D;
}

namespace BindingTests
{
inline constexpr const char* kBindingImageName = "Bindings.dll";

struct IPingable
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

class Receiver : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Receiver, CorvaEngine::MonoBehaviour)

public:
    void Ping();
    void Take(int32_t value);
    System::Collections::IEnumerator* Routine();
};

// Derives from Receiver and implements IPingable.
class LoudReceiver : public Receiver
{
    NAKRI_CLASS(LoudReceiver, Receiver)

public:
    void Ping();
};

class Listener : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Listener, CorvaEngine::MonoBehaviour)

public:
    void Ping();
};

// Keeps the last 2D collision its enter message brought, and counts them.
class CollisionProbe : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(CollisionProbe, CorvaEngine::MonoBehaviour)

public:
    void OnCollisionEnter2D(CorvaEngine::Collision2D* collision);

    CorvaEngine::Collision2D* entered = nullptr;
    int32_t enterCount = 0;
};

// A script class that bears an engine class's name.
class Camera : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Camera, CorvaEngine::MonoBehaviour)
};

// In the namespace "Game.Data".
class Settings : public CorvaEngine::ScriptableObject
{
    NAKRI_CLASS(Settings, CorvaEngine::ScriptableObject)

public:
    void Awake();
};

class AbstractSettings : public CorvaEngine::ScriptableObject
{
    NAKRI_CLASS(AbstractSettings, CorvaEngine::ScriptableObject)
};

// A scriptable render pipeline's asset and its pipeline; Render hands the
// native context's address and the camera array to onRender.
class TestRenderPipeline : public System::Object
{
    NAKRI_CLASS(TestRenderPipeline, System::Object)

public:
    bool get_IsDisposed() { return false; }
    void Render(CorvaEngine::ScriptableRenderContext context, System::Object* cameras);

    static inline void (*onRender)(void* context, System::Object* cameras) = nullptr;
};

class TestRenderPipelineAsset : public CorvaEngine::ScriptableObject
{
    NAKRI_CLASS(TestRenderPipelineAsset, CorvaEngine::ScriptableObject)

public:
    System::Object* CreatePipeline() { return TestRenderPipeline::StaticClass()->New(); }
    void ReleaseInstances() {}
};

void RegisterBindingImage(Nakri::ImageBuilder& image);
} // namespace BindingTests

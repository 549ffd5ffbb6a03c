#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
class AsyncOperation;

namespace SceneManagement
{
enum class LoadSceneMode : int32_t
{
    Single = 0,
    Additive = 1,
};

// A loaded scene as scripts see it: the engine's scene handle.
struct Scene
{
    int32_t m_Handle = 0;

    int32_t get_handle() const { return m_Handle; }
    int32_t GetHashCode() const { return m_Handle; }
    // Only a boxed Scene with the same handle.
    bool Equals(System::Object* other) const;

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(Scene) == 4, "the handle alone");

// (scene, mode): a scene has loaded.
class SceneLoadedCallback : public System::MulticastDelegate
{
    NAKRI_CLASS(SceneLoadedCallback, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, Scene scene, LoadSceneMode mode);
    static SceneLoadedCallback* New(System::Object* target, Function function);
    void Invoke(Scene scene, LoadSceneMode mode) const;
};

// (scene): a scene has unloaded.
class SceneUnloadedCallback : public System::MulticastDelegate
{
    NAKRI_CLASS(SceneUnloadedCallback, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, Scene scene);
    static SceneUnloadedCallback* New(System::Object* target, Function function);
    void Invoke(Scene scene) const;
};

// (previous, new): another scene is the active one.
class ActiveSceneChangedCallback : public System::MulticastDelegate
{
    NAKRI_CLASS(ActiveSceneChangedCallback, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, Scene previous, Scene next);
    static ActiveSceneChangedCallback* New(System::Object* target, Function function);
    void Invoke(Scene previous, Scene next) const;
};

// Scene loading by name or build index, and the player's scene
// notifications relayed to script handlers.
class SceneManager : public System::Object
{
    NAKRI_CLASS(SceneManager, System::Object)

public:
    // Loads the scene, completing in the next frame; Single replaces the
    // loaded scenes.
    static void LoadScene(System::String* name, LoadSceneMode mode);

    // The handlers, combined and removed as delegates are.
    static void add_sceneLoaded(SceneLoadedCallback* handler);
    static void remove_sceneLoaded(SceneLoadedCallback* handler);
    static void add_sceneUnloaded(SceneUnloadedCallback* handler);
    static void remove_sceneUnloaded(SceneUnloadedCallback* handler);
    static void add_activeSceneChanged(ActiveSceneChangedCallback* handler);
    static void remove_activeSceneChanged(ActiveSceneChangedCallback* handler);

    // Called by the engine; each calls its handler when one is set.
    static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode);
    static void Internal_SceneUnloaded(Scene scene);
    static void Internal_ActiveSceneChanged(Scene previous, Scene next);

    static void Register(Nakri::ImageBuilder& image);

private:
    // Null when the scene is not in the build (the engine logs why).
    static AsyncOperation* LoadSceneAsyncNameIndexInternal(System::String* name, int32_t buildIndex, bool additive,
                                                           bool mustCompleteNextFrame);
};
} // namespace SceneManagement
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SceneManagement::LoadSceneMode);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SceneManagement::Scene);

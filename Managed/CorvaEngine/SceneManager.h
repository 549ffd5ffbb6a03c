#pragma once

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

// Scene loading by name or build index.
class SceneManager : public System::Object
{
    NAKRI_CLASS(SceneManager, System::Object)

public:
    // Loads the scene, completing in the next frame; Single replaces the
    // loaded scenes.
    static void LoadScene(System::String* name, LoadSceneMode mode);

    static void Register(Nakri::ImageBuilder& image);

private:
    // Null when the scene is not in the build (the engine logs why).
    static AsyncOperation* LoadSceneAsyncNameIndexInternal(System::String* name, int32_t buildIndex, bool additive,
                                                           bool mustCompleteNextFrame);
};
} // namespace SceneManagement
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::SceneManagement::LoadSceneMode);

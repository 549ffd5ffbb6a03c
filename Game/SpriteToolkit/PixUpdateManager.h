#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

namespace PixToolkit
{
class PixTextMesh;

// Holds the text meshes changed this frame and commits each once.
class PixUpdateManager : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUpdateManager, CorvaEngine::MonoBehaviour)

public:
    static constexpr const char* kGameObjectName = "@PixUpdateManager";

    // Found in the scene or made (hidden, kept across scene loads) once.
    static PixUpdateManager* get_Instance();
    static void QueueCommit(PixTextMesh* textMesh);
    static void FlushQueues();
    void FlushQueuesInternal();

    void Start();
    void LateUpdate();
    Nakri::ScriptCoroutine FlushOnce();

    static void Register(Nakri::ImageBuilder& image);

    System::Collections::Generic::List<PixTextMesh*>* commitQueue = NewQueue();

    static PixUpdateManager* instance;

private:
    static System::Collections::Generic::List<PixTextMesh*>* NewQueue();
};
} // namespace PixToolkit

/*
 * Gathers text meshes that need a commit and commits them together, on LateUpdate or when
 * FlushQueues is called. The static calls go through get_Instance, which finds or makes the
 * manager, and then work on that manager's commitQueue. Start adds one more flush through a
 * coroutine.
 */
#include "Game/SpriteToolkit/PixUpdateManager.h"

#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace PixToolkit
{
// Constant initialisation means these statics hold their values before any dynamic initialiser
// runs.
constinit Nakri::ClassInfo PixUpdateManager::s_Class{Nakri::DescribeClass<PixUpdateManager>("", "PixUpdateManager")};
constinit PixUpdateManager* PixUpdateManager::instance = nullptr;

using CorvaEngine::Object;

System::Collections::Generic::List<PixTextMesh*>* PixUpdateManager::NewQueue()
{
    return System::Collections::Generic::List<PixTextMesh*>::New(64);
}

PixUpdateManager* PixUpdateManager::get_Instance()
{
    // A destroyed manager can leave a non-null pointer here, so the check is for a live object and
    // a dead one is looked up or made again.
    if (Object::IsAlive(instance))
        return instance;
    instance = Object::FindObjectOfType<PixUpdateManager>();
    if (Object::IsAlive(instance))
        return instance;
    auto* gameObject = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
    if (gameObject == nullptr)
        Nakri::Raise(nullptr);
    gameObject->Construct(System::String::New(kGameObjectName));
    gameObject->set_hideFlags(CorvaEngine::HideFlags(3));
    instance = gameObject->AddComponent<PixUpdateManager>();
    Object::DontDestroyOnLoad(gameObject);
    return instance;
}

void PixUpdateManager::QueueCommit(PixTextMesh* textMesh)
{
    PixUpdateManager* manager = get_Instance();
    if (manager == nullptr)
        Nakri::RaiseNullReferenceException();
    manager->commitQueue->Add(textMesh);
}

void PixUpdateManager::FlushQueues()
{
    PixUpdateManager* manager = get_Instance();
    if (manager == nullptr)
        Nakri::RaiseNullReferenceException();
    manager->FlushQueuesInternal();
}

void PixUpdateManager::FlushQueuesInternal()
{
    // A text mesh changed by a handler during its commit queues again behind
    // the count taken here; it stays for the next flush instead of being
    // cleared with the rest while its flags say it is queued.
    const int32_t count = commitQueue->Count();
    // Destroyed meshes are skipped here but still leave the queue with the rest.
    for (int32_t i = 0; i < count; ++i)
        if (PixTextMesh* textMesh = (*commitQueue)[i]; Object::IsAlive(textMesh))
            textMesh->CommitQueued();
    const int32_t late = commitQueue->Count() - count;
    if (late == 0)
    {
        commitQueue->Clear();
        return;
    }
    // With 3 meshes counted and 2 more queued by handlers, Count is 5 and late is 2: entries 3 and
    // 4 move to slots 0 and 1, then the tail is cut until 2 remain.
    for (int32_t i = 0; i < late; ++i)
        commitQueue->Set(i, (*commitQueue)[count + i]);
    while (commitQueue->Count() > late)
        commitQueue->RemoveAt(commitQueue->Count() - 1);
}

void PixUpdateManager::LateUpdate()
{
    FlushQueuesInternal();
}

void PixUpdateManager::Start()
{
    StartCoroutine(FlushOnce());
}

Nakri::ScriptCoroutine PixUpdateManager::FlushOnce()
{
    FlushQueuesInternal();
    // This statement makes the body a coroutine, which ends after a single flush.
    co_return;
}

void PixUpdateManager::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUpdateManager>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&PixUpdateManager::Start>("Start", Nakri::kMethodPrivate)
        .Method<&PixUpdateManager::LateUpdate>("LateUpdate", Nakri::kMethodPrivate);
}
} // namespace PixToolkit

/*
 * Static helpers through which the toolkit creates, destroys, activates and parents engine objects
 * and logs its errors. The two Create methods allocate the managed object first and run Construct
 * on it before returning it, and they raise if the allocation gives null. The undo label and flag
 * are static, so callers share one state.
 */
#include "Game/SpriteToolkit/PixUtil.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace PixToolkit
{
constinit Nakri::ClassInfo PixUtil::s_Class{Nakri::DescribeClass<PixUtil>("", "PixUtil")};
constinit System::String* PixUtil::groupLabel = nullptr;
constinit bool PixUtil::undoEnabled = false;

CorvaEngine::GameObject* PixUtil::CreateGameObject(System::String* name)
{
    auto* gameObject = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
    if (gameObject == nullptr)
        Nakri::Raise(nullptr);
    gameObject->Construct(name);
    return gameObject;
}

CorvaEngine::Mesh* PixUtil::CreateMesh()
{
    auto* mesh = static_cast<CorvaEngine::Mesh*>(CorvaEngine::Mesh::StaticClass()->New());
    if (mesh == nullptr)
        Nakri::Raise(nullptr);
    mesh->Construct();
    mesh->MarkDynamic();
    return mesh;
}

void PixUtil::DestroyImmediate(CorvaEngine::Object* object)
{
    if (CorvaEngine::Object::IsAlive(object))
        CorvaEngine::Object::DestroyImmediate(object);
}

void PixUtil::SetActive(CorvaEngine::GameObject* gameObject, bool active)
{
    if (gameObject == nullptr)
        Nakri::RaiseNullReferenceException();
    // The comparison uses the object's own flag, so one already switched on beneath an inactive
    // parent is left untouched.
    if (gameObject->get_activeSelf() != active)
        gameObject->SetActive(active);
}

void PixUtil::SetTransformParent(CorvaEngine::Transform* transform, CorvaEngine::Transform* parent)
{
    // Only the transform is checked; a null parent is handed on to set_parent.
    if (transform == nullptr)
        Nakri::RaiseNullReferenceException();
    transform->set_parent(parent);
}

void PixUtil::BeginGroup(System::String* label)
{
    undoEnabled = true;
    groupLabel = label;
}

void PixUtil::EndGroup()
{
    // The label ends as an empty string, not as the null it holds before the first group.
    groupLabel = System::String::New("");
}

void PixUtil::LogError(const std::string& text)
{
    CorvaEngine::Debug::LogError(System::String::New(text.c_str()));
}

void PixUtil::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUtil>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}
} // namespace PixToolkit

#pragma once

#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/Object.h"

#include <string>

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
// How the toolkit's builders add components to the objects they make.
class PixUtil : public System::Object
{
    NAKRI_CLASS(PixUtil, System::Object)

public:
    // The new component as a T, or null when it cannot be added; a null game
    // object raises before anything is added.
    template <class T> static T* AttachComponent(CorvaEngine::GameObject* gameObject)
    {
        if (gameObject == nullptr)
            Nakri::RaiseNullReferenceException();
        return gameObject->AddComponent<T>();
    }

    // The toolkit's errors: the text through the scripts' error log.
    static void LogError(const std::string& text);

    static CorvaEngine::GameObject* CreateGameObject(System::String* name);
    // A new empty mesh with the engine's dynamic-mesh hint.
    static CorvaEngine::Mesh* CreateMesh();
    // Null and already destroyed objects are ignored.
    static void DestroyImmediate(CorvaEngine::Object* object);
    // Touches the object only when its own active state differs.
    static void SetActive(CorvaEngine::GameObject* gameObject, bool active);
    static void SetTransformParent(CorvaEngine::Transform* transform, CorvaEngine::Transform* parent);

    // The authoring tools' undo grouping; nothing at run time reads it.
    static void BeginGroup(System::String* label);
    static void EndGroup();
    static bool get_UndoEnabled() { return undoEnabled; }
    static void set_UndoEnabled(bool value) { undoEnabled = value; }

    static void Register(Nakri::ImageBuilder& image);

    static System::String* groupLabel;
    static bool undoEnabled;
};
} // namespace PixToolkit

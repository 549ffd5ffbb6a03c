#pragma once

#include "Managed/CorvaEngine/GameObject.h"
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

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace PixToolkit

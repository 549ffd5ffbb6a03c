#pragma once

// Looking through the objects read from a written file, by their
// identifiers in it.
#include "Runtime/Core/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace GameScriptsTests
{
// The first game object of that name, or null.
inline GameObject* NamedObject(const std::map<int64_t, Object*>& objects, const char* name)
{
    for (const auto& [identifier, object] : objects)
        if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
            if (std::strcmp(gameObject->GetName(), name) == 0)
                return gameObject;
    return nullptr;
}

// The managed instance of the first script component of the class (or of a
// class derived from it), or null.
template <class T> T* ScriptIn(const std::map<int64_t, Object*>& objects)
{
    for (const auto& [identifier, object] : objects)
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(object))
            if (System::Object* instance = behaviour->GetInstance())
                if (instance->GetClass() == T::StaticClass() || instance->GetClass()->IsSubclassOf(T::StaticClass()))
                    return static_cast<T*>(instance);
    return nullptr;
}
} // namespace GameScriptsTests

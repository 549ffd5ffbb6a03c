#pragma once

#include "Managed/CorvaEngine/Object.h"

namespace CorvaEngine
{
// The scripts' handle on a scene entity: here the component queries and the
// tag, each through its internal call.
class GameObject : public Object
{
    NAKRI_CLASS(GameObject, Object)

public:
    static void Register(Nakri::ClassBuilder<GameObject> c);

    Component* GetComponent(System::Type* type);
    Component* GetComponentInChildren(System::Type* type, bool includeInactive);
    Component* GetComponentInParent(System::Type* type);
    Nakri::Array<Component*>* GetComponents(System::Type* type);
    Nakri::Array<Component*>* GetComponentsInChildren(System::Type* type, bool includeInactive);
    Nakri::Array<Component*>* GetComponentsInParent(System::Type* type, bool includeInactive);
    // The flags: element class of the searched type, recursive, inactive
    // included, towards the parents; a list to fill instead of an array.
    System::Array* GetComponentsInternal(System::Type* type, bool useSearchTypeAsArrayReturnType, bool recursive,
                                         bool includeInactive, bool reverse, System::Object* resultList);

    System::String* get_tag();
    void set_tag(System::String* value);
    bool CompareTag(System::String* tag);
};
} // namespace CorvaEngine

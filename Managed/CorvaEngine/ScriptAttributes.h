#pragma once

#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cstdint>

namespace System
{
class String;
class Type;
} // namespace System

namespace CorvaEngine
{
// The component types a script needs on its game object; any may be null.
class ComponentRequirement : public System::Attribute
{
    NAKRI_CLASS(ComponentRequirement, System::Attribute)

public:
    static void Register(Nakri::ClassBuilder<ComponentRequirement> c);

    System::Type* requiredType0 = nullptr;
    System::Type* requiredType1 = nullptr;
    System::Type* requiredType2 = nullptr;
};

// The script class may occur only once per game object.
class SingleComponentPerObject : public System::Attribute
{
    NAKRI_CLASS(SingleComponentPerObject, System::Attribute)

public:
    static void Register(Nakri::ClassBuilder<SingleComponentPerObject> c);
};

// The script runs in edit mode.
class EditModeScript : public System::Attribute
{
    NAKRI_CLASS(EditModeScript, System::Attribute)

public:
    static void Register(Nakri::ClassBuilder<EditModeScript> c);
};

// The script's default position in the update order.
class DefaultExecutionOrder : public System::Attribute
{
    NAKRI_CLASS(DefaultExecutionOrder, System::Attribute)

public:
    static void Register(Nakri::ClassBuilder<DefaultExecutionOrder> c);

    int32_t order = 0;
};

// A menu path for the script class ("Pix Toolkit/Camera/PixCamera").
class ComponentMenuPath : public System::Attribute
{
    NAKRI_CLASS(ComponentMenuPath, System::Attribute)

public:
    static void Register(Nakri::ClassBuilder<ComponentMenuPath> c);
    // What the managed constructor does: the path, order 0.
    static void Initialize(ComponentMenuPath* attribute, const char* path);

    System::String* menuPath = nullptr;
    int32_t menuOrder = 0;
};

// One instance of the state-machine behaviour class serves every animator.
class SharedBetweenAnimatorsAttribute : public System::Attribute
{
    NAKRI_CLASS(SharedBetweenAnimatorsAttribute, System::Attribute)

public:
    static void Register(Nakri::ClassBuilder<SharedBetweenAnimatorsAttribute> c);
};

// Marks an assembly as editor-only.
class AssemblyIsEditorAssembly : public System::Attribute
{
    NAKRI_CLASS(AssemblyIsEditorAssembly, System::Attribute)

public:
    static void Register(Nakri::ClassBuilder<AssemblyIsEditorAssembly> c);
};
} // namespace CorvaEngine

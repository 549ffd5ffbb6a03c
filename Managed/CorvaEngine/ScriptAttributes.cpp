/*
 * Describes to the managed runtime the attributes that script classes and assemblies carry. Each
 * Register sets the type's visibility, attaches a usage attribute filled in by one of three small
 * callbacks, and adds the fields if there are any. The callbacks decide what an attribute may be
 * put on and whether it may be repeated. Apart from one initializer for a menu path, the code here
 * is only description: acting on the attributes is left to whoever reads them.
 */
#include "Managed/CorvaEngine/ScriptAttributes.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/CorlibAttributes.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo ComponentRequirement::s_Class{
    Nakri::DescribeClass<ComponentRequirement>("CorvaEngine", "ComponentRequirement")};
constinit Nakri::ClassInfo SingleComponentPerObject::s_Class{
    Nakri::DescribeClass<SingleComponentPerObject>("CorvaEngine", "SingleComponentPerObject")};
constinit Nakri::ClassInfo EditModeScript::s_Class{
    Nakri::DescribeClass<EditModeScript>("CorvaEngine", "EditModeScript")};
constinit Nakri::ClassInfo DefaultExecutionOrder::s_Class{
    Nakri::DescribeClass<DefaultExecutionOrder>("CorvaEngine", "DefaultExecutionOrder")};
constinit Nakri::ClassInfo ComponentMenuPath::s_Class{
    Nakri::DescribeClass<ComponentMenuPath>("CorvaEngine", "ComponentMenuPath")};
constinit Nakri::ClassInfo SharedBetweenAnimatorsAttribute::s_Class{
    Nakri::DescribeClass<SharedBetweenAnimatorsAttribute>("CorvaEngine", "SharedBetweenAnimatorsAttribute")};
constinit Nakri::ClassInfo AssemblyIsEditorAssembly::s_Class{
    Nakri::DescribeClass<AssemblyIsEditorAssembly>("CorvaEngine", "AssemblyIsEditorAssembly")};

namespace
{
// AttributeTargets bits.
constexpr int32_t kTargetsAssembly = 0x1;
// The bits are those of .NET's AttributeTargets, where structs have a separate bit (0x8), so this
// value admits classes alone.
constexpr int32_t kTargetsClass = 0x4;

void OnClasses(System::AttributeUsageAttribute* usage)
{
    usage->validOn = kTargetsClass;
}

// Repeating is what lets a class name more types than one attribute holds: five required types
// take two attributes, three in the first and two in the second, with the last field null.
void OnClassesMany(System::AttributeUsageAttribute* usage)
{
    usage->validOn = kTargetsClass;
    usage->allowMultiple = true;
}

void OnAssemblies(System::AttributeUsageAttribute* usage)
{
    usage->validOn = kTargetsAssembly;
}
} // namespace

void ComponentRequirement::Register(Nakri::ClassBuilder<ComponentRequirement> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
    // The strings are the names managed code sees; they differ from the C++ members, so renaming a
    // member leaves the managed name as it is.
    c.ClassAttribute<System::AttributeUsageAttribute>(&OnClassesMany)
        .Field("m_Type0", &ComponentRequirement::requiredType0)
        .Field("m_Type1", &ComponentRequirement::requiredType1)
        .Field("m_Type2", &ComponentRequirement::requiredType2);
}

void SingleComponentPerObject::Register(Nakri::ClassBuilder<SingleComponentPerObject> c)
{
    // No fields are registered: the attribute's presence on a class is all it says.
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
    c.ClassAttribute<System::AttributeUsageAttribute>(&OnClasses);
}

void EditModeScript::Register(Nakri::ClassBuilder<EditModeScript> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
    c.ClassAttribute<System::AttributeUsageAttribute>(&OnClasses);
}

void DefaultExecutionOrder::Register(Nakri::ClassBuilder<DefaultExecutionOrder> c)
{
    // Not sealed, unlike most attributes here, so managed code may derive from it.
    c.TypeAttributes(Nakri::kTypePublic);
    c.ClassAttribute<System::AttributeUsageAttribute>(&OnClasses)
        .Field("m_Order", &DefaultExecutionOrder::order, Nakri::kFieldPrivate);
}

void ComponentMenuPath::Register(Nakri::ClassBuilder<ComponentMenuPath> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
    c.ClassAttribute<System::AttributeUsageAttribute>(&OnClasses)
        .Field("m_AddComponentMenu", &ComponentMenuPath::menuPath, Nakri::kFieldPrivate)
        .Field("m_Ordering", &ComponentMenuPath::menuOrder, Nakri::kFieldPrivate);
}

// For native code that has the path as a C string. Makes a new managed string on each call and
// writes through the attribute unchecked, so it must not be null.
void ComponentMenuPath::Initialize(ComponentMenuPath* attribute, const char* path)
{
    attribute->menuPath = System::String::New(path);
    attribute->menuOrder = 0;
}

void SharedBetweenAnimatorsAttribute::Register(Nakri::ClassBuilder<SharedBetweenAnimatorsAttribute> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
    c.ClassAttribute<System::AttributeUsageAttribute>(&OnClasses);
}

void AssemblyIsEditorAssembly::Register(Nakri::ClassBuilder<AssemblyIsEditorAssembly> c)
{
    c.TypeAttributes(Nakri::kTypePublic);
    c.ClassAttribute<System::AttributeUsageAttribute>(&OnAssemblies);
}
} // namespace CorvaEngine

/*
 * Answers questions about a script class by reading the attributes on it and on its base types.
 * Three of the queries use WalkedTypes for the chain of types and OwnAttributes for what each type
 * declares itself; the execution order query lets reflection follow the inheritance instead.
 * Nothing is cached, so each query reads the attributes again.
 */
#include "Managed/CorvaEngine/AttributeHelperEngine.h"

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/Type.h"

#include <vector>

namespace CorvaEngine
{
constinit Nakri::ClassInfo AttributeHelperEngine::s_Class{
    Nakri::DescribeClass<AttributeHelperEngine>("CorvaEngine", "AttributeHelperEngine")};

namespace
{
// Type objects are never collected, so plain containers may hold them.
std::vector<System::Type*> WalkedTypes(System::Type* type)
{
    std::vector<System::Type*> walked;
    System::Type* monoBehaviour = MonoBehaviour::StaticClass()->GetSystemType();
    // The most derived type comes first: for B deriving from A deriving from MonoBehaviour the
    // list is B, A. A null type or MonoBehaviour itself gives an empty list, and a type outside
    // that family is followed up to its root.
    for (System::Type* t = type; t != nullptr && t != monoBehaviour; t = t->get_BaseType())
        walked.push_back(t);
    return walked;
}

Nakri::Array<System::Object*>* OwnAttributes(System::Type* type, const Nakri::ClassInfo* attributeClass)
{
    // The false leaves out inherited attributes. Since the callers visit each base type
    // themselves, including them would count one attribute several times.
    return type->GetCustomAttributes(attributeClass->GetSystemType(), false);
}
} // namespace

void AttributeHelperEngine::Register(Nakri::ClassBuilder<AttributeHelperEngine> c)
{
    c.TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion>(
            "GetParentTypeDisallowingMultipleInclusion", Nakri::kMethodPrivate)
        .Method<&AttributeHelperEngine::GetRequiredComponents>("GetRequiredComponents", Nakri::kMethodPrivate)
        .Method<&AttributeHelperEngine::CheckIsEditorScript>("CheckIsEditorScript", Nakri::kMethodPrivate)
        .Method<&AttributeHelperEngine::GetDefaultExecutionOrderFor>("GetDefaultExecutionOrderFor",
                                                                     Nakri::kMethodPrivate);
}

System::Type* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(System::Type* type)
{
    const std::vector<System::Type*> walked = WalkedTypes(type);
    // Walking backwards starts at the type nearest MonoBehaviour. If both A and its subclass B
    // carry the attribute, the answer is A.
    for (auto it = walked.rbegin(); it != walked.rend(); ++it)
        if (System::Array::LengthOf(OwnAttributes(*it, SingleComponentPerObject::StaticClass())) > 0)
            return *it;
    return nullptr;
}

Nakri::Array<System::Type*>* AttributeHelperEngine::GetRequiredComponents(System::Type* type)
{
    System::Type* monoBehaviour = MonoBehaviour::StaticClass()->GetSystemType();
    bool listed = false;
    std::vector<System::Type*> required;
    for (System::Type* t : WalkedTypes(type))
    {
        Nakri::Array<System::Object*>* attributes = OwnAttributes(t, ComponentRequirement::StaticClass());
        const int32_t count = System::Array::LengthOf(attributes);
        System::Type* baseType = t->get_BaseType();
        for (int32_t i = 0; i < count; ++i)
        {
            // The cast is unchecked and relies on the array having been filtered by the
            // requirement class.
            System::Object* element = (*attributes)[i];
            const ComponentRequirement* requirement = static_cast<const ComponentRequirement*>(element);
            // A script that derives directly from MonoBehaviour with one
            // requirement gets the three slots as they are, nulls included.
            if (!listed && count == 1 && baseType == monoBehaviour)
            {
                // This also applies to a base type reached with nothing listed before it. If B has
                // no requirement and its base A has one naming only X, the result is X, null,
                // null. If B had one as well, both would be gathered below without nulls.
                Nakri::Array<System::Type*>* result = Nakri::Array<System::Type*>::New(3);
                (*result)[0] = requirement->requiredType0;
                (*result)[1] = requirement->requiredType1;
                (*result)[2] = requirement->requiredType2;
                return result;
            }
            // Set even when all three slots are null, so such a requirement can give an empty
            // array, while null means that no requirement was found. Types named twice stay in the
            // list twice.
            listed = true;
            for (System::Type* requiredType :
                 {requirement->requiredType0, requirement->requiredType1, requirement->requiredType2})
                if (requiredType != nullptr)
                    required.push_back(requiredType);
        }
    }
    if (!listed)
        return nullptr;
    Nakri::Array<System::Type*>* result = Nakri::Array<System::Type*>::New(int32_t(required.size()));
    for (size_t i = 0; i < required.size(); ++i)
        (*result)[int32_t(i)] = required[i];
    return result;
}

bool AttributeHelperEngine::CheckIsEditorScript(System::Type* type)
{
    for (System::Type* t : WalkedTypes(type))
        if (System::Array::LengthOf(OwnAttributes(t, EditModeScript::StaticClass())) > 0)
            return true;
    return false;
}

int32_t AttributeHelperEngine::GetDefaultExecutionOrderFor(System::Type* type)
{
    if (type == nullptr)
        Nakri::RaiseNullReferenceException();
    // The true makes reflection search the base types too, so no walk is needed here.
    Nakri::Array<System::Object*>* attributes =
        type->GetCustomAttributes(DefaultExecutionOrder::StaticClass()->GetSystemType(), true);
    if (System::Array::LengthOf(attributes) == 0)
        return 0;
    // Only the first attribute found counts; without one the order is 0.
    System::Object* first = (*attributes)[0];
    return static_cast<const DefaultExecutionOrder*>(first)->order;
}
} // namespace CorvaEngine

/*
 * Copies a boxed value into native memory byte for byte, after checking that no managed reference
 * would go with it. StructureToPtr validates its arguments and hands the unboxed bytes to
 * CopyValueToNative, which searches the instance fields of the class, raises
 * MarshalDirectiveException for a reference field, and otherwise does a single memcpy.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Marshal.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstring>
#include <string>

namespace System::Runtime::InteropServices
{
constinit Nakri::ClassInfo MarshalDirectiveException::s_Class{
    Nakri::DescribeClass<MarshalDirectiveException>("System.Runtime.InteropServices", "MarshalDirectiveException")};
constinit Nakri::ClassInfo Marshal::s_Class{Nakri::DescribeClass<Marshal>("System.Runtime.InteropServices", "Marshal")};

MarshalDirectiveException* MarshalDirectiveException::New(const char* message)
{
    auto* exception = static_cast<MarshalDirectiveException*>(
        Exception::New(&s_Class, message != nullptr ? message : "Marshaling directives are invalid."));
    // The constant lies above INT32_MAX, so the cast makes the stored result negative.
    if (exception != nullptr)
        exception->SetResult(int32_t(0x80131535u));
    return exception;
}

void Marshal::StructureToPtr(Object* structure, IntPtr ptr, bool)
{
    if (structure == nullptr)
        Nakri::RaiseArgumentNullException("structure");
    if (ptr.value == nullptr)
        Nakri::RaiseArgumentNullException("ptr");
    // Has to come before UnboxValue, which needs a boxed value; a string, for one, stops here
    // because its class is not a value type.
    if (!structure->GetClass()->IsValueType())
        Nakri::RaiseArgumentException("The specified structure must be blittable or have layout information.");
    Nakri::CopyValueToNative(structure->GetClass(), Nakri::UnboxValue(structure), ptr.value);
}
} // namespace System::Runtime::InteropServices

namespace Nakri
{
namespace
{
// A reference field and the class that declares it, which may be a nested value class. A null
// field means none was found.
struct RefusedField
{
    const ClassInfo* holder = nullptr;
    const FieldInfo* field = nullptr;
};

// Strings, delegates and plain objects have a native form in generated
// marshalling; a field of any other class stops it first.
bool HasMarshalledForm(const ClassInfo* type)
{
    return type == System::String::StaticClass() || type == System::Object::StaticClass() ||
           type->IsSubclassOf(System::Delegate::StaticClass());
}

// The first reference field, also inside value fields, preferring one
// without a marshalled form.
void FindReferenceField(const ClassInfo* valueClass, RefusedField& first, RefusedField& formless)
{
    for (const FieldInfo* field : valueClass->GetFields())
    {
        // Static fields are not part of the copied bytes. Once formless is set the answer is
        // known, and the remaining fields are skipped at every level of the recursion.
        if (field->IsStatic() || formless.field != nullptr)
            continue;
        const ClassInfo* type = field->GetType();
        if (type->IsValueType())
        {
            // Descending into a field of the class's own type would recurse without end.
            if (type != valueClass)
                FindReferenceField(type, first, formless);
            continue;
        }
        // With a string field followed by an array field, first keeps the string and formless
        // takes the array, so the array is reported; with the string alone, formless stays empty
        // and first is reported.
        if (first.field == nullptr)
            first = {valueClass, field};
        if (!HasMarshalledForm(type))
            formless = {valueClass, field};
    }
}
} // namespace

// destination must have room for GetElementSize() bytes, as no size comes with the pointer.
void CopyValueToNative(const ClassInfo* valueClass, const void* value, void* destination)
{
    RefusedField first;
    RefusedField formless;
    FindReferenceField(valueClass, first, formless);
    const RefusedField& refused = formless.field != nullptr ? formless : first;
    if (refused.field != nullptr)
    {
        const std::string message = std::string("Cannot marshal field '") + refused.field->GetName() + "' of type '" +
                                    refused.holder->GetName() + "': Reference type field marshaling is not supported.";
        Raise(System::Runtime::InteropServices::MarshalDirectiveException::New(message.c_str()));
    }
    // The native layout is the managed one.
    std::memcpy(destination, value, valueClass->GetElementSize());
}

namespace Detail
{
void RegisterMarshal(ImageBuilder& image)
{
    using namespace System::Runtime::InteropServices;
    image.Class<MarshalDirectiveException>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<Marshal>()
        .TypeAttributes(kTypePublic | kTypeAbstract | kTypeSealed)
        .Method<&Marshal::StructureToPtr>("StructureToPtr");
}
} // namespace Detail
} // namespace Nakri

/*
 * Carries the fields of managed script objects through three transfers: building a type tree,
 * reading stored data whose layout may differ from the present class, and remapping object
 * references. FillTypeTreeTransferCommandTable writes the function pointers for one transfer kind
 * into a table, and each executor casts context.transfer back to the type that kind implies. Array
 * fields go in two steps: the array-field executor points context.arraySlot at a local slot, then
 * calls the command's element executor, which works on that slot. Nested classes and arrays of
 * classes are followed by their own subcommands, which must be run or stepped over so that the
 * cursor stays in line.
 */
#include "Runtime/Mono/ScriptTypeTreeTransferCommands.h"

#include "Runtime/Mono/ScriptArrayMarshalling.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"

#include "Platform/ManagedRuntime/String.h"

#include <cstring>
#include <string>

namespace
{
// Set each time a table is filled for one of the three kinds, and shared by every table. While it
// is null no command counts as boolean.
const Nakri::ClassInfo* s_BooleanClass = nullptr;

// What the reader asks for in place of a class's own name. ReadStoredReference passes
// kAcceptAnyType with it, so a reference stored under another class name is still read.
constexpr const char* kReferenceReadType = "PPtr<$>";
// Stands in for an empty elementTypeName when an array of classes is declared.
constexpr const char* kGenericElementType = "Generic Mono";

// The cast is unchecked: an executor may run only with the transfer its table was filled for. A
// builder executor given a reader would treat the reader's memory as a builder.
template <class T> T& TransferOf(const CommandExecutionContext& context)
{
    return *static_cast<T*>(context.transfer);
}

// Without an instance (the element of an array of classes while a tree is
// built) a field has no address: a temporary stands in.
template <class T>
T& FieldOrTemporary(const SerializationCommand& command, const CommandExecutionContext& context, T& temporary)
{
    // The temporary belongs to the caller, so the returned reference stays valid after this
    // function ends.
    if (context.targetObject == nullptr)
        return temporary;
    return *reinterpret_cast<T*>(GetCommandFieldAddress(command, context));
}

// The type name a scalar is declared with and later looked up by. Builder and reader both take it
// from here, so a tree declared with these names matches on reading without conversion. C++ types
// decide it, not managed ones: a bool and a byte are both uint8_t and both give "UInt8".
template <class T> constexpr const char* ScalarName()
{
    if constexpr (std::is_same_v<T, int32_t>)
        return "int";
    else if constexpr (std::is_same_v<T, uint8_t>)
        return "UInt8";
    else if constexpr (std::is_same_v<T, int8_t>)
        return "SInt8";
    else if constexpr (std::is_same_v<T, int16_t>)
        return "SInt16";
    else if constexpr (std::is_same_v<T, uint16_t>)
        return "UInt16";
    else if constexpr (std::is_same_v<T, uint32_t>)
        return "unsigned int";
    else if constexpr (std::is_same_v<T, int64_t>)
        return "SInt64";
    else if constexpr (std::is_same_v<T, uint64_t>)
        return "UInt64";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else
    {
        // The condition depends on T, so it is checked just for a type that reached this last
        // branch, and an unsupported one stops the build.
        static_assert(std::is_same_v<T, double>, "no script scalar of this type");
        return "double";
    }
}

// The reference's type name: "PPtr<$" + the managed class name + ">".
std::string ReferenceTypeName(const Nakri::ClassInfo* klass)
{
    // A null class gives "PPtr<$>", the same text as kReferenceReadType.
    return std::string("PPtr<$") + (klass != nullptr ? klass->GetName() : "") + ">";
}

// Declares the shape of a reference: a 32-bit file ID and a 64-bit path ID as children of one
// field. The zeros are placeholders; the address of the real field, if there is one, goes in as
// data on the outer node.
void DeclareReference(TypeTreeBuilder& builder, const char* name, const std::string& typeName, const void* data,
                      uint32_t metaFlags)
{
    builder.BeginField(name, typeName.c_str(), data, metaFlags);
    int32_t fileID = 0;
    int64_t pathID = 0;
    builder.Transfer(fileID, "m_FileID", kHideInEditorMask);
    builder.Transfer(pathID, "m_PathID", kHideInEditorMask);
    builder.EndField();
}

bool IsBooleanCommand(const SerializationCommand& command)
{
    // Without the null test, a command with no value class would equal a null s_BooleanClass and
    // its values would be squeezed to 0 or 1.
    return command.valueClass != nullptr && command.valueClass == s_BooleanClass;
}

// A bool may hold only 0 or 1.
template <class T> void FixBoolean(T& value, bool isBool)
{
    // Wider types compile to nothing. A stored 5 becomes 1 for a bool, while a plain byte field
    // keeps its 5 because isBool is false.
    if constexpr (sizeof(T) == 1)
        if (isBool)
            value = value != 0 ? 1 : 0;
}

// One stored scalar into value: read, converted, or left alone. True when
// the value was set.
template <class T> bool ReadStoredScalar(TypeTreeConvertingReader& reader, const char* name, T& value, bool isBool)
{
    ConversionFunction conversion = nullptr;
    // The result has three cases: 0 means the field is absent, a positive value that it can be
    // read directly, and a negative one that it needs the conversion, which may be null.
    const int found = reader.BeginField(name, ScalarName<T>(), &conversion, 0);
    if (found == 0)
        return false;
    // A stored type without a conversion, or a conversion that fails, makes the result false, yet
    // the field was entered and must still be ended.
    bool set = true;
    if (found > 0)
        reader.TransferBasicData(value);
    else
        set = conversion != nullptr && conversion(&value, reader);
    reader.EndField();
    FixBoolean(value, isBool);
    return set;
}

// One stored string: read, converted, or "" when its type has no conversion.
bool ReadStoredString(TypeTreeConvertingReader& reader, const char* name, core::string& text)
{
    ConversionFunction conversion = nullptr;
    const int found = reader.BeginField(name, CommonString("string"), &conversion, 0);
    if (found == 0)
        return false;
    // Cleared before reading, so that a string without a conversion comes out as "" and not as the
    // caller's old text.
    text.clear();
    if (found > 0)
        SerializeTraits<core::string>::Transfer(text, reader);
    else if (conversion != nullptr)
        conversion(&text, reader);
    reader.EndField();
    // True even when nothing could be converted: the caller then overwrites its string with "".
    // ReadStoredScalar differs here, as it reports false and leaves the value.
    return true;
}

// A reference's instance ID as the reader's flags give it; false when absent.
bool ReadStoredReference(TypeTreeConvertingReader& reader, const char* name, int32_t& instanceID)
{
    // When the reference is absent instanceID is not touched, so the caller's starting value
    // stands: the present object's ID for a field, 0 for an array element.
    if (reader.BeginField(name, kReferenceReadType, nullptr, TypeTreeConvertingReader::kAcceptAnyType) == 0)
        return false;
    TransferPPtr(instanceID, reader);
    reader.EndField();
    return true;
}

// Scalars -------------------------------------------------------------------

template <class T> void BuilderScalarField(const SerializationCommand& command, CommandExecutionContext& context)
{
    TypeTreeBuilder& builder = TransferOf<TypeTreeBuilder>(context);
    T temporary{};
    builder.TransferWithTypeString(FieldOrTemporary(command, context, temporary), command.fieldName, ScalarName<T>(),
                                   command.metaFlags);
    // One- and two-byte fields are followed by an alignment, four- and eight-byte ones are not.
    // The choice is made at compile time from T.
    if constexpr (sizeof(T) < 4)
        builder.Align();
}

// Declares one element for the whole array and never looks at context.arraySlot. The tree is
// therefore the same for a null, empty or filled array, and the function can also serve fixed
// buffers, which have no slot.
template <class T> void BuilderScalarArray(const SerializationCommand& command, CommandExecutionContext& context)
{
    TypeTreeBuilder& builder = TransferOf<TypeTreeBuilder>(context);
    DeclareScriptArray(builder, command.fieldName, command.metaFlags, sizeof(T) < 4,
                       [&]
                       {
                           T element{};
                           builder.TransferWithTypeString(element, CommonString("data"), ScalarName<T>(),
                                                          kNoTransferMetaFlags);
                       });
}

// Reads straight into the instance. The result is ignored on purpose of keeping defaults: a field
// the data lacks, or cannot convert, holds what it held before.
template <class T> void ConvertingScalarField(const SerializationCommand& command, CommandExecutionContext& context)
{
    // Unlike the builder's executor this one has no temporary to fall back on, so it needs a
    // context with an instance.
    T& field = *reinterpret_cast<T*>(GetCommandFieldAddress(command, context));
    ReadStoredScalar(TransferOf<TypeTreeConvertingReader>(context), command.fieldName, field,
                     IsBooleanCommand(command));
}

// The stored elements into a temporary; false when the field is absent.
template <class T>
bool ReadStoredScalars(TypeTreeConvertingReader& reader, const SerializationCommand& command, dynamic_array<T>& values)
{
    // BeginStoredScriptArray leaves the reader inside the array on success, so the path from here
    // to the return has to pass EndStoredScriptArray.
    int32_t count = 0;
    if (!BeginStoredScriptArray(reader, command.fieldName, CommonString("vector"), count))
        return false;
    // Zero-filled first: an element that is missing or cannot be converted ends up as 0.
    values.resize(size_t(count), T{});
    const bool isBool = IsBooleanCommand(command);
    // Stored elements of the expected type and size come in one run.
    if (reader.ReadFixedSizeElements(ScalarName<T>(), values.data(), count, sizeof(T)))
    {
        // The run was copied as raw bytes, past the per-element code that normalises booleans, so
        // it is done here.
        for (T& value : values)
            FixBoolean(value, isBool);
    }
    else
    {
        // The slow path looks up each element by name and converts it if its stored type differs,
        // for instance when an int array has become a float array.
        for (T& value : values)
            ReadStoredScalar(reader, CommonString("data"), value, isBool);
    }
    EndStoredScriptArray(reader);
    return true;
}

// Reads everything into native memory before touching the slot, so an absent field leaves the
// present array alone, while a stored empty one resizes it to 0.
template <class T> void ConvertingScalarArray(const SerializationCommand& command, CommandExecutionContext& context)
{
    dynamic_array<T> values(kMemTempAlloc);
    if (!ReadStoredScalars(TransferOf<TypeTreeConvertingReader>(context), command, values))
        return;
    ScriptArraySlot& slot = *context.arraySlot;
    // Resizing may put another array into the slot, so the elements' address is taken afterwards.
    // A plain memory copy is enough because scalars hold no managed references.
    ResizeScriptingClassArray(slot, command.valueClass, int32_t(values.size()));
    if (!values.empty() && slot.array != nullptr)
        std::memcpy(slot.array->GetElements(), values.data(), values.size() * sizeof(T));
}

template <class T>
void ConvertingScalarFixedBuffer(const SerializationCommand& command, CommandExecutionContext& context)
{
    dynamic_array<T> values(kMemTempAlloc);
    if (!ReadStoredScalars(TransferOf<TypeTreeConvertingReader>(context), command, values))
        return;
    // Capacity in elements, from the bytes left after the first 16 of the instance size. For
    // int32_t and an instance size of 48 it is (48 - 16) / 4 = 8.
    const size_t capacity = (command.fieldClass->GetInstanceSize() - 16) / sizeof(T);
    // The buffer cannot grow, so surplus stored elements are dropped: with a capacity of 8, 10
    // stored values keep 8. With 3 stored, the last 5 elements of the buffer keep their old
    // contents.
    const size_t kept = values.size() < capacity ? values.size() : capacity;
    if (kept != 0)
        std::memcpy(GetCommandFieldAddress(command, context), values.data(), kept * sizeof(T));
}

// Strings -------------------------------------------------------------------

void BuilderStringField(const SerializationCommand& command, CommandExecutionContext& context)
{
    // Declares the string's shape with an empty native string. The managed text is not read; just
    // the field's address is passed on, or null without an instance.
    TypeTreeBuilder& builder = TransferOf<TypeTreeBuilder>(context);
    core::string text;
    const void* data = context.targetObject != nullptr ? GetCommandFieldAddress(command, context) : nullptr;
    builder.BeginField(command.fieldName, CommonString("string"), data, command.metaFlags);
    SerializeTraits<core::string>::Transfer(text, builder);
    builder.EndField();
}

void BuilderStringArray(const SerializationCommand& command, CommandExecutionContext& context)
{
    TypeTreeBuilder& builder = TransferOf<TypeTreeBuilder>(context);
    DeclareScriptArray(builder, command.fieldName, command.metaFlags, false,
                       [&]
                       {
                           core::string element;
                           builder.Transfer(element, CommonString("data"));
                       });
}

// Goes through a native string and then creates a new managed one. An absent field keeps its
// present string, but a stored value of an unconvertible type replaces it with "".
void ConvertingStringField(const SerializationCommand& command, CommandExecutionContext& context)
{
    core::string text;
    if (!ReadStoredString(TransferOf<TypeTreeConvertingReader>(context), command.fieldName, text))
        return;
    *reinterpret_cast<System::String**>(GetCommandFieldAddress(command, context)) =
        CreateScriptingStringWithLength(text.data(), text.size());
}

void ConvertingStringArray(const SerializationCommand& command, CommandExecutionContext& context)
{
    TypeTreeConvertingReader& reader = TransferOf<TypeTreeConvertingReader>(context);
    int32_t count = 0;
    if (!BeginStoredScriptArray(reader, command.fieldName, CommonString("vector"), count))
        return;
    dynamic_array<core::string> strings(kMemTempAlloc);
    // Each entry starts as "", which is also what an element keeps if it cannot be found.
    strings.resize(size_t(count));
    for (core::string& text : strings)
        ReadStoredString(reader, CommonString("data"), text);
    // The reader is done with the array before the managed strings are made from the native
    // copies.
    EndStoredScriptArray(reader);
    CopyNativeStringsToScriptingArray(strings, *context.arraySlot, command.valueClass);
}

// References -----------------------------------------------------------------

void BuilderReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
{
    // The address may be computed only with an instance; an element of an array of classes is
    // declared with null.
    const void* data = context.targetObject != nullptr ? GetCommandFieldAddress(command, context) : nullptr;
    DeclareReference(TransferOf<TypeTreeBuilder>(context), command.fieldName, ReferenceTypeName(command.valueClass),
                     data, command.metaFlags);
}

void BuilderReferenceArray(const SerializationCommand& command, CommandExecutionContext& context)
{
    TypeTreeBuilder& builder = TransferOf<TypeTreeBuilder>(context);
    // Built once and captured by reference, which is sound because the lambda is used within this
    // call. Elements are declared with no data address.
    const std::string typeName = ReferenceTypeName(command.valueClass);
    DeclareScriptArray(builder, command.fieldName, command.metaFlags, false,
                       [&]
                       { DeclareReference(builder, CommonString("data"), typeName, nullptr, kNoTransferMetaFlags); });
}

void ConvertingReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
{
    TypeTreeConvertingReader& reader = TransferOf<TypeTreeConvertingReader>(context);
    System::Object** field = reinterpret_cast<System::Object**>(GetCommandFieldAddress(command, context));
    // Starts from the ID of the object the field refers to now. If the stored reference is absent
    // the field is not written at all.
    int32_t instanceID = ScriptingObjectToInstanceID(*field);
    if (!ReadStoredReference(reader, command.fieldName, instanceID))
        return;
    // The reader's flags go along because they say how the ID is to be turned back into an object,
    // and the value class is what the object is held against.
    ReadReferenceIntoSlot(field, instanceID, reader.GetFlags(), command.valueClass);
}

void ConvertingReferenceArray(const SerializationCommand& command, CommandExecutionContext& context)
{
    TypeTreeConvertingReader& reader = TransferOf<TypeTreeConvertingReader>(context);
    int32_t count = 0;
    if (!BeginStoredScriptArray(reader, command.fieldName, CommonString("vector"), count))
        return;
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    // Elements start at 0, so one without a stored reference does not pick up the ID of its
    // neighbour.
    instanceIDs.resize(size_t(count), int32_t(0));
    for (int32_t& instanceID : instanceIDs)
        ReadStoredReference(reader, CommonString("data"), instanceID);
    EndStoredScriptArray(reader);
    CopyInstanceIDsToScriptingObjectArray(instanceIDs.data(), count, *context.arraySlot, command.valueClass,
                                          reader.GetFlags());
}

// Turns the wrapper into an instance ID, lets the remapper replace it, and turns the result back
// into a wrapper of the field's class.
void RemapperReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
{
    PPtrRemapper& remapper = TransferOf<PPtrRemapper>(context);
    System::Object** field = reinterpret_cast<System::Object**>(GetCommandFieldAddress(command, context));
    int32_t instanceID = ScriptingObjectToInstanceID(*field);
    {
        // The inner block pops the flags as soon as the ID is remapped, before the reference is
        // resolved.
        ScopedRemapperMetaFlags flags(remapper, command.metaFlags);
        remapper.RemapInstanceID(instanceID);
    }
    // Rewritten in every pass: a destroyed object's wrapper becomes null.
    *field = CheckReferenceClass(ResolveReferenceForTransfer(instanceID, remapper.GetFlags()), command.valueClass);
}

void RemapperReferenceArray(const SerializationCommand& command, CommandExecutionContext& context)
{
    PPtrRemapper& remapper = TransferOf<PPtrRemapper>(context);
    ScriptArraySlot& slot = *context.arraySlot;
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    // RemapperArrayField has already turned a null array into an empty one, so the length here is
    // not negative when called through it.
    CopyScriptingObjectArrayToInstanceIDs(slot.array, slot.length, instanceIDs);
    {
        ScopedRemapperMetaFlags flags(remapper, command.metaFlags);
        for (int32_t& instanceID : instanceIDs)
            remapper.RemapInstanceID(instanceID);
    }
    // This updates the slot in every pass. Whether the field receives the slot's array is decided
    // afterwards by RemapperArrayField.
    CopyInstanceIDsToScriptingObjectArray(instanceIDs.data(), int32_t(instanceIDs.size()), slot, command.valueClass,
                                          remapper.GetFlags());
}

// Rows that hold no references do nothing in the remapper.
void RemapperNothing(const SerializationCommand&, CommandExecutionContext&) {}

// Table-level -------------------------------------------------------------------

void InvokeCallback(const SerializationCommand& command, CommandExecutionContext& context)
{
    // Without an instance there is nothing to call the method on.
    if (context.targetObject == nullptr)
        return;
    // A class instance is passed as the object itself. A value type is not an object of its own
    // but lies within one, so its method gets the address of the value: the containing object's
    // address plus valueOffset. The cast to uint8_t* makes that offset count in bytes.
    if (context.isReference)
    {
        ScriptingInvocation invocation(context.targetObject, command.callbackMethod);
        invocation.Invoke(nullptr);
    }
    else
    {
        ScriptingInvocation invocation(reinterpret_cast<uint8_t*>(context.targetObject) + context.valueOffset,
                                       command.callbackMethod);
        invocation.Invoke(nullptr);
    }
}

// Neither callback runs while a tree is built.
void BuilderCallback(const SerializationCommand&, CommandExecutionContext&) {}

void ConvertingCallback(const SerializationCommand& command, CommandExecutionContext& context)
{
    // Reading fills the object from stored data, so the callback meant for before serialization
    // has no place here.
    if (command.beforeSerialize)
        return;
    // The after-deserialize callback can be turned off for a whole read by this flag.
    if ((TransferOf<TypeTreeConvertingReader>(context).GetFlags() & kTransferNoSerializationCallbacks) != 0)
        return;
    InvokeCallback(command, context);
}

// The remapper both takes IDs out of an object and may put them back. The before callback
// therefore runs in either kind of pass unless the flag forbids it, and the after callback just in
// a pass that writes back, when the fields may have changed.
void RemapperCallback(const SerializationCommand& command, CommandExecutionContext& context)
{
    PPtrRemapper& remapper = TransferOf<PPtrRemapper>(context);
    if (command.afterDeserialize && !remapper.IsWritingBack())
        return;
    if (command.beforeSerialize && (remapper.GetFlags() & kTransferNoSerializationCallbacks) != 0)
        return;
    InvokeCallback(command, context);
}

// A null array or list field stays null.
void BuilderArrayField(const SerializationCommand& command, CommandExecutionContext& context)
{
    ScriptArraySlot slot = GetArraySlot(command, context);
    // The slot lives in this stack frame. The previous pointer has to be restored before
    // returning, or the context would be left pointing at a dead local.
    ScriptArraySlot* outer = context.arraySlot;
    context.arraySlot = &slot;
    command.elementExecutor(command, context);
    context.arraySlot = outer;
}

void ConvertingArrayField(const SerializationCommand& command, CommandExecutionContext& context)
{
    ScriptArraySlot slot = GetArraySlot(command, context);
    ScriptArraySlot* outer = context.arraySlot;
    context.arraySlot = &slot;
    command.elementExecutor(command, context);
    context.arraySlot = outer;
    // Stored after the executor because a resize can have replaced slot.array. If the stored data
    // lacked the field, the slot goes back as it was fetched.
    StoreArraySlot(command, context, slot);
}

void RemapperArrayField(const SerializationCommand& command, CommandExecutionContext& context)
{
    ScriptArraySlot slot = GetArraySlot(command, context);
    // A negative length marks a null field. The element executor gets an empty array instead, so
    // it needs no null case of its own.
    if (slot.length < 0)
    {
        slot.array = NewScriptingArray(command.valueClass, 0, 0);
        slot.length = 0;
    }
    ScriptArraySlot* outer = context.arraySlot;
    context.arraySlot = &slot;
    command.elementExecutor(command, context);
    context.arraySlot = outer;
    // A pass that does not write back leaves the field as it is, so the empty array made above for
    // a null field is then dropped.
    if (TransferOf<PPtrRemapper>(context).IsWritingBack())
        StoreArraySlot(command, context, slot);
}

void SkipSubCommands(const SerializationCommand& command, CommandExecutionContext& context)
{
    // Steps over the subcommands without running them. With the cursor at command 5 and 3
    // subcommands, the next one run is 8; otherwise 5 to 7 would be applied to the parent as if
    // they were its own fields.
    context.cursor->next += command.subCommandCount;
}

void BuilderNestedClass(const SerializationCommand& command, CommandExecutionContext& context)
{
    TypeTreeBuilder& builder = TransferOf<TypeTreeBuilder>(context);
    const void* data = context.targetObject != nullptr ? GetCommandFieldAddress(command, context) : nullptr;
    CommandExecutionContext target = GetNestedValueTarget(command, context);
    builder.BeginField(command.fieldName, command.typeName, data, command.metaFlags);
    // Run between BeginField and EndField, so the nodes of the inner fields become children of
    // this one.
    RunSubCommands(command, context, target);
    builder.EndField();
}

void ConvertingNestedClass(const SerializationCommand& command, CommandExecutionContext& context)
{
    TypeTreeConvertingReader& reader = TransferOf<TypeTreeConvertingReader>(context);
    CommandExecutionContext target = GetNestedValueTarget(command, context);
    ConversionFunction conversion = nullptr;
    // A nested class is entered whatever its stored type name, so renaming the class does not lose
    // its data; the inner fields are then matched one by one.
    if (reader.BeginField(command.fieldName, command.typeName, &conversion, TypeTreeConvertingReader::kAcceptAnyType) ==
        0)
    {
        // The nested value keeps its present contents, but the cursor must still move past its
        // commands.
        SkipSubCommands(command, context);
        return;
    }
    RunSubCommands(command, context, target);
    reader.EndField();
}

void RemapperNestedClass(const SerializationCommand& command, CommandExecutionContext& context)
{
    CommandExecutionContext target = GetNestedValueTarget(command, context);
    // The flags stay pushed until return and so apply to each reference inside the nested value.
    ScopedRemapperMetaFlags flags(TransferOf<PPtrRemapper>(context), command.metaFlags);
    RunSubCommands(command, context, target);
}

// The element's fields once, on no instance; no element is visited.
void BuilderArrayOfClasses(const SerializationCommand& command, CommandExecutionContext& context)
{
    TypeTreeBuilder& builder = TransferOf<TypeTreeBuilder>(context);
    // The same name serves the outer field and its element node, so both change together if the
    // fallback is used.
    const char* elementType = *command.elementTypeName != '\0' ? command.elementTypeName : kGenericElementType;
    builder.BeginField(command.fieldName, elementType, nullptr, command.metaFlags);
    int32_t count = 0;
    builder.BeginArray(CommonString("Array"), CommonString("Array"), &count, kNoTransferMetaFlags);
    builder.BeginField(CommonString("data"), elementType, nullptr, kNoTransferMetaFlags);
    // It gets a class but no instance. The field executors then see a null targetObject and use
    // temporaries or null addresses.
    CommandExecutionContext none;
    none.targetClass = command.valueClass;
    RunSubCommands(command, context, none);
    builder.EndField();
    builder.EndArray();
    // The alignment comes after the array has ended but before the field is closed, so it belongs
    // to the field.
    builder.Align();
    builder.EndField();
}

// Resizes the managed array to the stored count, then runs the same subcommands once per element,
// with the reader placed on that element's data. Class elements are filled through their own
// object and value-type elements in place within the array.
void ConvertingArrayOfClasses(const SerializationCommand& command, CommandExecutionContext& context)
{
    TypeTreeConvertingReader& reader = TransferOf<TypeTreeConvertingReader>(context);
    int32_t count = 0;
    // An absent field leaves the array as it was; its subcommands still have to be skipped.
    if (!BeginStoredScriptArray(reader, command.fieldName, command.elementTypeName, count))
    {
        SkipSubCommands(command, context);
        return;
    }
    ScriptArraySlot& slot = *context.arraySlot;
    ResizeScriptingClassArray(slot, command.valueClass, count);
    // The range is remembered so that it can be replayed for each element. The shared cursor is
    // moved past it at once, which also covers an array with no elements, where the loop body does
    // not run.
    const SerializationCommand* first = context.cursor->next;
    const SerializationCommand* end = first + command.subCommandCount;
    context.cursor->next = end;
    const Nakri::ClassInfo* element = command.valueClass;
    // Fixed-size stored elements are found by position, not by name.
    const bool fixed = count != 0 && slot.array != nullptr &&
                       reader.BeginFixedSizeElements(element->GetName(), TypeTreeConvertingReader::kAcceptAnyType);
    int32_t index = 0;
    // A null array is walked with a count of 0, so the loop ends at once.
    ScriptingClassArrayIterator elements(slot.array, element, slot.array != nullptr ? count : 0);
    while (elements.Next())
    {
        CommandExecutionContext target;
        target.transfer = context.transfer;
        target.targetClass = element;
        // Elements of a value type lie inside the array, so the target is the array object plus
        // the element's offset, and isReference must be false for InvokeCallback to form the right
        // address.
        if (element->IsValueType())
        {
            target.isReference = false;
            target.targetObject = slot.array;
            target.valueOffset = elements.GetValueOffset();
        }
        else
            target.targetObject = elements.GetObject();
        if (fixed)
        {
            // The reader is moved by position, counting along with the iterator: the third element
            // reads position 2. No field is opened per element on this path, hence the continue
            // before the EndField below.
            reader.MoveToFixedSizeElement(index++);
            RunSerializationCommands(first, end, target);
            continue;
        }
        // An element the stored data lacks keeps what its instance holds.
        if (reader.BeginField(CommonString("data"), element->GetName(), nullptr,
                              TypeTreeConvertingReader::kAcceptAnyType) == 0)
            continue;
        RunSerializationCommands(first, end, target);
        reader.EndField();
    }
    // One EndField closes what BeginFixedSizeElements opened for all elements. It has to come
    // before the array itself is ended.
    if (fixed)
        reader.EndField();
    EndStoredScriptArray(reader);
}

void RemapperArrayOfClasses(const SerializationCommand& command, CommandExecutionContext& context)
{
    ScriptArraySlot& slot = *context.arraySlot;
    // Pushed once around the whole loop, so the references in every element are remapped under
    // this field's flags.
    ScopedRemapperMetaFlags flags(TransferOf<PPtrRemapper>(context), command.metaFlags);
    // A negative length, the mark of a null array, counts as no elements.
    RunArrayElementCommands(command, context, slot.array, slot.length < 0 ? 0 : slot.length);
}

// Fills the three executors of one scalar row for C++ type T.
template <class T> void SetScalarRow(TransferCommandTableEntry& entry, int32_t kind)
{
    switch (kind)
    {
    case kCommandKeyTypeTreeBuilder:
        entry.fieldExecutor = &BuilderScalarField<T>;
        entry.arrayExecutor = &BuilderScalarArray<T>;
        // A fixed buffer is declared as an array: its capacity is not part of it.
        entry.fixedBufferExecutor = &BuilderScalarArray<T>;
        break;
    case kCommandKeyConvertingReader:
        entry.fieldExecutor = &ConvertingScalarField<T>;
        entry.arrayExecutor = &ConvertingScalarArray<T>;
        entry.fixedBufferExecutor = &ConvertingScalarFixedBuffer<T>;
        break;
    // Stands for the remapper: FillTypeTreeTransferCommandTable has turned away other kinds before
    // calling. Scalars hold no references, so there is nothing to remap.
    default:
        entry.fieldExecutor = &RemapperNothing;
        entry.arrayExecutor = &RemapperNothing;
        entry.fixedBufferExecutor = &RemapperNothing;
        break;
    }
}
} // namespace

// Enters a stored array field and gives its element count. On true the field and the array inside
// it are both open, and the caller must call EndStoredScriptArray; on false nothing is left open
// and the caller should keep its present array.
bool BeginStoredScriptArray(TypeTreeConvertingReader& reader, const char* name, const char* typeName, int32_t& count)
{
    count = 0;
    if (reader.BeginField(name, typeName, nullptr, TypeTreeConvertingReader::kAcceptAnyType) == 0)
        return false;
    // A stored node that only claims to be an array is taken as absent.
    const TypeTreeCursor stored = reader.GetCurrentStoredNode();
    // The expected shape is the field, then a first child named "Array" and marked as an array,
    // then its first child, a 4-byte "int" for the size. Each step tests the one before, so a node
    // without children yields an invalid cursor and is not dereferenced.
    const TypeTreeCursor array = stored.IsValid() ? stored.FirstChild() : TypeTreeCursor();
    const TypeTreeCursor size = array.IsValid() ? array.FirstChild() : TypeTreeCursor();
    if (!array.IsValid() || array.Node().m_IsArray == 0 || std::strcmp(array.Name(), "Array") != 0 || !size.IsValid() ||
        std::strcmp(size.Type(), "int") != 0 || size.Node().m_ByteSize != 4)
    {
        // The field was entered above, so it is closed before reporting it as absent.
        reader.EndField();
        return false;
    }
    if (reader.BeginArray(CommonString("Array"), CommonString("Array"), count) == 0)
    {
        reader.EndField();
        return false;
    }
    // Callers size their buffers from this count, so one the reader rejects is cut to 0 first. The
    // result is still true: such an array is read as empty, not as absent.
    if (!reader.StoredCountFits(count))
        count = 0;
    return true;
}

void EndStoredScriptArray(TypeTreeConvertingReader& reader)
{
    // Ends in the reverse order of BeginStoredScriptArray, the inner array first.
    reader.EndArray();
    reader.EndField();
}

// Pushes the flags for the lifetime of the object. Zero flags push nothing, and m_Pushed records
// that so the destructor's pop matches.
ScopedRemapperMetaFlags::ScopedRemapperMetaFlags(PPtrRemapper& remapper, uint32_t metaFlags)
    : m_Remapper(remapper), m_Pushed(metaFlags != 0)
{
    if (m_Pushed)
        m_Remapper.PushMetaFlag(metaFlags);
}

ScopedRemapperMetaFlags::~ScopedRemapperMetaFlags()
{
    if (m_Pushed)
        m_Remapper.PopMetaFlag();
}

// Sets the executors for one transfer kind. Another kind returns before anything is written, so
// the table keeps what it held.
void FillTypeTreeTransferCommandTable(TransferCommandTable& table, int32_t kind)
{
    if (kind != kCommandKeyTypeTreeBuilder && kind != kCommandKeyConvertingReader && kind != kCommandKeyRemapper)
        return;
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    // Refreshed before the rows are set. Without the common classes it becomes null, and bool
    // values are then read like plain bytes.
    s_BooleanClass = common != nullptr ? common->boolean : nullptr;
    // Rows by position: int, bool, float, string, ... (see the table layout).
    for (size_t row = 0; row < table.rows.size(); ++row)
    {
        TransferCommandTableEntry& entry = table.rows[row];
        switch (row)
        {
        case 0:
            SetScalarRow<int32_t>(entry, kind);
            break;
        // Both rows use the same byte executors. Whether values are forced to 0 or 1 depends on
        // the command's value class at run time, not on the row.
        case 1:
        case 9:
            SetScalarRow<uint8_t>(entry, kind);
            break;
        case 2:
            SetScalarRow<float>(entry, kind);
            break;
        case 10:
            SetScalarRow<int16_t>(entry, kind);
            break;
        case 11:
            SetScalarRow<int64_t>(entry, kind);
            break;
        case 12:
        case 23:
            SetScalarRow<uint16_t>(entry, kind);
            break;
        case 22:
            SetScalarRow<int8_t>(entry, kind);
            break;
        case 24:
            SetScalarRow<uint32_t>(entry, kind);
            break;
        case 25:
            SetScalarRow<uint64_t>(entry, kind);
            break;
        case 26:
            SetScalarRow<double>(entry, kind);
            break;
        // Strings get field and array executors but no fixed-buffer one, so that entry is left as
        // it was.
        case 3:
            if (kind == kCommandKeyTypeTreeBuilder)
            {
                entry.fieldExecutor = &BuilderStringField;
                entry.arrayExecutor = &BuilderStringArray;
            }
            else if (kind == kCommandKeyConvertingReader)
            {
                entry.fieldExecutor = &ConvertingStringField;
                entry.arrayExecutor = &ConvertingStringArray;
            }
            else
            {
                entry.fieldExecutor = &RemapperNothing;
                entry.arrayExecutor = &RemapperNothing;
            }
            break;
        // Rows not listed here are left as they were.
        default:
            break;
        }
    }
    // Besides the rows, the table has one executor each for callbacks, array fields, nested
    // classes and arrays of classes, plus an entry for references. They must come from the same
    // kind as the rows, since they all share one context.transfer.
    switch (kind)
    {
    case kCommandKeyTypeTreeBuilder:
        table.callbackExecutor = &BuilderCallback;
        table.arrayFieldExecutor = &BuilderArrayField;
        table.nestedClassExecutor = &BuilderNestedClass;
        table.arrayOfClassesExecutor = &BuilderArrayOfClasses;
        table.referenceEntry.fieldExecutor = &BuilderReferenceField;
        table.referenceEntry.arrayExecutor = &BuilderReferenceArray;
        break;
    case kCommandKeyConvertingReader:
        table.callbackExecutor = &ConvertingCallback;
        table.arrayFieldExecutor = &ConvertingArrayField;
        table.nestedClassExecutor = &ConvertingNestedClass;
        table.arrayOfClassesExecutor = &ConvertingArrayOfClasses;
        table.referenceEntry.fieldExecutor = &ConvertingReferenceField;
        table.referenceEntry.arrayExecutor = &ConvertingReferenceArray;
        break;
    default:
        table.callbackExecutor = &RemapperCallback;
        table.arrayFieldExecutor = &RemapperArrayField;
        table.nestedClassExecutor = &RemapperNestedClass;
        table.arrayOfClassesExecutor = &RemapperArrayOfClasses;
        table.referenceEntry.fieldExecutor = &RemapperReferenceField;
        table.referenceEntry.arrayExecutor = &RemapperReferenceArray;
        break;
    }
}

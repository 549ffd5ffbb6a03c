/*
 * Turns the fields of a script class into a flat list of commands and runs the list against an
 * instance. BuildTransferCommandTables has to come first, since a list is built from the table of
 * its kind. BuildSerializationCommandList walks base classes and fields, and
 * FindTransferCommandTableEntry picks the executor for a type. TransferScriptFields takes the list
 * from the class's cache, filling the cache on first use, and runs it through a cursor that lets
 * nested commands be skipped or repeated. References are resolved from instance IDs; those to
 * script components not yet read wait in a shared queue.
 */
#include "Runtime/Mono/SerializationCommands.h"

#include "Runtime/Mono/ScriptArrayMarshalling.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Serialization/PersistentManagerInterface.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Services/Threads/Thread.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/SerializationAttributes.h"
#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/Image.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// What field analysis compares classes with, taken when the tables are built.
struct AnalysisClasses
{
    const Nakri::ClassInfo* engineObject = nullptr;
    const Nakri::ClassInfo* monoBehaviour = nullptr;
    const Nakri::ClassInfo* scriptableObject = nullptr;
    const Nakri::ClassInfo* callbackReceiver = nullptr;
    const Nakri::ClassInfo* serializeField = nullptr;
    const Nakri::ClassInfo* serializePrivateVariables = nullptr;
    const Nakri::ClassInfo* fixedBufferAttribute = nullptr;
    const Nakri::ClassInfo* formerlySerializedAs = nullptr;
    const Nakri::ClassInfo* multicastDelegate = nullptr;
    const Nakri::ClassInfo* exposedReference = nullptr;
    const Nakri::MethodInfo* onBeforeSerialize = nullptr;
    const Nakri::MethodInfo* onAfterDeserialize = nullptr;
};
// Filled by BuildTransferCommandTables. Until then all members are null, and the tests that use
// them treat null as no match.
AnalysisClasses s_Classes;

// Slot i is the table of kind i.
dynamic_array<TransferCommandTable*>* s_Registry = nullptr;

// A converting-reader command for a field without renames points at this empty set instead of
// null, so that RunCommands still sets the reader's names before the field and clears them after
// it.
constexpr FormerFieldNames kNoFormerNames{};

// Fields of the script class itself have depth 0 and each nested class adds one. Depths 0 to 7 are
// followed; at depth 8 a class, array or list field is refused.
constexpr int32_t kDepthLimit = 7;
constexpr uint32_t kFixedBufferMetaFlag = 0x8000000;
// Any one of these bits excludes a field, whatever its access or attributes.
constexpr uint32_t kNotSerializedFieldBits = Nakri::kFieldStatic | Nakri::kFieldInitOnly | Nakri::kFieldNotSerialized;
// The order is part of the contract: the cache fills its slots in this order, and CachedKeySlot
// returns positions in it.
constexpr SerializationCommandKey kCachedKeys[] = {kCommandKeyStreamReader, kCommandKeyStreamWriter,
                                                   kCommandKeyTypeTreeBuilder, kCommandKeyRemapperReferences,
                                                   kCommandKeyConvertingReader};

// The key's place in kCachedKeys; past its end for an uncached key.
constexpr uint8_t kNoSlot = 0xff;
// Indexed by the key: key 1 is in slot 0, key 3 in slot 1, key 5 in slot 4 and key 6 in slot 2.
// Slot 3 belongs to the references key, which lies outside this table.
constexpr uint8_t kSlotOfPlainKey[8] = {kNoSlot, 0, kNoSlot, 1, kNoSlot, 4, 2, kNoSlot};
constexpr uint32_t CachedKeySlot(SerializationCommandKey key)
{
    // The range test has to come before the table access, since larger keys carry a variant and
    // would read past its eight entries.
    if (key < 8)
        return kSlotOfPlainKey[key] != kNoSlot ? kSlotOfPlainKey[key] : UINT32_MAX;
    return key == kCommandKeyRemapperReferences ? 3 : UINT32_MAX;
}
// Ties the hand-written table to kCachedKeys: reordering one without the other stops the build
// instead of handing out the wrong list.
static_assert(CachedKeySlot(kCachedKeys[0]) == 0 && CachedKeySlot(kCachedKeys[1]) == 1 &&
              CachedKeySlot(kCachedKeys[2]) == 2 && CachedKeySlot(kCachedKeys[3]) == 3 &&
              CachedKeySlot(kCachedKeys[4]) == 4);

void RegisterTransferCommandTable(int32_t kind, TransferCommandTable* table)
{
    if (s_Registry == nullptr)
        s_Registry = CORVA_NEW(dynamic_array<TransferCommandTable*>, kMemScriptManager)(kMemScriptManager);
    // Grows just far enough to hold this kind and fills the gap with null: registering kind 3 in
    // an empty registry gives four slots, of which 0 to 2 are null. Readers therefore have to
    // expect null entries.
    if (s_Registry->size() <= size_t(kind))
        s_Registry->resize(size_t(kind) + 1, static_cast<TransferCommandTable*>(nullptr));
    (*s_Registry)[size_t(kind)] = table;
}

bool FromCorlib(const Nakri::ClassInfo* klass)
{
    if (klass == nullptr)
        return false;
    const Nakri::Image* corlib = GetCorlibImage();
    if (klass->GetImage() == corlib)
        return true;
    // Instances of corlib's generic definitions made in other images.
    const Nakri::ClassInfo* definition = klass->GetGenericDefinition();
    return definition != nullptr && definition->GetImage() == corlib;
}

bool IsCorlibGeneric(const Nakri::ClassInfo* klass, const char* name)
{
    // The name alone is not enough, because a script may declare its own List`1 even in the same
    // namespace; the image decides.
    return klass != nullptr && std::strcmp(klass->GetName(), name) == 0 &&
           std::strcmp(klass->GetNamespace(), "System.Collections.Generic") == 0 && FromCorlib(klass);
}

bool IsCorlibList(const Nakri::ClassInfo* klass)
{
    return IsCorlibGeneric(klass, "List`1");
}

// The list's backing array: its first instance field of array type.
const Nakri::FieldInfo* ListBackingArrayField(const Nakri::ClassInfo* listClass)
{
    // Found by its type rather than by a private name. GetArraySlot and StoreArraySlot also expect
    // the element count directly after this field.
    for (const Nakri::FieldInfo* field : listClass->GetFields())
        if (!field->IsStatic() && field->GetType() != nullptr && field->GetType()->IsArray())
            return field;
    return nullptr;
}

bool DerivesFrom(const Nakri::ClassInfo* klass, const Nakri::ClassInfo* base)
{
    return klass != nullptr && base != nullptr && klass->IsSubclassOf(base, false);
}

// Where the walk up the parents stops.
bool EndsBaseClassWalk(const Nakri::ClassInfo* parent)
{
    // The engine's own base classes end the walk, so that their fields do not enter a script's
    // list; a class derived from Dictionary likewise contributes nothing from the dictionary.
    return parent == s_Classes.monoBehaviour || parent == s_Classes.scriptableObject ||
           parent == s_Classes.engineObject || IsCorlibGeneric(parent, "Dictionary`2");
}

std::string QualifiedFieldName(const Nakri::FieldInfo* field)
{
    const Nakri::ClassInfo* declaring = field->GetParent();
    std::string name;
    if (declaring != nullptr && declaring->GetNamespace()[0] != '\0')
        name = std::string(declaring->GetNamespace()) + "::";
    name += declaring != nullptr ? declaring->GetName() : "";
    name += ".";
    name += field->GetName();
    return name;
}
} // namespace

// What is known about one field while a list is being built. It lives on the stack of
// BuildSerializationCommandList, and nested walks point back to it through parent, so neither a
// command nor a list may keep its address.
struct ScriptFieldInfo
{
    const Nakri::FieldInfo* field = nullptr;
    const Nakri::ClassInfo* fieldClass = nullptr;
    uint32_t typeCode = 0;
    uint32_t attributes = 0;
    const char* name = "";
    SerializationCommandKey key = 0;
    uint32_t extraMetaFlags = 0;
    int32_t depth = 0;
    // The field whose class or element type is being walked; null for fields of the script class
    // itself and for inherited fields.
    const ScriptFieldInfo* parent = nullptr;
};

// All cached lists of one script class, built together and not changed after they are installed,
// which is why running transfers read them without a lock.
struct ScriptClassCommandCache
{
    struct Slot
    {
        SerializationCommandKey key = 0;
        SerializationCommandList list;
    };
    // Number of slots in use. CachedList compares against it, which also rejects the UINT32_MAX
    // that stands for an uncached key.
    uint32_t count = 0;
    Slot slots[9];
};

namespace
{
// The slots are in the order of kCachedKeys.
inline const SerializationCommandList* CachedList(const ScriptClassCommandCache& commands, SerializationCommandKey key)
{
    const uint32_t index = CachedKeySlot(key);
    // The key is compared as well as the index, so a slot that holds another key's list gives null
    // rather than the wrong commands.
    return index < commands.count && commands.slots[index].key == key ? &commands.slots[index].list : nullptr;
}

void ReportDepthLimit(SerializationCommandList& list, const ScriptFieldInfo& info)
{
    if (list.depthLimitReported)
        return;
    list.depthLimitReported = true;
    // Numbered from the refused field down, not by depth: inline structs
    // below the limit take the walk deeper than 8.
    std::string hierarchy;
    // The refused field gets number 8 and each enclosing field one less. A field refused at depth
    // 10, reached through inline structs, has eleven lines and ends at -2.
    int32_t number = kDepthLimit + 1;
    for (const ScriptFieldInfo* at = &info; at != nullptr; at = at->parent)
        hierarchy += std::to_string(number--) + ": " + QualifiedFieldName(at->field) + "\n";
    int32_t context = 0;
    // The script is looked up on the main thread alone; elsewhere the warning is logged with
    // context 0 and so names no asset.
    if (CurrentThreadIsMainThread())
        if (ScriptingManager* manager = GetScriptingManager())
            if (MonoScript* script = manager->FindMonoScriptByClass(info.field->GetParent()))
                context = script->GetInstanceID();
    LogReportFormat(kLogModeWarning, context,
                    "Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one "
                    "or more of your serialized classes.\n\nSerialization hierarchy:\n%s",
                    kDepthLimit, QualifiedFieldName(info.field).c_str(), hierarchy.c_str());
}

// Decides whether a field takes part at all. The exclusions come first and the access rules last,
// so being public or marked does not bring back a field that an exclusion has dropped.
bool ShouldSerializeField(SerializationCommandList& list, const Nakri::ClassInfo* klass, const ScriptFieldInfo& info)
{
    if ((info.attributes & kNotSerializedFieldBits) != 0 || IsCorlibGeneric(info.fieldClass, "Dictionary`2"))
        return false;
    if (info.typeCode == Nakri::kTypeCodeClass)
    {
        // A delegate refers to code and live objects, for which a serialized form does not exist
        // here.
        if (DerivesFrom(info.fieldClass, s_Classes.multicastDelegate))
            return false;
        // A direct self-reference would recurse for ever; an engine object is only an identifier.
        if (info.fieldClass == info.field->GetParent() && !DerivesFrom(info.fieldClass, s_Classes.engineObject))
            return false;
    }
    // Structs are let through at any depth: a struct cannot contain itself inline, so endless
    // nesting has to pass through a class, an array or a list, and those are stopped here.
    if (info.depth > kDepthLimit && (info.typeCode == Nakri::kTypeCodeClass ||
                                     info.typeCode == Nakri::kTypeCodeSZArray || IsCorlibList(info.fieldClass)))
    {
        ReportDepthLimit(list, info);
        return false;
    }
    if (std::strchr(info.name, '.') != nullptr)
        return false;
    if ((info.attributes & Nakri::kFieldAccessMask) == Nakri::kFieldPublic)
        return true;
    // Asked of the class whose fields are being walked, so the attribute on a derived class does
    // not open up the private fields of its base.
    if (ScriptingClassHasAttribute(klass, s_Classes.serializePrivateVariables))
        return true;
    return ScriptingFieldHasAttribute(info.field, s_Classes.serializeField);
}

// Fills in what all field commands share. The executor is left for the caller to set, and the
// value class starts as the field's own class until the array and fixed-buffer cases replace it
// with the element's.
SerializationCommand CommandForField(const ScriptFieldInfo& info)
{
    SerializationCommand command;
    command.fieldHandle = info.field;
    command.fieldName = info.name;
    command.typeName = info.fieldClass->GetName();
    command.fieldClass = info.fieldClass;
    command.typeCode = info.typeCode;
    command.fieldOffset = info.field->GetOffset();
    command.metaFlags = info.extraMetaFlags;
    command.valueClass = info.fieldClass;
    command.valueTypeCode = info.typeCode;
    command.isValueType = info.fieldClass->IsValueType();
    return command;
}

// Appends the command and, after it, the element or nested class's commands.
void AppendWithSubCommands(SerializationCommandList& list, SerializationCommand command, SerializationCommandList& sub)
{
    // The nested list is already flat, so the count covers all levels. A struct with two ints and
    // an inner struct of two ints gives 2 + 1 + 2 = 5, and skipping five commands lands on the
    // next field.
    command.subCommandCount = int32_t(sub.commands.size());
    list.commands.push_back(command);
    for (const SerializationCommand& each : sub.commands)
        list.commands.push_back(each);
    // The copied commands still point at names owned by the nested list's store; without this
    // transfer they would dangle once that list is destroyed.
    list.formerNames.TakeOver(sub.formerNames);
}

// The names of the field's FormerlySerializedAs attributes, in their order;
// for a class of the engine assembly also the renames the engine registered
// under the class's name at start-up.
void GatherFormerNames(const Nakri::ClassInfo* klass, const Nakri::FieldInfo* field, dynamic_array<core::string>& names)
{
    const Nakri::Image* image = klass->GetImage();
    // Registered renames are added before those from attributes, and they are found by class name
    // without the namespace.
    if (image != nullptr && image->GetName() == kCorvaEngineImageName)
        if (const RenamedFieldRegistry* registry = GetRenamedFieldRegistry())
            registry->CopyNames(klass->GetName(), field->GetName(), names);
    if (s_Classes.formerlySerializedAs == nullptr)
        return;
    // Attributes are matched by derivation, so a subclass of the attribute counts too, and a field
    // may carry several of them.
    for (const Nakri::AttributeInfo& attribute : field->GetAttributes())
    {
        if (attribute.attributeClass == nullptr ||
            !attribute.attributeClass->IsSubclassOf(s_Classes.formerlySerializedAs, false))
            continue;
        // The attribute object lives on the stack while it is read.
        const auto* former = static_cast<const CorvaEngine::Serialization::FormerlySerializedAsAttribute*>(
            static_cast<System::Object*>(Nakri::NewAttributeObject(attribute)));
        if (former != nullptr && former->get_oldName() != nullptr)
        {
            core::string name = ScriptingStringToCoreString(former->get_oldName());
            if (!name.empty())
                names.push_back(name);
        }
    }
}

// The element or nested class's commands at depth + 1, this field as their parent.
void BuildSubList(const Nakri::ClassInfo* klass, const ScriptFieldInfo& info, SerializationCommandList& list,
                  SerializationCommandList& sub)
{
    // Handed down so that a nested walk stays silent when the warning was already given.
    sub.depthLimitReported = list.depthLimitReported;
    BuildSerializationCommandList(klass, info.depth + 1, info.key, sub, false, &info);
    // Also when the sub-list is dropped (references only, empty): one warning per list.
    list.depthLimitReported = list.depthLimitReported || sub.depthLimitReported;
}

void AddFieldCommands(const TransferCommandTable& table, const ScriptFieldInfo& info, SerializationCommandList& list)
{
    // With this variant the list keeps just what can lead to an object reference; plain values are
    // left out and nested classes are kept only when something remains inside them.
    const bool referencesOnly = CommandKeyVariant(info.key) == 1;
    const bool isList = IsCorlibList(info.fieldClass);
    if (info.typeCode == Nakri::kTypeCodeSZArray || isList)
    {
        const Nakri::FieldInfo* backing = isList ? ListBackingArrayField(info.fieldClass) : nullptr;
        if (isList && backing == nullptr)
            return;
        // Arrays and lists are reduced to one element class here, and from this point on they
        // differ in the stored backing offset alone.
        const Nakri::ClassInfo* element =
            isList ? backing->GetType()->GetElementClass() : info.fieldClass->GetElementClass();
        if (element == nullptr || table.arrayFieldExecutor == nullptr)
            return;
        SerializationCommand command = CommandForField(info);
        command.executor = table.arrayFieldExecutor;
        command.valueClass = element;
        command.valueTypeCode = element->GetTypeCode();
        // Zero or more means a list and is the offset of its backing array within the list object;
        // -1 marks a plain array.
        command.listArrayOffset = isList ? backing->GetOffset() : -1;
        bool refused = false;
        // The refusal flag separates an element type that must not be serialized from one that
        // merely has no row and may still be walked as a nested class.
        const TransferCommandTableEntry* entry = FindTransferCommandTableEntry(table, element, info.field, &refused);
        if (refused)
            return;
        if (entry != nullptr && entry->arrayExecutor != nullptr)
        {
            // The field's executor handles the array as a whole, and this one is chosen by the
            // element's row.
            command.elementExecutor = entry->arrayExecutor;
            command.metaFlags += entry->extraMetaFlags;
            if (!referencesOnly || entry->referencesMark)
                list.commands.push_back(command);
            return;
        }
        const uint32_t code = element->GetTypeCode();
        // Elements that have no row and are neither classes nor structs, for instance those that
        // are arrays themselves, produce no command.
        if ((code == Nakri::kTypeCodeClass || code == Nakri::kTypeCodeValueType) &&
            IsSerializableScriptClass(element) && table.arrayOfClassesExecutor != nullptr)
        {
            SerializationCommandList sub;
            BuildSubList(element, info, list, sub);
            // In a references-only list an array whose elements hold no references would cost time
            // for nothing. In other lists an empty element class still gets its command, since the
            // array's length is data as well.
            if (referencesOnly && sub.commands.empty())
                return;
            command.elementExecutor = table.arrayOfClassesExecutor;
            command.elementTypeName = element->GetName();
            AppendWithSubCommands(list, command, sub);
        }
        return;
    }

    // C# allows fixed-size buffers in structs only, so such a field has an enclosing field. The
    // compiler gives the buffer a struct type whose single field FixedElementField shows the
    // element type.
    if (info.typeCode == Nakri::kTypeCodeValueType && info.parent != nullptr &&
        ScriptingFieldHasAttribute(info.field, s_Classes.fixedBufferAttribute))
    {
        const Nakri::FieldInfo* elementField = info.fieldClass->FindField("FixedElementField");
        const Nakri::ClassInfo* element = elementField != nullptr ? elementField->GetType() : nullptr;
        // The element is compared with the rows directly, so a buffer whose element has no row
        // with a fixed-buffer executor yields no command and is not treated as an ordinary struct
        // either.
        for (const TransferCommandTableEntry& entry : table.rows)
            if (element != nullptr && entry.klass == element && entry.fixedBufferExecutor != nullptr)
            {
                SerializationCommand command = CommandForField(info);
                command.executor = entry.fixedBufferExecutor;
                command.valueClass = element;
                command.valueTypeCode = element->GetTypeCode();
                command.metaFlags += entry.extraMetaFlags + kFixedBufferMetaFlag;
                list.commands.push_back(command);
                break;
            }
        return;
    }

    bool refused = false;
    if (const TransferCommandTableEntry* entry =
            FindTransferCommandTableEntry(table, info.fieldClass, info.field, &refused))
    {
        // A row without an executor gives no command.
        if (entry->fieldExecutor != nullptr && (!referencesOnly || entry->referencesMark))
        {
            SerializationCommand command = CommandForField(info);
            command.executor = entry->fieldExecutor;
            command.metaFlags += entry->extraMetaFlags;
            list.commands.push_back(command);
        }
        // A row settles the matter even when it gave no command: the type must not fall through
        // and be walked as a nested class.
        return;
    }
    if (refused)
        return;

    // Each instance of a generic type is a class of its own, so comparing pointers with the stored
    // class would fail; the name is compared instead. Other generic instances are not followed as
    // nested classes.
    const bool exposedReference = info.typeCode == Nakri::kTypeCodeGenericInstance &&
                                  s_Classes.exposedReference != nullptr &&
                                  std::strcmp(info.fieldClass->GetName(), s_Classes.exposedReference->GetName()) == 0;
    if ((info.typeCode == Nakri::kTypeCodeValueType || info.typeCode == Nakri::kTypeCodeClass || exposedReference) &&
        IsSerializableScriptClass(info.fieldClass) && table.nestedClassExecutor != nullptr)
    {
        SerializationCommandList sub;
        BuildSubList(info.fieldClass, info, list, sub);
        if (referencesOnly && sub.commands.empty())
            return;
        SerializationCommand command = CommandForField(info);
        command.executor = table.nestedClassExecutor;
        AppendWithSubCommands(list, command, sub);
    }
}

// The class's implementation of the interface method, looked up on an
// instance made without its constructor.
const Nakri::MethodInfo* FindCallbackMethod(const Nakri::ClassInfo* klass, const Nakri::MethodInfo* interfaceMethod)
{
    if (interfaceMethod == nullptr)
        return nullptr;
    // The lookup needs an object that carries the class, so a value type is boxed for it. No
    // constructor runs, so script code is not executed just to analyse a class.
    System::Object* probe = klass->IsValueType() ? BoxScriptingValue(klass, nullptr) : NewScriptingObject(klass);
    if (probe == nullptr)
        return nullptr;
    const Nakri::MethodInfo* method = GetScriptingVirtualMethod(probe, interfaceMethod);
    // Getting the interface method itself back means that the class has no implementation to call.
    return method != interfaceMethod ? method : nullptr;
}

// Adds a command that calls the script's own callback instead of moving a field. It is marked as
// the before or the after call, and its place in the list sets when it comes: ahead of all fields
// or behind them.
void AppendCallbackCommand(const TransferCommandTable& table, const Nakri::ClassInfo* klass,
                           SerializationCommandList& list, bool before)
{
    if (table.callbackExecutor == nullptr)
        return;
    const Nakri::MethodInfo* method =
        FindCallbackMethod(klass, before ? s_Classes.onBeforeSerialize : s_Classes.onAfterDeserialize);
    if (method == nullptr)
        return;
    SerializationCommand command;
    command.executor = table.callbackExecutor;
    command.typeName = klass->GetName();
    command.fieldClass = klass;
    command.valueClass = klass;
    command.isValueType = klass->IsValueType();
    command.callbackMethod = method;
    command.beforeSerialize = before;
    command.afterDeserialize = !before;
    list.commands.push_back(command);
}
} // namespace

// Maps a type to the row that transfers it: enums by their underlying type, then an exact match,
// then the common row for engine objects. Null without a refusal leaves the caller free to try the
// type as a nested class.
const TransferCommandTableEntry* FindTransferCommandTableEntry(const TransferCommandTable& table,
                                                               const Nakri::ClassInfo* klass,
                                                               const Nakri::FieldInfo* field, bool* refused)
{
    if (refused != nullptr)
        *refused = false;
    if (klass == nullptr)
        return nullptr;
    if (klass->IsEnum())
    {
        // An enum over byte is stored like a byte and uses that row. Underlying types with the
        // codes I8 and U8 are refused with an error that names the field and its class.
        const Nakri::ClassInfo* underlying = klass->GetEnumUnderlyingClass();
        const uint32_t code = GetScriptingTypeEnum(underlying);
        if (code == Nakri::kTypeCodeI8 || code == Nakri::kTypeCodeU8)
        {
            LogReportFormat(kLogModeError, 0, "Unsupported enum type '%s' used for field '%s' in class '%s'",
                            GetScriptingTypeName(underlying).c_str(), GetScriptingFieldName(field),
                            GetScriptingClassName(GetScriptingFieldParent(field)));
            if (refused != nullptr)
                *refused = true;
            return nullptr;
        }
        klass = underlying;
    }
    for (const TransferCommandTableEntry& entry : table.rows)
        if (entry.klass == klass)
            return &entry;
    // Reached after the rows, so a class with a row of its own keeps it. Classes derived from the
    // engine object share one entry, because what is stored is an identifier and not their
    // contents.
    if (klass->GetTypeCode() == Nakri::kTypeCodeClass && DerivesFrom(klass, s_Classes.engineObject))
        return &table.referenceEntry;
    return nullptr;
}

bool IsSerializableScriptClass(const Nakri::ClassInfo* klass)
{
    // An instance has to be creatable and its class marked serializable. Types from corlib are
    // left out even when marked; those that are supported get there through rows or the list case.
    if (klass == nullptr || (klass->GetTypeAttributes() & Nakri::kTypeSerializable) == 0 || klass->IsAbstract() ||
        klass->IsInterface() || klass->IsGenericDefinition() || FromCorlib(klass))
        return false;
    const MonoManager* manager = GetMonoManagerPtr();
    // The class must also come from an assembly that the manager knows; without a manager nothing
    // qualifies.
    return manager != nullptr && manager->GetAssemblyIndex(klass->GetImage()) >= 0;
}

// Appends the commands for one class: the before callback, the base classes from the top down, the
// class's own fields, then the after callback. Base classes recurse at the same depth, while
// nested classes come back through BuildSubList one level deeper.
void BuildSerializationCommandList(const Nakri::ClassInfo* klass, int32_t depth, SerializationCommandKey key,
                                   SerializationCommandList& list, bool baseClassStep, const ScriptFieldInfo* parent)
{
    const TransferCommandTable* table = GetTransferCommandTable(key);
    if (table == nullptr || klass == nullptr)
        return;
    const bool receiver =
        s_Classes.callbackReceiver != nullptr && klass->IsSubclassOf(s_Classes.callbackReceiver, true);
    // Suppressed while walking a base class: the lookup on the most derived class already finds
    // the right method, and each further level would call it again.
    if (!baseClassStep && receiver)
        AppendCallbackCommand(*table, klass, list, true);
    const Nakri::ClassInfo* base = klass->GetParent();
    if (base != nullptr && !EndsBaseClassWalk(base))
        BuildSerializationCommandList(base, depth, key, list, true, nullptr);
    for (const Nakri::FieldInfo* field : klass->GetFields())
    {
        ScriptFieldInfo info;
        info.field = field;
        info.fieldClass = field->GetType();
        if (info.fieldClass == nullptr)
            continue;
        info.typeCode = info.fieldClass->GetTypeCode();
        info.attributes = field->GetFlags();
        info.name = field->GetName();
        info.key = key;
        info.depth = depth;
        info.parent = parent;
        if (!ShouldSerializeField(list, klass, info))
            continue;
        // An index rather than a pointer, because appending commands may move the array. A field
        // can add many commands, and its own is the first of them.
        const size_t first = list.commands.size();
        AddFieldCommands(*table, info, list);
        // Kept with this class's command for the field, so that a former name
        // never applies to another class's field of the same name; a field
        // without any is looked up under its own name alone.
        if (CommandKeyKind(key) == kCommandKeyConvertingReader && list.commands.size() > first)
        {
            dynamic_array<core::string> names(kMemTempAlloc);
            GatherFormerNames(klass, field, names);
            // The commands store pointers while the list's store owns the names, so both have to
            // live and move together.
            list.commands[first].formerNames = names.empty() ? &kNoFormerNames : list.formerNames.Add(names);
        }
    }
    if (!baseClassStep && receiver)
        AppendCallbackCommand(*table, klass, list, false);
}

// ---------------------------------------------------------------------------
// Tables

void BuildTransferCommandTables(const CommonScriptingClasses& common)
{
    // Classes are collected before any table is built, since field analysis reads them from
    // s_Classes.
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    s_Classes.engineObject = core.Class(kCoreObject);
    s_Classes.monoBehaviour = core.Class(kCoreMonoBehaviour);
    s_Classes.scriptableObject = core.Class(kCoreScriptableObject);
    s_Classes.callbackReceiver = core.Class(kCoreISerializationCallbackReceiver);
    s_Classes.serializeField = core.Class(kCoreSerializeField);
    s_Classes.serializePrivateVariables = core.Class(kCoreSerializePrivateVariables);
    s_Classes.exposedReference = core.Class(kCoreExposedReference);
    s_Classes.formerlySerializedAs = core.Class(kCoreFormerlySerializedAsAttribute);
    s_Classes.onBeforeSerialize = core.Method(kCoreSerializationCallbackOnBeforeSerialize);
    s_Classes.onAfterDeserialize = core.Method(kCoreSerializationCallbackOnAfterDeserialize);
    s_Classes.fixedBufferAttribute = common.fixedBufferAttribute;
    s_Classes.multicastDelegate = common.multicastDelegate;

    for (int32_t kind : {1, 2, 3, 6, 7, 5})
    {
        // A table that is already registered is filled again in place, so pointers to it stay
        // valid when the tables are built a second time.
        TransferCommandTable* table =
            s_Registry != nullptr && s_Registry->size() > size_t(kind) ? (*s_Registry)[size_t(kind)] : nullptr;
        if (table == nullptr)
            table = CORVA_NEW(TransferCommandTable, kMemScriptManager)();
        BuildTransferCommandTable(*table, kind);
        RegisterTransferCommandTable(kind, table);
    }
    // Gives other code an entry point that takes a plain integer key; the conversion to the key
    // type happens here.
    SetScriptFieldTransferFunction(
        [](int32_t key, void* transfer, System::Object* instance, const Nakri::ClassInfo* klass, MonoScriptCache* cache)
        { TransferScriptFields(SerializationCommandKey(key), transfer, instance, klass, cache); });
}

// Looks up by kind and ignores the variant, so a plain key and its references-only variant share
// one table.
const TransferCommandTable* GetTransferCommandTable(SerializationCommandKey key)
{
    const size_t kind = size_t(CommandKeyKind(key));
    return s_Registry != nullptr && kind < s_Registry->size() ? (*s_Registry)[kind] : nullptr;
}

void CleanupTransferCommandTables()
{
    // The entry point is removed before the tables, so that no new transfer comes in through it
    // while they are being deleted.
    SetScriptFieldTransferFunction(nullptr);
    if (s_Registry == nullptr)
        return;
    for (TransferCommandTable* table : *s_Registry)
        if (table != nullptr)
            CORVA_DELETE(table, kMemScriptManager);
    CORVA_DELETE(s_Registry, kMemScriptManager);
    // Reset so that a second call returns early and a later lookup gives null instead of a deleted
    // table.
    s_Registry = nullptr;
}

// ---------------------------------------------------------------------------
// The per-class cache

void DestroyScriptClassCommandCache(ScriptClassCommandCache* cache)
{
    if (cache != nullptr)
        CORVA_DELETE(cache, kMemScriptManager);
}

// Returns the class's list for a key and builds the lists for all cached keys at the first
// request. Null for a key that is not cached; the caller then builds a list of its own.
const SerializationCommandList* GetCachedSerializationCommandList(MonoScriptCache* cache, SerializationCommandKey key)
{
    if (cache == nullptr || cache->GetClass() == nullptr)
        return nullptr;
    ScriptClassCommandCache* commands = cache->GetCommandCache();
    if (commands == nullptr)
    {
        ScriptClassCommandCache* built = CORVA_NEW(ScriptClassCommandCache, kMemScriptManager)();
        // One report flag for all lists: the depth warning comes once per class.
        bool reported = false;
        // Passing the flag from one list to the next keeps a class that is too deep from warning
        // five times, once for each key.
        for (SerializationCommandKey each : kCachedKeys)
        {
            ScriptClassCommandCache::Slot& slot = built->slots[built->count++];
            slot.key = each;
            slot.list.depthLimitReported = reported;
            BuildSerializationCommandList(cache->GetClass(), 0, each, slot.list, false, nullptr);
            PlanPlainFieldRuns(slot.list, each);
            reported = slot.list.depthLimitReported;
        }
        // Building takes place before the installation, so two threads may both get here. The call
        // returns the cache that is in force; when that is another one, the cache built here is
        // deleted and its lists are not used.
        commands = cache->InstallCommandCache(built);
        if (commands != built)
            DestroyScriptClassCommandCache(built);
    }
    return CachedList(*commands, key);
}

// ---------------------------------------------------------------------------
// Former names

FormerFieldNameStore::~FormerFieldNameStore()
{
    Free();
}

FormerFieldNameStore::FormerFieldNameStore(FormerFieldNameStore&& other) noexcept
{
    TakeOver(other);
}

FormerFieldNameStore& FormerFieldNameStore::operator=(FormerFieldNameStore&& other) noexcept
{
    // Without this test a self-assignment would free the blocks and leave the store empty.
    if (this != &other)
    {
        Free();
        TakeOver(other);
    }
    return *this;
}

void FormerFieldNameStore::Free()
{
    for (void* block : m_Blocks)
        CORVA_FREE(kMemScriptManager, block);
    m_Blocks.clear();
}

const FormerFieldNames* FormerFieldNameStore::Add(const dynamic_array<core::string>& names)
{
    // One block: the header, the name pointers, then the names' bytes.
    size_t bytes = sizeof(FormerFieldNames) + names.size() * sizeof(const char*);
    for (const core::string& name : names)
        bytes += name.size() + 1;
    // One allocation means one free. For "hp" and "speed" on a 64-bit platform the block holds the
    // header, 16 bytes of pointers and 3 + 6 bytes of text, the terminating NULs included.
    uint8_t* block = static_cast<uint8_t*>(CORVA_MALLOC_ALIGNED(kMemScriptManager, bytes, alignof(FormerFieldNames)));
    FormerFieldNames* header = new (block) FormerFieldNames;
    // The pointers may follow the header directly: the header contains a pointer itself, so its
    // size is a multiple of the pointer alignment.
    const char** pointers = reinterpret_cast<const char**>(block + sizeof(FormerFieldNames));
    char* text = reinterpret_cast<char*>(pointers + names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        std::memcpy(text, names[i].c_str(), names[i].size() + 1);
        pointers[i] = text;
        text += names[i].size() + 1;
    }
    header->names = pointers;
    header->count = uint32_t(names.size());
    m_Blocks.push_back(block);
    return header;
}

void FormerFieldNameStore::TakeOver(FormerFieldNameStore& other)
{
    // Just the block addresses change owner; the blocks stay where they are, so commands that
    // point into them remain valid.
    for (void* block : other.m_Blocks)
        m_Blocks.push_back(block);
    // Emptied so that the other store's destructor does not free the blocks a second time.
    other.m_Blocks.clear();
}

// ---------------------------------------------------------------------------
// Running

namespace
{
// The main thread stays attached: once a transfer found itself on it, later
// ones on it skip the check.
__attribute__((tls_model("initial-exec"))) constinit thread_local bool t_OnMainThread = false;

// The slow half of AttachForTransfer. The flag is set for the main thread alone, so a worker comes
// here on each transfer and the attach call finds out whether it is attached already.
[[gnu::noinline]] void AttachThreadForTransfer()
{
    if (CurrentThreadIsMainThread())
        t_OnMainThread = true;
    else
        AttachCurrentThreadToScripting(GetScriptingRootDomain());
}

inline void AttachForTransfer()
{
    if (!t_OnMainThread) [[unlikely]]
        AttachThreadForTransfer();
}

inline void RunCommands(const SerializationCommand* first, const SerializationCommand* end,
                        CommandExecutionContext& context)
{
    // The cursor is how executors steer this loop: it holds the command to run next, and an
    // executor that has dealt with its sub-commands moves it past them.
    CommandCursor cursor{first, first, end};
    CommandCursor* outer = context.cursor;
    context.cursor = &cursor;
    for (const SerializationCommand* command = first; command < end; command = cursor.next)
    {
        // Set before the executor runs, because nested executors read it as the start of their own
        // sub-commands.
        cursor.next = command + 1;
        // A run's executor moves the cursor past the run it moves.
        if (command->runExecutor != nullptr)
            command->runExecutor(*command, context);
        // Only converting-reader lists carry former names (maybe none).
        else if (command->formerNames != nullptr)
        {
            TypeTreeConvertingReader& reader = *static_cast<TypeTreeConvertingReader*>(context.transfer);
            reader.SetNextFieldFormerNames(command->formerNames);
            command->executor(*command, context);
            // Cleared right after the field, so that its names do not apply to whatever the reader
            // looks up next.
            reader.SetNextFieldFormerNames(nullptr);
        }
        else
            command->executor(*command, context);
    }
    // The local cursor dies with this call, so the context gets back the one it came with.
    context.cursor = outer;
}
inline void RunList(const SerializationCommandList& list, CommandExecutionContext& context)
{
    // A non-empty plan makes the transfer count as a BinaryStreamWriter without a check, so a plan
    // may exist only in lists that run with that writer.
    if (!list.writePlan.empty())
        RunWritePlan(list, *static_cast<BinaryStreamWriter*>(context.transfer), context.targetObject,
                     context.targetClass);
    else
        RunCommands(list.commands.begin(), list.commands.end(), context);
}
} // namespace

void RunSerializationCommands(const SerializationCommand* first, const SerializationCommand* end,
                              CommandExecutionContext& context)
{
    RunCommands(first, end, context);
}

void RunSerializationCommandList(const SerializationCommandList& list, CommandExecutionContext& context)
{
    RunList(list, context);
}

// Runs a command's nested commands on another target. Called from within an executor, while the
// outer cursor still stands directly behind the command.
void RunSubCommands(const SerializationCommand& command, CommandExecutionContext& outer,
                    CommandExecutionContext& target)
{
    const SerializationCommand* first = outer.cursor->next;
    const SerializationCommand* end = first + command.subCommandCount;
    // Moved past the whole block before it runs; otherwise the outer loop would run the nested
    // commands once more on the outer object.
    outer.cursor->next = end;
    target.transfer = outer.transfer;
    RunSerializationCommands(first, end, target);
}

namespace
{
// Kept out of TransferScriptFields, so that a planned write needs no frame there.
[[gnu::noinline]] void RunCommandsOnObject(const SerializationCommandList& list, void* transfer,
                                           System::Object* instance, const Nakri::ClassInfo* klass)
{
    CommandExecutionContext context;
    context.targetObject = instance;
    context.targetClass = klass;
    context.transfer = transfer;
    RunCommands(list.commands.begin(), list.commands.end(), context);
}

// A class's first transfer builds its cache; a key without a cached list
// gets a list of its own each time.
[[gnu::noinline]] void TransferWithoutCachedList(SerializationCommandKey key, void* transfer, System::Object* instance,
                                                 const Nakri::ClassInfo* klass, MonoScriptCache* cache)
{
    CommandExecutionContext context;
    context.targetObject = instance;
    context.targetClass = klass;
    context.transfer = transfer;
    // Fills the cache as a side effect, so the next transfer of this class with a cached key takes
    // the short path in TransferScriptFields.
    if (const SerializationCommandList* list = GetCachedSerializationCommandList(cache, key))
    {
        RunList(*list, context);
        return;
    }
    // Owns its commands and names for this one run, so executors must not keep pointers into it.
    SerializationCommandList temporary;
    BuildSerializationCommandList(klass, 0, key, temporary, false, nullptr);
    PlanPlainFieldRuns(temporary, key);
    RunList(temporary, context);
}
} // namespace

void TransferScriptFields(SerializationCommandKey key, void* transfer, System::Object* instance,
                          const Nakri::ClassInfo* klass, MonoScriptCache* cache)
{
    if (instance == nullptr || klass == nullptr)
        return;
    // The loading thread reads script fields too.
    AttachForTransfer();
    // Every transfer but a class's first finds its lists in place.
    ScriptClassCommandCache* commands =
        cache != nullptr && cache->GetClass() != nullptr ? cache->GetCommandCache() : nullptr;
    // The cache is read without building it, which leaves the building code out of the common
    // path.
    if (commands != nullptr) [[likely]]
        if (const SerializationCommandList* list = CachedList(*commands, key)) [[likely]]
        {
            if (!list->writePlan.empty())
                RunWritePlan(*list, *static_cast<BinaryStreamWriter*>(transfer), instance, klass);
            else
                RunCommandsOnObject(*list, transfer, instance, klass);
            return;
        }
    TransferWithoutCachedList(key, transfer, instance, klass, cache);
}

namespace
{
System::Object* NewConstructedObject(const Nakri::ClassInfo* klass)
{
    System::Object* object = NewScriptingObject(klass);
    RunScriptingObjectConstructor(object);
    return object;
}
} // namespace

// Works out where a nested class or struct lives, so that its commands can run on it. A class
// field gives the referenced object; a struct gives the same outer object together with an offset.
CommandExecutionContext GetNestedValueTarget(const SerializationCommand& command,
                                             const CommandExecutionContext& context)
{
    CommandExecutionContext target;
    target.transfer = context.transfer;
    target.targetClass = command.fieldClass;
    if (context.targetObject == nullptr)
    {
        // Without an instance a struct is still given a box to work on, while for a class the
        // target object stays null.
        if (command.isValueType)
            target.targetObject = BoxScriptingValue(command.fieldClass, nullptr);
        return target;
    }
    if (!command.isValueType)
    {
        // A null field is filled with a constructed object that is stored in the instance, so a
        // transfer that writes can change the instance as well.
        System::Object** field = reinterpret_cast<System::Object**>(GetCommandFieldAddress(command, context));
        if (*field == nullptr)
            *field = NewConstructedObject(command.fieldClass);
        target.targetObject = *field;
        return target;
    }
    target.isReference = false;
    target.targetObject = context.targetObject;
    // The offset of a field in a struct's class includes the 16-byte object header, which an
    // inline struct does not have. A struct at 40 whose inner field has offset 24 puts the inner
    // value at 40 + 24 - 16 = 48.
    target.valueOffset = context.isReference ? command.fieldOffset : context.valueOffset + command.fieldOffset - 16;
    return target;
}

// Reads an array or list field into one common form, so that array executors need not know which
// of the two it is.
ScriptArraySlot GetArraySlot(const SerializationCommand& command, const CommandExecutionContext& context)
{
    ScriptArraySlot slot;
    if (context.targetObject == nullptr)
        return slot;
    System::Object** field = reinterpret_cast<System::Object**>(GetCommandFieldAddress(command, context));
    if (command.listArrayOffset < 0)
    {
        slot.array = reinterpret_cast<System::Array*>(*field);
        // A length of -1 records a null array, which differs from an empty one with length 0;
        // StoreArraySlot leaves the field alone when it finds -1.
        slot.length = slot.array != nullptr ? slot.array->GetLength() : -1;
        return slot;
    }
    // A list made here is not yet in the field; StoreArraySlot puts it there once it has its
    // contents.
    slot.list = *field != nullptr ? *field : NewConstructedObject(command.fieldClass);
    if (slot.list == nullptr)
        return slot;
    uint8_t* list = reinterpret_cast<uint8_t*>(slot.list);
    slot.array = *reinterpret_cast<System::Array**>(list + command.listArrayOffset);
    int32_t count = 0;
    // The count is read directly behind the backing array's pointer: with the array at offset 16
    // and 8-byte pointers, it is at 24.
    std::memcpy(&count, list + command.listArrayOffset + sizeof(void*), sizeof(count));
    // Never more than the backing array holds.
    const int32_t capacity = ScriptingArrayLength(slot.array);
    // A count of 5 over an array of 4 is read as 4, and a negative count as 0, so that iterating
    // stays within the array.
    slot.length = count < 0 ? 0 : (count > capacity ? capacity : count);
    return slot;
}

void StoreArraySlot(const SerializationCommand& command, const CommandExecutionContext& context,
                    const ScriptArraySlot& slot)
{
    // Nothing was read, or there is no instance to store into; the field keeps its value.
    if (slot.length == -1 || context.targetObject == nullptr)
        return;
    System::Object** field = reinterpret_cast<System::Object**>(GetCommandFieldAddress(command, context));
    if (command.listArrayOffset < 0)
    {
        *field = reinterpret_cast<System::Object*>(slot.array);
        return;
    }
    if (slot.list == nullptr)
        return;
    uint8_t* list = reinterpret_cast<uint8_t*>(slot.list);
    *reinterpret_cast<System::Array**>(list + command.listArrayOffset) = slot.array;
    // Array and count are stored as a pair, since a count larger than the new array would let
    // managed code index past its end.
    std::memcpy(list + command.listArrayOffset + sizeof(void*), &slot.length, sizeof(slot.length));
    *field = slot.list;
}

void RunArrayElementCommands(const SerializationCommand& command, CommandExecutionContext& context,
                             System::Array* array, int32_t count)
{
    // The commands describe one element and run again for each. With 4 sub-commands and 3 elements
    // twelve commands run, and the outer list then continues behind the four.
    const SerializationCommand* first = context.cursor->next;
    const SerializationCommand* end = first + command.subCommandCount;
    // Done ahead of the loop, so that an empty array skips its element commands too.
    context.cursor->next = end;
    const Nakri::ClassInfo* element = command.valueClass;
    ScriptingClassArrayIterator elements(array, element, count);
    while (elements.Next())
    {
        CommandExecutionContext target;
        target.transfer = context.transfer;
        target.targetClass = element;
        if (element->IsValueType())
        {
            target.isReference = false;
            // Struct elements are changed in place inside the array: the array is the target
            // object and the offset selects the element.
            target.targetObject = array;
            target.valueOffset = elements.GetValueOffset();
        }
        else
            target.targetObject = elements.GetObject();
        RunSerializationCommands(first, end, target);
    }
}

// ---------------------------------------------------------------------------
// References

System::Object* ScriptingWrapperForInstanceIDThreaded(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    {
        // Held across both the lookup and the wrapper, so that the object cannot leave the table
        // in between. Making a wrapper takes this lock again in BindScriptingWrapper, so it has to
        // be re-entrant.
        LockObjectTable();
        const ObjectTable* table = GetObjectTable();
        Object* object = table != nullptr ? table->Find(instanceID) : nullptr;
        System::Object* wrapper = object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
        UnlockObjectTable();
        // An object that was found ends the search even when it has no wrapper; loading is for
        // identifiers that are missing from the table.
        if (object != nullptr)
            return wrapper;
    }
    // Released before the persistent manager is asked: its lock comes first.
    PersistentManagerInterface* manager = GetPersistentManagerInterface();
    Object* object = manager != nullptr ? manager->FindOrLoadObjectThreadSafe(instanceID) : nullptr;
    return GetOrCreateScriptingWrapper(object);
}

System::Object* ResolveReferenceForTransfer(int32_t instanceID, uint32_t transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    // The flag selects the variant that may run off the main thread; the other one goes through
    // PPtr.
    if ((transferFlags & kTransferThreadedResolve) != 0)
        return ScriptingWrapperForInstanceIDThreaded(instanceID);
    return ScriptingWrapperForInstanceID(instanceID);
}

namespace
{
// A reference that could not be stored yet. It keeps the raw address of the field or element, so
// that memory has to stay in place until the entry is resolved or dropped.
struct WaitingReference
{
    System::Object** slot;
    int32_t target;
    const Nakri::ClassInfo* fieldClass;
};
// Guards s_Waiting, which the loading thread and the thread that finishes script components both
// use.
Mutex s_WaitingMutex;
std::vector<WaitingReference> s_Waiting;

// A script component produced for a load whose fields (and instance) are not
// read yet.
bool IsUnreadScriptComponent(int32_t instanceID)
{
    PersistentManagerInterface* manager = GetPersistentManagerInterface();
    Object* object = manager != nullptr ? manager->FindOrLoadObjectThreadSafe(instanceID) : nullptr;
    auto* behaviour = dynamic_cast<MonoBehaviour*>(object);
    // All four conditions together tell a component that is still to be read from one that was
    // read and has no usable script; waiting for the latter would be in vain.
    return behaviour != nullptr && behaviour->GetInstance() == nullptr && behaviour->GetScriptInstanceID() == 0 &&
           behaviour->GetGameObjectPtr() == nullptr;
}
} // namespace

void ReadReferenceIntoSlot(System::Object** slot, int32_t instanceID, uint32_t transferFlags,
                           const Nakri::ClassInfo* fieldClass)
{
    System::Object* value = ResolveReferenceForTransfer(instanceID, transferFlags);
    // A null result alone is no reason to wait: the target may be missing for good. Only a
    // threaded load that meets an unread script component puts the slot into the queue.
    if (value == nullptr && instanceID != 0 && (transferFlags & kTransferThreadedResolve) != 0 &&
        IsUnreadScriptComponent(instanceID))
    {
        ScopedLock lock(s_WaitingMutex);
        s_Waiting.push_back({slot, instanceID, fieldClass});
        *slot = nullptr;
        return;
    }
    *slot = CheckReferenceClass(value, fieldClass);
}

// Called with the new instance of a component to fill the slots that were waiting for it. Entries
// for other targets stay in the queue in their order.
void ResolveReferencesWaitingFor(int32_t instanceID, System::Object* instance)
{
    std::vector<WaitingReference> ready;
    {
        ScopedLock lock(s_WaitingMutex);
        if (s_Waiting.empty())
            return;
        // Moves the matches to the back: with the targets 5, 9, 5 and instance 5, the entry for 9
        // stays in front and the other two are taken out.
        auto waiting = std::stable_partition(s_Waiting.begin(), s_Waiting.end(),
                                             [&](const WaitingReference& r) { return r.target != instanceID; });
        ready.assign(waiting, s_Waiting.end());
        s_Waiting.erase(waiting, s_Waiting.end());
    }
    // Runs after the lock is released, because the class check can log and takes a mutex of its
    // own.
    for (const WaitingReference& reference : ready)
        *reference.slot = CheckReferenceClass(instance, reference.fieldClass);
}

// Ends the waiting without writing: the slots already hold null from ReadReferenceIntoSlot and
// keep it. It also forgets addresses that may not stay valid.
void DropReferencesStillWaiting()
{
    ScopedLock lock(s_WaitingMutex);
    s_Waiting.clear();
}

// Lets a reference through only when its class fits the field, interfaces included. A field typed
// Object takes a script component, while a field of an unrelated class gets null, so that managed
// code never meets a wrongly typed object.
System::Object* CheckReferenceClass(System::Object* object, const Nakri::ClassInfo* fieldClass)
{
    // Null passes as it is, and without a field class there is nothing to compare with.
    if (object == nullptr || fieldClass == nullptr || object->GetClass()->IsSubclassOf(fieldClass, true))
        return object;
    static Mutex s_ReportedMutex;
    static std::set<const Nakri::ClassInfo*> s_Reported;
    bool first = false;
    {
        ScopedLock lock(s_ReportedMutex);
        // Keyed by the field's class alone, so a second mismatch on the same field type is silent
        // even when the stored object is of another class.
        first = s_Reported.insert(fieldClass).second;
    }
    // Logged outside the lock, so that the log's own work does not hold up other threads at this
    // check.
    if (first)
        LogReportFormat(kLogModeError, 0,
                        "A serialized reference to a %s was stored in a field of type %s; it is read as null",
                        object->GetClass()->GetFullName().c_str(), fieldClass->GetFullName().c_str());
    return nullptr;
}

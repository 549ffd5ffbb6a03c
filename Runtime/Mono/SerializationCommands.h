#pragma once

// Script fields as transfer commands. Each managed class becomes, once per
// transfer kind, a flat list of commands (one per serialized field, nested
// values and arrays of classes followed by their sub-commands); a transfer of
// a script object walks that list and calls each command's executor. The
// executors of one transfer kind form its command table.

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace Nakri
{
class ClassInfo;
class FieldInfo;
class MethodInfo;
} // namespace Nakri

namespace System
{
class Array;
class Object;
} // namespace System

class BinaryStreamWriter;
class MonoScriptCache;
struct CommonScriptingClasses;
struct FormerFieldNames;
struct SerializationCommand;
struct CommandExecutionContext;

// Low byte the transfer kind, high byte the variant (1: references only).
typedef uint16_t SerializationCommandKey;
enum : SerializationCommandKey
{
    kCommandKeyStreamReader = 1,
    kCommandKeyStreamReaderSwapped = 2,
    kCommandKeyStreamWriter = 3,
    kCommandKeyConvertingReader = 5,
    kCommandKeyTypeTreeBuilder = 6,
    kCommandKeyRemapper = 7,
    kCommandKeyRemapperReferences = 0x107,
};
inline int32_t CommandKeyKind(SerializationCommandKey key)
{
    return key & 0xff;
}
inline int32_t CommandKeyVariant(SerializationCommandKey key)
{
    return key >> 8;
}

typedef void (*CommandExecutor)(const SerializationCommand& command, CommandExecutionContext& context);

struct SerializationCommand
{
    CommandExecutor executor = nullptr;
    // What the loop calls instead of executor when set (see the runs below).
    CommandExecutor runExecutor = nullptr;
    // Converting-reader lists: the field's former names (its
    // FormerlySerializedAs attributes, maybe none), owned by the list; null
    // in other lists and on commands that look no field up.
    const FormerFieldNames* formerNames = nullptr;
    const Nakri::FieldInfo* fieldHandle = nullptr;
    const char* fieldName = "";
    const char* typeName = "";
    const Nakri::ClassInfo* fieldClass = nullptr;
    uint32_t typeCode = 0;
    // From the start of the declaring class's managed object, header included.
    int32_t fieldOffset = 0;
    uint32_t metaFlags = 0;
    // The field's class for a single value, the element class otherwise.
    const Nakri::ClassInfo* valueClass = nullptr;
    uint32_t valueTypeCode = 0;
    const char* elementTypeName = "";
    CommandExecutor elementExecutor = nullptr;
    int32_t subCommandCount = 0;
    bool isValueType = false;
    const Nakri::MethodInfo* callbackMethod = nullptr;
    uintptr_t callbackCompanion = 0;
    bool beforeSerialize = false;
    bool afterDeserialize = false;
    // A list field: where the list object keeps its backing array (the
    // 32-bit count follows it); -1 for arrays.
    int32_t listArrayOffset = -1;
    // Runs of plain fixed-size fields (scalars, and inline values holding
    // only those) move as one block. The run's first command holds its
    // executor (runExecutor), the commands it covers and its stream bytes;
    // each scalar in it its size (0 outside a run) and its offset from the
    // run's base. A run laid out in memory as in the stream moves with one
    // copy from runBlockOffset (-1 otherwise). A lone array field of
    // scalars may have a runExecutor too, covering itself only: the array
    // field's work without its calls.
    int32_t runCommands = 0;
    int32_t runBytes = 0;
    int32_t runFieldOffset = 0;
    int32_t runFieldSize = 0;
    int32_t runBlockOffset = -1;
};

// The former-name blocks a list's commands point to. Blocks never move:
// commands copied into an outer list stay valid once that list's store has
// taken the blocks over.
class FormerFieldNameStore
{
public:
    FormerFieldNameStore() = default;
    ~FormerFieldNameStore();
    FormerFieldNameStore(FormerFieldNameStore&& other) noexcept;
    FormerFieldNameStore& operator=(FormerFieldNameStore&& other) noexcept;
    FormerFieldNameStore(const FormerFieldNameStore&) = delete;
    FormerFieldNameStore& operator=(const FormerFieldNameStore&) = delete;

    // A block holding copies of the names, in their order.
    const FormerFieldNames* Add(const dynamic_array<core::string>& names);
    void TakeOver(FormerFieldNameStore& other);

private:
    void Free();
    dynamic_array<void*> m_Blocks{kMemScriptManager};
};

// A step of a writer list planned as one pass (see PlanPlainFieldRuns): a
// field, a run of plain fields or an inline value written as its commands
// write it, without the calls between them. A step that cannot take its
// short way (a run across a block end), and one standing for commands of
// any other kind, runs its commands.
struct PlannedWrite
{
    uint8_t kind = 0;
    // A scalar array's element size; 1 for a run whose padding needs a
    // position at a multiple of 4.
    uint8_t size = 0;
    // A run: the pieces that follow it.
    uint32_t pieces = 0;
    // The commands it stands for, from the list's start.
    uint32_t first = 0;
    uint32_t count = 0;
    // From the start of the object (a piece: of its source); a piece's
    // place in its run.
    int32_t offset = 0;
    int32_t at = 0;
    // Stream bytes of a run or a piece.
    int32_t bytes = 0;
};

struct SerializationCommandList
{
    dynamic_array<SerializationCommand> commands{kMemScriptManager};
    // Writer lists only: the commands as one pass; empty for other kinds
    // and for lists with nothing to gain.
    dynamic_array<PlannedWrite> writePlan{kMemScriptManager};
    bool depthLimitReported = false;
    FormerFieldNameStore formerNames;
};

struct CommandCursor
{
    const SerializationCommand* first = nullptr;
    const SerializationCommand* next = nullptr;
    const SerializationCommand* end = nullptr;
};

// The managed array of an array or list field and its length (-1: none).
struct ScriptArraySlot
{
    System::Array* array = nullptr;
    int32_t length = -1;
    // A list field's list object (made when the field was null).
    System::Object* list = nullptr;
};

struct CommandExecutionContext
{
    // 1: targetObject owns the fields; 0: they belong to a value stored
    // inline in targetObject at valueOffset.
    bool isReference = true;
    System::Object* targetObject = nullptr;
    const Nakri::ClassInfo* targetClass = nullptr;
    int32_t valueOffset = -1;
    CommandCursor* cursor = nullptr;
    void* transfer = nullptr;
    ScriptArraySlot* arraySlot = nullptr;
};

struct TransferCommandTableEntry
{
    const Nakri::ClassInfo* klass = nullptr;
    CommandExecutor fieldExecutor = nullptr;
    CommandExecutor arrayExecutor = nullptr;
    CommandExecutor fixedBufferExecutor = nullptr;
    uint32_t extraMetaFlags = 0;
    bool referencesMark = false;
};

struct TransferCommandTable
{
    dynamic_array<TransferCommandTableEntry> rows{kMemScriptManager};
    CommandExecutor callbackExecutor = nullptr;
    CommandExecutor arrayFieldExecutor = nullptr;
    CommandExecutor nestedClassExecutor = nullptr;
    CommandExecutor arrayOfClassesExecutor = nullptr;
    TransferCommandTableEntry referenceEntry;
};

// The tables of the six kinds, registered as 1, 2, 3, 6, 7, 5 (slot 4
// stays empty), and the script-field transfer of MonoBehaviour. Called by
// the MonoManager once its common classes are found; again on a later load.
void BuildTransferCommandTables(const CommonScriptingClasses& common);
// Fills one kind's table: rows 1 to 27 in order, row 28 while the
// immediate-mode GUI module is registered, then the table-level executors.
void BuildTransferCommandTable(TransferCommandTable& table, int32_t kind);
// Null for a kind without a table.
const TransferCommandTable* GetTransferCommandTable(SerializationCommandKey key);
// Frees the tables (the runtime's clean-up).
void CleanupTransferCommandTables();

// Appends the commands of klass (walked at depth, with parent as the field
// that holds it) to list.
struct ScriptFieldInfo;
void BuildSerializationCommandList(const Nakri::ClassInfo* klass, int32_t depth, SerializationCommandKey key,
                                   SerializationCommandList& list, bool baseClassStep, const ScriptFieldInfo* parent);
bool IsSerializableScriptClass(const Nakri::ClassInfo* klass);
// An enum stands for its underlying type; one of 64 bits is refused
// (reported, *refused set). Then the rows by identity, then the reference
// pseudo-entry for engine object classes; null otherwise.
const TransferCommandTableEntry* FindTransferCommandTableEntry(const TransferCommandTable& table,
                                                               const Nakri::ClassInfo* klass,
                                                               const Nakri::FieldInfo* field, bool* refused);

// The cached list of the key, building the class's cache on first use;
// null without a script cache or for an uncached key.
const SerializationCommandList* GetCachedSerializationCommandList(MonoScriptCache* cache, SerializationCommandKey key);
struct ScriptClassCommandCache;
void DestroyScriptClassCommandCache(ScriptClassCommandCache* cache);

// Runs the class's list for the key on the instance (transfer is the
// transfer object of the key's kind).
void TransferScriptFields(SerializationCommandKey key, void* transfer, System::Object* instance,
                          const Nakri::ClassInfo* klass, MonoScriptCache* cache);
void RunSerializationCommands(const SerializationCommand* first, const SerializationCommand* end,
                              CommandExecutionContext& context);
// Runs a whole list on the context's object (its own fields, not an inline
// value): through the list's write plan when it has one.
void RunSerializationCommandList(const SerializationCommandList& list, CommandExecutionContext& context);
// Runs the commands after the current one that belong to it on the target,
// moving the outer cursor past them.
void RunSubCommands(const SerializationCommand& command, CommandExecutionContext& outer,
                    CommandExecutionContext& target);

// The address of the command's field under the context (the inline value's
// fields carry the boxed form's 16-byte header in their offsets).
inline uint8_t* GetCommandFieldAddress(const SerializationCommand& command, const CommandExecutionContext& context)
{
    uint8_t* base = reinterpret_cast<uint8_t*>(context.targetObject);
    return context.isReference ? base + command.fieldOffset : base + context.valueOffset + command.fieldOffset - 16;
}
CommandExecutionContext GetNestedValueTarget(const SerializationCommand& command,
                                             const CommandExecutionContext& context);
ScriptArraySlot GetArraySlot(const SerializationCommand& command, const CommandExecutionContext& context);
void StoreArraySlot(const SerializationCommand& command, const CommandExecutionContext& context,
                    const ScriptArraySlot& slot);
// Runs the sub-commands once per element of the slot's array.
void RunArrayElementCommands(const SerializationCommand& command, CommandExecutionContext& context,
                             System::Array* array, int32_t count);

// The managed object for a reference read by a transfer: null for 0; on the
// loading thread (kTransferThreadedResolve) through the object table under
// its lock, then the persistent manager's thread-safe lookup.
System::Object* ResolveReferenceForTransfer(int32_t instanceID, uint32_t transferFlags);
System::Object* ScriptingWrapperForInstanceIDThreaded(int32_t instanceID);
// The resolved object when it may be stored in a field of the class; null,
// reported once per class, otherwise.
System::Object* CheckReferenceClass(System::Object* object, const Nakri::ClassInfo* fieldClass);
// Stores the reference read for instanceID in slot. A script component of
// the files being loaded that is not read yet has no instance to point at:
// the slot is filled once that component's read is done.
void ReadReferenceIntoSlot(System::Object** slot, int32_t instanceID, uint32_t transferFlags,
                           const Nakri::ClassInfo* fieldClass);
// The script component's read is done: the slots waiting for it get its
// instance (null when it has none).
void ResolveReferencesWaitingFor(int32_t instanceID, System::Object* instance);
// The load's reads are over: a component still waited for will not be read
// by it, so its slots keep their null and are forgotten (the objects holding
// them may go before that component is ever read).
void DropReferencesStillWaiting();

// Sets the row and table-level executors of a binary kind (1, 2, 3); the
// other kinds' executors stay null, so their rows give no commands.
void FillBinaryTransferCommandTable(TransferCommandTable& table, int32_t kind);
// Marks the runs of plain fixed-size fields in a complete list of a binary
// kind, and plans a writer list as one pass; a list of another kind is left
// as it is. The commands and what they do stay the same: a run's executor
// moves the run as one block when it lies in the transfer's current block
// and runs the commands otherwise.
void PlanPlainFieldRuns(SerializationCommandList& list, SerializationCommandKey key);
// Runs a writer list's plan on an object's own fields.
void RunWritePlan(const SerializationCommandList& list, BinaryStreamWriter& writer, System::Object* object,
                  const Nakri::ClassInfo* klass);

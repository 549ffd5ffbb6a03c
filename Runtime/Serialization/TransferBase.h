#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdint>

// The transfer framework.
//
// A serializable type describes its fields once, in a template member that
// every transfer kind instantiates (the binary writer and readers, the
// type-tree builder, the converting reader, the reference remapper):
//
//     struct Spring
//     {
//         float m_Stiffness;
//         core::string m_Name;
//         dynamic_array<int32_t> m_Joints;
//         PPtr<Transform> m_Anchor;
//
//         static const char* GetTypeString() { return "Spring"; }
//
//         template <class TransferFunction> void Transfer(TransferFunction& transfer)
//         {
//             transfer.SetVersion(2);
//             TRANSFER(m_Stiffness);                      // transfer.Transfer(m_Stiffness, "m_Stiffness")
//             TRANSFER(m_Name);                           // strings align themselves
//             transfer.Transfer(m_Joints, "m_Joints", kHideInEditorMask);
//             transfer.Align();                           // after arrays and byte-sized fields
//             TRANSFER(m_Anchor);
//         }
//     };
//
// A class derived from another transfers its base first (Super::Transfer(transfer)).
// Fields are visited in the same order by every kind; the kind decides what a
// visit does. SerializeTraits.h maps each C++ type to its serialized type name
// and its shape: scalars, core::string ("string"), dynamic_array / std::vector
// ("vector"), std::map ("map"), std::set ("set"), std::pair ("pair"), nested
// structs as above, and object references (12 bytes: "m_FileID" int and
// "m_PathID" SInt64). Kind-specific code tests the kind's constant queries:
//
//     if (transfer.IsReading()) ...            // fill derived state after reading
//     if (transfer.IsVersionAtMost(1)) ...     // only the converting reader sees old data
//     if (transfer.GetFlags() & kTransferCloning) ...
//
// Raw byte blobs go through TransferTypeless (the byte count) followed by
// TransferTypelessData (the bytes); a StreamingInfo field is transferred like
// any other field. Engine objects declare their virtual transfers with the
// macros of TransferObject.h and are transferred as the root field "Base".

typedef uint32_t TransferOptionFlags;

// Option bits of the flags word that every transfer object begins with. Bits
// not named here belong to the callers that set and test them.
constexpr TransferOptionFlags kNoTransferOptions = 0;
// The bytes belong to a serialized file: references travel as (file ID, path
// ID) pairs translated by the persistent manager; otherwise the instance ID
// itself travels in the file-ID slot.
constexpr TransferOptionFlags kTransferFileData = 1u << 0;
// The type-tree builder gives fields with kIgnoreInIndexingMask no index.
constexpr TransferOptionFlags kTransferSkipUnindexedFields = 1u << 5;
// Script serialization callbacks are not run.
constexpr TransferOptionFlags kTransferNoSerializationCallbacks = 1u << 7;
// The data has the other byte order than this machine.
constexpr TransferOptionFlags kTransferSwapEndianness = 1u << 9;
// In-memory cloning: links between a game object, its components and its
// transform hierarchy are left out.
constexpr TransferOptionFlags kTransferCloning = 1u << 14;
// References resolve through the loading thread's thread-safe lookup.
constexpr TransferOptionFlags kTransferThreadedResolve = 1u << 23;
// The file is one of the built-in resource files.
constexpr TransferOptionFlags kTransferBuiltinResources = 1u << 24;
// The reachability pass of unused-asset collection: the compressed rotation
// curves of a compressed clip are neither declared, read nor written.
constexpr TransferOptionFlags kTransferSkipCompressedRotationCurves = 1u << 25;

typedef uint32_t TransferMetaFlags;

// Meta flags of a field. They are stored in type trees; the framework itself
// interprets only the align bits, the index bit and the collector bit, the
// rest are carried for the classes that set them.
constexpr TransferMetaFlags kNoTransferMetaFlags = 0;
constexpr TransferMetaFlags kHideInEditorMask = 1u << 0;
// References inside the field are followed by the reference collector.
constexpr TransferMetaFlags kStrongPPtrMask = 1u << 6;
// The builder gives the field no index under kTransferSkipUnindexedFields.
constexpr TransferMetaFlags kIgnoreInIndexingMask = 1u << 12;
// The data position moves up to a multiple of 4 after the field.
constexpr TransferMetaFlags kAlignBytesFlag = 1u << 14;
// Some descendant carries kAlignBytesFlag: the subtree is no plain run of bytes.
constexpr TransferMetaFlags kAnyChildUsesAlignBytesFlag = 1u << 15;

// What every transfer kind shares: the option flags (the first word of every
// transfer object), the memory label that arrays without a buffer take when
// they are filled, and the answers that only some kinds change. A kind
// redeclares the queries that it answers otherwise.
class TransferBase
{
public:
    explicit TransferBase(TransferOptionFlags flags = kNoTransferOptions, MemLabel label = kMemDynamicArray)
        : m_Flags(flags), m_MemLabel(label)
    {
    }

    TransferOptionFlags GetFlags() const { return m_Flags; }
    void SetFlags(TransferOptionFlags flags) { m_Flags = flags; }
    bool IsSerializingFileData() const { return (m_Flags & kTransferFileData) != 0; }
    bool ConvertEndianness() const { return (m_Flags & kTransferSwapEndianness) != 0; }

    MemLabel GetMemoryLabel() const { return m_MemLabel; }
    void SetMemoryLabel(MemLabel label) { m_MemLabel = label; }
    // A slot a class's transfer fills for the records nested in it (a clip's
    // allocator for its muscle clip).
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* data) { m_UserData = data; }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsTypeTreeBuilder() { return false; }
    static constexpr bool IsConvertingReader() { return false; }

    // Only the converting reader meets data of an older layout; everywhere
    // else the data is current and the old-version queries answer false.
    void SetVersion(int32_t) {}
    bool IsCurrentVersion() const { return true; }
    bool IsVersion(int32_t) const { return false; }
    bool IsVersionAtMost(int32_t) const { return false; }
    // Only the converting reader can find a field missing.
    bool DidReadLastField() const { return true; }
    // Meta flags for the node of the field being transferred; only the
    // type-tree builder keeps them.
    void AddMetaFlag(TransferMetaFlags) {}

protected:
    TransferOptionFlags m_Flags;
    MemLabel m_MemLabel;
    void* m_UserData = nullptr;
};

// A field named after its member.
#define TRANSFER(x) transfer.Transfer(x, #x)

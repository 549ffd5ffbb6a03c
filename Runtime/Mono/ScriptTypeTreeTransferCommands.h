#pragma once

// The executors of the three transfer kinds that do not move bytes straight
// between a stream and a script object: the type-tree builder (6), the
// converting reader (5) and the reference remapper (7). Value types and
// handle types fill their rows separately (ScriptValueTransferCommands).

#include "Runtime/Mono/SerializationCommands.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"

#include <cstdint>

class PPtrRemapper;
class TypeTreeConvertingReader;

// Sets the primitive, string, reference and table-level executors of kind
// 5, 6 or 7; any other kind is left alone.
void FillTypeTreeTransferCommandTable(TransferCommandTable& table, int32_t kind);

// A stored array field of the converting reader: looks the field up under
// name as typeName (member matching on), checks that it has the shape of an
// array ("Array" holding an "int" "size") and reads its bounded count. False
// when the field is absent or its shape lies; then nothing stays begun.
// After true the caller reads count elements with BeginField("data") and
// calls EndStoredScriptArray.
bool BeginStoredScriptArray(TypeTreeConvertingReader& reader, const char* name, const char* typeName, int32_t& count);
void EndStoredScriptArray(TypeTreeConvertingReader& reader);

// The meta flags of a command pushed on the remapper around what it covers.
class ScopedRemapperMetaFlags
{
public:
    ScopedRemapperMetaFlags(PPtrRemapper& remapper, uint32_t metaFlags);
    ~ScopedRemapperMetaFlags();
    ScopedRemapperMetaFlags(const ScopedRemapperMetaFlags&) = delete;
    ScopedRemapperMetaFlags& operator=(const ScopedRemapperMetaFlags&) = delete;

private:
    PPtrRemapper& m_Remapper;
    bool m_Pushed;
};

// An array field's shape: "vector" holding an aligned "Array" whose element
// declare() describes as "data"; 1- and 2-byte elements align the "vector"
// node too.
template <class Declare>
void DeclareScriptArray(TypeTreeBuilder& builder, const char* name, uint32_t metaFlags, bool alignVector,
                        Declare declare)
{
    builder.BeginField(name, CommonString("vector"), nullptr, metaFlags);
    int32_t count = 0;
    builder.BeginArray(CommonString("Array"), CommonString("Array"), &count, kNoTransferMetaFlags);
    declare();
    builder.EndArray();
    builder.Align();
    builder.EndField();
    if (alignVector)
        builder.Align();
}

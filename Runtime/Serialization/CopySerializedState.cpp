#include "Runtime/Serialization/CopySerializedState.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Services/Logging/LogAssert.h"

void WriteObjectToBytes(Object& object, dynamic_array<uint8_t>& bytes, TransferOptionFlags flags)
{
    bytes.clear();
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(flags, BinaryStreamWriter::kRunningPlayer);
    BlockCacheWriter& cache = writer.GetCacheWriter();
    cache.Begin(cacher);
    object.VirtualTransfer(writer);
    const uint64_t position = cache.GetPosition();
    const bool completed = cache.CompleteWriting();
    if (!completed || position != bytes.size())
        LogReport(kLogModeError, "Error while writing serialized data.");
}

void ReadObjectFromBytes(Object& object, dynamic_array<uint8_t>& bytes, TransferOptionFlags flags)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(flags, object.GetInstanceID(), object.GetMemoryLabel());
    BlockCacheReader& cache = reader.GetCacheReader();
    cache.Begin(cacher, 0, bytes.size());
    object.VirtualTransfer(reader);
    if (cache.End() > bytes.size())
        LogReport(kLogModeError, "Error while reading serialized data.");
}

void CopySerializedState(Object& source, Object& destination)
{
    if (source.GetType() != destination.GetType())
        CORVA_REPORT_RETURN(, kLogModeError, "Source and Destination Types do not match");

    // Script components carry a layout of their own per instance.
    if (source.IsScriptComponentInstance())
    {
        TypeTree sourceTree(kMemTypeTree);
        TypeTree destinationTree(kMemTypeTree);
        GenerateTypeTree(source, sourceTree, kTransferCloning);
        GenerateTypeTree(destination, destinationTree, kTransferCloning);
        if (!IsTypeTreeEqual(sourceTree, destinationTree))
            CORVA_REPORT_RETURN(, kLogModeError, "Source and Destination Types do not match");
    }

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(source, bytes, kTransferCloning);
    ReadObjectFromBytes(destination, bytes, kTransferCloning);

    destination.CheckConsistency();
    destination.AfterLoad(0);
}

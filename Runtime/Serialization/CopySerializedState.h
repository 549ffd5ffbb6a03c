#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

class Object;

// An object's serialized fields as the stream writer lays them out, written
// into (and read back from) a byte array. Cloning and copying use
// kTransferCloning without kTransferFileData, so references travel as bare
// instance IDs and a copy keeps pointing at the same objects.
void WriteObjectToBytes(Object& object, dynamic_array<uint8_t>& bytes, TransferOptionFlags flags);
void ReadObjectFromBytes(Object& object, dynamic_array<uint8_t>& bytes, TransferOptionFlags flags);

// Copies the serialized state of one object into another of the same type,
// then runs the destination's consistency check and after-load step (mode 0).
void CopySerializedState(Object& source, Object& destination);

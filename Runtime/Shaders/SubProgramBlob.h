#pragma once

#include <cstdint>

struct SerializedSubProgram;

constexpr uint32_t kSubProgramBlobMagic = 0x0C044F32;

// The version word of a subprogram blob; 0 when the bytes are no blob.
uint32_t GetSubProgramBlobVersion(const uint8_t* begin, const uint8_t* end);

// The subprogram the blob describes, allocated under kMemShader for the
// caller to delete; null for a malformed blob. Nothing is reserved for a
// count that the remaining bytes cannot hold.
SerializedSubProgram* ReadSubProgramBlob(const uint8_t* begin, const uint8_t* end);
// The same into a sub-program that is cleared first, so that one object
// serves many blobs; false (the program left partly read) for a malformed
// blob.
bool ReadSubProgramBlobInto(const uint8_t* begin, const uint8_t* end, SerializedSubProgram& program);

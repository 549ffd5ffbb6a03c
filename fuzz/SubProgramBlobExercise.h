#pragma once

#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/SubProgramBlob.h"

#include <cstdint>
#include <cstdlib>

// The input is a subprogram blob. Its version and parse are checked against
// each other, and a parse never holds more than the blob could describe.
inline void ExerciseSubProgramBlob(const uint8_t* data, size_t size)
{
    const uint8_t* end = data + size;
    const uint32_t version = GetSubProgramBlobVersion(data, end);
    SerializedSubProgram* program = ReadSubProgramBlob(data, end);
    if (program == nullptr)
        return;
    const auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    check(program->m_BlobVersion == version);
    check(program->m_Code.size() <= size);
    const size_t items =
        program->m_VectorParams.size() + program->m_MatrixParams.size() + program->m_TextureParams.size() +
        program->m_UAVParams.size() + program->m_BufferParams.size() + program->m_ConstantBuffers.size() +
        program->m_ConstantBufferBindings.size() + program->m_Samplers.size() + program->m_Channels.m_Channels.size();
    check(items * 8 <= size);
    CORVA_DELETE(program, kMemShader);
}

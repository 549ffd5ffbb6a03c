/*
 * Defines the stream layout of a program's compiled variants and resets a variant for reuse.
 * SerializedProgram holds the list of sub-programs, and each sub-program transfers its channels,
 * keyword indices and parameter records in a fixed order shared by reading and writing. Records
 * carry name indices only, so after reading, names and keyword sets are unusable until the pass
 * resolves them. The code bytes and the blob version never pass through here.
 */
#include "Runtime/Shaders/SerializedSubProgram.h"

#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/TransferHelpers.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Shaders/ShaderTransferHelpers.h"

using shadertransfer::TransferEnum8;

// Reserves capacity only; the lists stay empty. Reading gives the spare room back at the end of
// Transfer.
SerializedSubProgram::SerializedSubProgram()
{
    m_VectorParams.reserve(8);
    m_MatrixParams.reserve(4);
    m_TextureParams.reserve(4);
}

// The values repeat the member initializers in the header. A field added there must be reset here
// too, or a reused sub-program carries over data of the previous variant.
void SerializedSubProgram::Clear()
{
    m_ShaderHardwareTier = 3;
    m_GpuProgramType = 0;
    m_BlobVersion = 0;
    m_Code.clear();
    m_BlobIndex = 0xFFFFFFFFu;
    // List and mask are reset together, so that the mask does not name sources whose bindings are
    // gone.
    m_Channels.m_Channels.clear();
    m_Channels.m_SourceMap = 0;
    m_KeywordIndices.clear();
    m_KeywordSet.Reset();
    m_VectorParams.clear();
    m_MatrixParams.clear();
    m_TextureParams.clear();
    m_UAVParams.clear();
    m_BufferParams.clear();
    // This also ends the current buffer: parameters added next go to the loose lists until another
    // constant buffer is added.
    m_ConstantBuffers.clear();
    m_ConstantBufferBindings.clear();
    m_Samplers.clear();
}

// Takes two bytes, one per enumeration, so a value must fit a signed byte; the default of -1 does.
template <class TransferFunction> void ShaderBindChannel::Transfer(TransferFunction& transfer)
{
    TransferEnum8(transfer, source, "source");
    TransferEnum8(transfer, target, "target");
}

template <class TransferFunction> void ParserBindChannels::Transfer(TransferFunction& transfer)
{
    TransferAlignedVector(transfer, m_Channels, "m_Channels");
    // Channels are two bytes each, so an odd number ends off a four-byte boundary: three take 4 +
    // 6 = 10 bytes, and the mask starts at 12.
    transfer.Align();
    TRANSFER(m_SourceMap);
}

template <class TransferFunction> void SerializedSubProgram::VectorParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TransferEnum8(transfer, m_Type, "m_Type");
    TRANSFER(m_Dim);
    // Three 4-byte integers and two single bytes make 14, padded to the 16 of kMinimumStreamSize.
    transfer.Align();
}

template <class TransferFunction> void SerializedSubProgram::MatrixParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TransferEnum8(transfer, m_Type, "m_Type");
    TRANSFER(m_RowCount);
    transfer.Align();
}

template <class TransferFunction> void SerializedSubProgram::TextureParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_SamplerIndex);
    // Unlike the vector record's m_Dim, which is already one byte in memory, this one is 32 bits
    // and is narrowed for the stream.
    TransferEnum8(transfer, m_Dim, "m_Dim");
    transfer.Align();
}

template <class TransferFunction> void SerializedSubProgram::BufferBinding::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
}

template <class TransferFunction> void SerializedSubProgram::ConstantBuffer::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    // Matrices come before vectors here, the reverse of the sub-program's own lists; swapping them
    // would change the stream layout.
    TransferAlignedVector(transfer, m_MatrixParams, "m_MatrixParams");
    TransferAlignedVector(transfer, m_VectorParams, "m_VectorParams");
    TRANSFER(m_Size);
}

template <class TransferFunction> void SerializedSubProgram::UAVParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_OriginalIndex);
}

template <class TransferFunction> void SerializedSubProgram::SamplerParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(sampler);
    TRANSFER(bindPoint);
}

template <class TransferFunction> void SerializedSubProgram::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    TRANSFER(m_BlobIndex);
    TRANSFER(m_Channels);
    TransferAlignedVector(transfer, m_KeywordIndices, "m_KeywordIndices");
    TransferEnum8(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
    TransferEnum8(transfer, m_GpuProgramType, "m_GpuProgramType");
    // Closes the two enumeration bytes. With empty lists the fields so far take 4 + 8 + 4 + 2 = 18
    // bytes, padded to 20; the eight list counts below add 32, giving the minimum of 52.
    transfer.Align();
    TransferAlignedVector(transfer, m_VectorParams, "m_VectorParams");
    TransferAlignedVector(transfer, m_MatrixParams, "m_MatrixParams");
    TransferAlignedVector(transfer, m_TextureParams, "m_TextureParams");
    TransferAlignedVector(transfer, m_BufferParams, "m_BufferParams");
    TransferAlignedVector(transfer, m_ConstantBuffers, "m_ConstantBuffers");
    TransferAlignedVector(transfer, m_ConstantBufferBindings, "m_ConstantBufferBindings");
    TransferAlignedVector(transfer, m_UAVParams, "m_UAVParams");
    TransferAlignedVector(transfer, m_Samplers, "m_Samplers");
    // Trims just the three lists that the constructor reserves for. Writers skip this branch at
    // compile time and leave the object's storage alone.
    if constexpr (TransferFunction::IsReading())
    {
        // A loaded sub-program keeps no room beyond what it holds.
        m_VectorParams.shrink_to_fit();
        m_MatrixParams.shrink_to_fit();
        m_TextureParams.shrink_to_fit();
    }
}

template <class TransferFunction> void SerializedProgram::Transfer(TransferFunction& transfer)
{
    TransferAlignedVector(transfer, m_SubPrograms, "m_SubPrograms");
}

CORVA_INSTANTIATE_SHADER_TRANSFER(ShaderBindChannel);
CORVA_INSTANTIATE_SHADER_TRANSFER(ParserBindChannels);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedSubProgram::VectorParameter);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedSubProgram::MatrixParameter);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedSubProgram::TextureParameter);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedSubProgram::BufferBinding);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedSubProgram::ConstantBuffer);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedSubProgram::UAVParameter);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedSubProgram::SamplerParameter);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedSubProgram);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedProgram);

#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstddef>
#include <cstdint>
#include <set>

struct ShaderError;

// The compiled variants of one program stage of a serialized pass, with the
// tables of their parameters. Enumerations are 32 bits in memory and one
// signed byte in the stream. Parameter names are not stored: records carry
// an index into their pass's name table, which the pass resolves after
// reading (see SerializedPass). The meaning of the numbers belongs to the
// code that binds parameters to a program; they are stored unchanged.

struct ShaderBindChannel
{
    int32_t source = -1;
    int32_t target = -1;

    static const char* GetTypeString() { return "ShaderBindChannel"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 2;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ParserBindChannels
{
    dynamic_array<ShaderBindChannel> m_Channels{kMemShader};
    // A bit mask of source channels.
    int32_t m_SourceMap = 0;

    // Binds a source channel to a target; with validate, a binding that
    // ValidateChannelBinding refuses changes nothing. A target already bound
    // takes the new source; target -1 only marks the source as read.
    void Bind(int32_t source, int32_t target, bool validate, std::set<ShaderError>* errors);

    static const char* GetTypeString() { return "ParserBindChannels"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 8;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedSubProgram
{
    struct VectorParameter
    {
        core::string m_Name{kMemShader};
        int32_t m_NameIndex = -1;
        int32_t m_Index = 0;
        int32_t m_ArraySize = 0;
        int32_t m_Type = 0;
        int8_t m_Dim = 0;

        static const char* GetTypeString() { return "VectorParameter"; }
        static constexpr bool kMightContainPPtr = false;
        static constexpr size_t kMinimumStreamSize = 16;
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct MatrixParameter
    {
        core::string m_Name{kMemShader};
        int32_t m_NameIndex = -1;
        int32_t m_Index = 0;
        int32_t m_ArraySize = 0;
        int32_t m_Type = 0;
        int8_t m_RowCount = 0;

        static const char* GetTypeString() { return "MatrixParameter"; }
        static constexpr bool kMightContainPPtr = false;
        static constexpr size_t kMinimumStreamSize = 16;
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct TextureParameter
    {
        core::string m_Name{kMemShader};
        int32_t m_NameIndex = -1;
        int32_t m_Index = 0;
        int32_t m_SamplerIndex = 0;
        int32_t m_Dim = 0;

        static const char* GetTypeString() { return "TextureParameter"; }
        static constexpr bool kMightContainPPtr = false;
        static constexpr size_t kMinimumStreamSize = 16;
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct BufferBinding
    {
        core::string m_Name{kMemShader};
        int32_t m_NameIndex = -1;
        int32_t m_Index = 0;

        static const char* GetTypeString() { return "BufferBinding"; }
        static constexpr bool kMightContainPPtr = false;
        static constexpr size_t kMinimumStreamSize = 8;
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct ConstantBuffer
    {
        core::string m_Name{kMemShader};
        int32_t m_NameIndex = -1;
        dynamic_array<MatrixParameter> m_MatrixParams{kMemShader};
        dynamic_array<VectorParameter> m_VectorParams{kMemShader};
        int32_t m_Size = 0;

        static const char* GetTypeString() { return "ConstantBuffer"; }
        static constexpr bool kMightContainPPtr = false;
        static constexpr size_t kMinimumStreamSize = 16;
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct UAVParameter
    {
        core::string m_Name{kMemShader};
        int32_t m_NameIndex = -1;
        int32_t m_Index = 0;
        int32_t m_OriginalIndex = 0;

        static const char* GetTypeString() { return "UAVParameter"; }
        static constexpr bool kMightContainPPtr = false;
        static constexpr size_t kMinimumStreamSize = 12;
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct SamplerParameter
    {
        uint32_t sampler = 0;
        int32_t bindPoint = 0;

        static const char* GetTypeString() { return "SamplerParameter"; }
        static constexpr bool kMightContainPPtr = false;
        static constexpr size_t kMinimumStreamSize = 8;
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    SerializedSubProgram();
    // Back to a fresh sub-program's values; the lists keep their storage.
    void Clear();

    // What a blob entry is unpacked through. Vector and matrix parameters go
    // into the last constant buffer added, or the loose lists before any.
    void AddConstantBuffer(const core::string& name, int32_t size);
    void AddConstantBufferBinding(const core::string& name, int32_t index);
    void AddVectorParam(const core::string& name, int32_t index, int32_t arraySize, int32_t type, int8_t dimension);
    void AddMatrixParam(const core::string& name, int32_t index, int32_t arraySize, int32_t type, int8_t rowCount);
    void AddTextureParam(const core::string& name, int32_t index, int32_t samplerIndex, int32_t dimension);
    void AddUAVParam(const core::string& name, int32_t index, int32_t originalIndex);
    void AddSampler(uint32_t sampler, int32_t bindPoint);

    // 0, 1 or 2 restricts the variant to that graphics tier; the default
    // restricts nothing.
    int32_t m_ShaderHardwareTier = 3;
    int32_t m_GpuProgramType = 0;
    // The program version of a subprogram read from a blob; 0 for none. Not stored.
    uint32_t m_BlobVersion = 0;
    // The compiled code, taken from the platform blob; not stored here.
    dynamic_array<uint8_t> m_Code = dynamic_array<uint8_t>(kMemShader);
    // The entry of the shader's platform blob that holds the code.
    uint32_t m_BlobIndex = 0xFFFFFFFFu;
    ParserBindChannels m_Channels;
    // Indices into the pass's name table; rebuilt from m_KeywordSet before
    // the pass is written and turned into it after the pass is read.
    dynamic_array<uint16_t> m_KeywordIndices = dynamic_array<uint16_t>(kMemShader);
    ShaderKeywordSet m_KeywordSet;
    dynamic_array<VectorParameter> m_VectorParams{kMemShader};
    dynamic_array<MatrixParameter> m_MatrixParams{kMemShader};
    dynamic_array<TextureParameter> m_TextureParams{kMemShader};
    dynamic_array<UAVParameter> m_UAVParams{kMemShader};
    dynamic_array<BufferBinding> m_BufferParams{kMemShader};
    dynamic_array<ConstantBuffer> m_ConstantBuffers{kMemShader};
    dynamic_array<BufferBinding> m_ConstantBufferBindings{kMemShader};
    dynamic_array<SamplerParameter> m_Samplers{kMemShader};

    static const char* GetTypeString() { return "SerializedSubProgram"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr int32_t kVersion = 2;
    static constexpr size_t kMinimumStreamSize = 52;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedProgram
{
    dynamic_array<SerializedSubProgram> m_SubPrograms{kMemShader};

    static const char* GetTypeString() { return "SerializedProgram"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Whether a vertex channel binding is one a program can have: both 0, target
// -1, a target of 12 to 27, 1 to 2 and 2 to 1, or a source of 3 to 7 with a
// target of 3 to 11. Otherwise "Invalid channel binding (%d to %d)" goes to
// the errors (when given).
bool ValidateChannelBinding(int32_t source, int32_t target, std::set<ShaderError>* errors);

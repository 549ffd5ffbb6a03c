/*
 * Decodes a binary blob into a SerializedSubProgram. ReadBlob walks the sections strictly in order
 * (header, keywords, code, channel bindings, constant blocks, resource entries), each read
 * starting where the last one ended, so the order of reads is the format itself. BlobCursor checks
 * each read against the end, and the first failure travels up as false. Code and names are copied
 * out, so the program does not point into the caller's bytes. The two public readers differ only
 * in who owns the program and what is left after a failure.
 */
#include "Runtime/Shaders/SubProgramBlob.h"

#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstring>
#include <utility>

namespace
{
// Reads little-endian words and padded strings, refusing every read that
// would pass the end.
class BlobCursor
{
public:
    BlobCursor(const uint8_t* begin, const uint8_t* end) : m_Pos(begin), m_End(end) {}

    size_t Remaining() const { return size_t(m_End - m_Pos); }

    // Assembled byte by byte, so neither the alignment of the position nor the byte order of the
    // machine matters: 01 02 00 00 reads as 0x0201, or 513. A refused read moves nothing.
    bool ReadWord(uint32_t& value)
    {
        if (Remaining() < 4)
            return false;
        value = uint32_t(m_Pos[0]) | uint32_t(m_Pos[1]) << 8 | uint32_t(m_Pos[2]) << 16 | uint32_t(m_Pos[3]) << 24;
        m_Pos += 4;
        return true;
    }
    bool Skip(size_t bytes)
    {
        if (Remaining() < bytes)
            return false;
        m_Pos += bytes;
        return true;
    }
    // A byte count, the bytes and zero padding to a multiple of 4.
    bool ReadBytes(const uint8_t*& data, uint32_t& length)
    {
        if (!ReadWord(length))
            return false;
        // Widened to 64 bits because adding 3 to a length near the 32-bit maximum would wrap to a
        // tiny value and pass the check below. A length of 5 advances by 8.
        const uint64_t padded = (uint64_t(length) + 3) & ~uint64_t(3);
        if (Remaining() < padded)
            return false;
        // Points into the blob itself, so it is valid only as long as the caller's bytes are.
        data = m_Pos;
        m_Pos += padded;
        return true;
    }
    bool ReadString(core::string& text)
    {
        const uint8_t* data;
        uint32_t length;
        if (!ReadBytes(data, length))
            return false;
        text.assign(reinterpret_cast<const char*>(data), length);
        return true;
    }
    // A count of items of at least minimumItemBytes each that the rest can hold.
    bool ReadCount(uint32_t& count, size_t minimumItemBytes)
    {
        // The 64-bit product cannot wrap. With 100 bytes left and 28 per item, a count of 3 (84
        // bytes) passes and 4 (112) is refused, so a corrupt count fails before any loop starts.
        return ReadWord(count) && uint64_t(count) * minimumItemBytes <= Remaining();
    }

private:
    const uint8_t* m_Pos;
    const uint8_t* m_End;
};

// Each parameter: a name (at least its length word) and six words.
constexpr size_t kMinBlockParameterBytes = 4 + 6 * 4;
// Each entry: a name and three words.
constexpr size_t kMinEntryBytes = 4 + 3 * 4;
// Each block: a name, a size and a parameter count.
constexpr size_t kMinBlockBytes = 4 + 4 + 4;

// Keeps one channel per target, the last source winning, while the source map gathers the bits of
// all sources seen, replaced ones included. Adding (0, 3) and then (2, 3) leaves the single
// channel 2 to 3 and sets bits 0 and 2. A target of -1 adds no channel but still marks its source.
void AddBinding(ParserBindChannels& channels, int32_t source, int32_t target)
{
    if (target != -1)
    {
        bool replaced = false;
        for (ShaderBindChannel& binding : channels.m_Channels)
            if (binding.target == target)
            {
                binding.source = source;
                replaced = true;
                break;
            }
        if (!replaced)
            channels.m_Channels.push_back(ShaderBindChannel{source, target});
    }
    // The map has 32 bits; a source outside 0 to 31 would make the shift undefined.
    if (source >= 0 && source < 32)
        channels.m_SourceMap |= int32_t(1u << source);
}

// Appends one block's parameters to the two lists. After the name, the six words are type, row
// count, dimension, matrix flag, array size and index. Rows are kept only for matrices and the
// dimension only for vectors. A failure midway leaves the parameters read so far in the lists.
bool ReadBlock(BlobCursor& cursor, dynamic_array<SerializedSubProgram::VectorParameter>& vectors,
               dynamic_array<SerializedSubProgram::MatrixParameter>& matrices)
{
    uint32_t count;
    if (!cursor.ReadCount(count, kMinBlockParameterBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        core::string name(kMemShader);
        uint32_t w[6];
        if (!cursor.ReadString(name))
            return false;
        for (uint32_t& word : w)
            if (!cursor.ReadWord(word))
                return false;
        if (w[3] != 0)
        {
            SerializedSubProgram::MatrixParameter& matrix = matrices.emplace_back();
            matrix.m_Name = std::move(name);
            matrix.m_Index = int32_t(w[5]);
            matrix.m_ArraySize = int32_t(w[4]);
            matrix.m_Type = int32_t(w[0]);
            matrix.m_RowCount = int8_t(w[1]);
        }
        else
        {
            SerializedSubProgram::VectorParameter& vector = vectors.emplace_back();
            vector.m_Name = std::move(name);
            vector.m_Index = int32_t(w[5]);
            vector.m_ArraySize = int32_t(w[4]);
            vector.m_Type = int32_t(w[0]);
            vector.m_Dim = int8_t(w[2]);
        }
    }
    return true;
}

void AddSubProgramBufferParam(dynamic_array<SerializedSubProgram::BufferBinding>& list, const core::string& name,
                              int32_t index)
{
    SerializedSubProgram::BufferBinding& buffer = list.emplace_back();
    buffer.m_Name = name;
    buffer.m_NameIndex = -1;
    buffer.m_Index = index;
}

bool ReadBlob(BlobCursor& cursor, SerializedSubProgram& program)
{
    uint32_t magic;
    if (!cursor.ReadWord(magic) || magic != kSubProgramBlobMagic)
        return false;
    // The four words after the version are stepped over without being looked at.
    if (!cursor.ReadWord(program.m_BlobVersion) || !cursor.Skip(4 * 4))
        return false;

    uint32_t keywordCount;
    // Each name takes at least its length word, hence 4 bytes as the minimum.
    if (!cursor.ReadCount(keywordCount, 4))
        return false;
    program.m_KeywordSet.Reset();
    for (uint32_t i = 0; i < keywordCount; ++i)
    {
        core::string name(kMemShader);
        if (!cursor.ReadString(name))
            return false;
        program.m_KeywordSet.Enable(ShaderKeywordMap::Create(name.c_str()));
    }

    const uint8_t* code;
    uint32_t codeLength;
    if (!cursor.ReadBytes(code, codeLength))
        return false;
    program.m_Code.resize(codeLength);
    // Skipped for empty code, where data() may be null; memcpy must not be given a null pointer
    // even for zero bytes.
    if (codeLength != 0)
        std::memcpy(program.m_Code.data(), code, codeLength);

    uint32_t sourceMask;
    if (!cursor.ReadWord(sourceMask))
        return false;
    // ORed rather than assigned, as AddBinding does below, so the map ends up as the union of this
    // mask and the sources of the bindings.
    program.m_Channels.m_SourceMap |= int32_t(sourceMask);

    uint32_t bindingCount;
    if (!cursor.ReadCount(bindingCount, 8))
        return false;
    for (uint32_t i = 0; i < bindingCount; ++i)
    {
        uint32_t source, target;
        if (!cursor.ReadWord(source) || !cursor.ReadWord(target))
            return false;
        AddBinding(program.m_Channels, int32_t(source), int32_t(target));
    }

    uint32_t blockCount;
    if (!cursor.ReadCount(blockCount, kMinBlockBytes))
        return false;
    for (uint32_t block = 0; block < blockCount; ++block)
    {
        core::string name(kMemShader);
        uint32_t size;
        if (!cursor.ReadString(name) || !cursor.ReadWord(size))
            return false;
        // The first block holds the loose parameters.
        if (block == 0)
        {
            if (!ReadBlock(cursor, program.m_VectorParams, program.m_MatrixParams))
                return false;
            // The name and size of this block are read only to move the cursor past them.
            continue;
        }
        // The reference stays valid through ReadBlock, which grows only this buffer's own lists
        // and not m_ConstantBuffers.
        SerializedSubProgram::ConstantBuffer& buffer = program.m_ConstantBuffers.emplace_back();
        buffer.m_Name = std::move(name);
        buffer.m_NameIndex = -1;
        buffer.m_Size = int32_t(size);
        if (!ReadBlock(cursor, buffer.m_VectorParams, buffer.m_MatrixParams))
            return false;
    }

    uint32_t entryCount;
    if (!cursor.ReadCount(entryCount, kMinEntryBytes))
        return false;
    for (uint32_t i = 0; i < entryCount; ++i)
    {
        core::string name(kMemShader);
        uint32_t kind, a, b;
        if (!cursor.ReadString(name) || !cursor.ReadWord(kind) || !cursor.ReadWord(a) || !cursor.ReadWord(b))
            return false;
        // The kind decides what the other two words mean; a is the index in each of the known
        // kinds, while b is used by textures, UAVs and samplers only.
        switch (kind)
        {
        case 0:
        {
            SerializedSubProgram::TextureParameter& texture = program.m_TextureParams.emplace_back();
            texture.m_Name = std::move(name);
            texture.m_Index = int32_t(a);
            // The low 8 bits of b are the dimension and the upper 24 the sampler, with all ones
            // meaning none: 0x00000302 gives sampler 3 and dimension 2, 0xFFFFFF02 gives sampler
            // -1 and dimension 2.
            texture.m_SamplerIndex = (b >> 8) == 0xFFFFFF ? -1 : int32_t(b >> 8);
            texture.m_Dim = int32_t(b & 0xFF);
            break;
        }
        case 1:
            AddSubProgramBufferParam(program.m_ConstantBufferBindings, name, int32_t(a));
            break;
        case 2:
            AddSubProgramBufferParam(program.m_BufferParams, name, int32_t(a));
            break;
        case 3:
        {
            SerializedSubProgram::UAVParameter& uav = program.m_UAVParams.emplace_back();
            uav.m_Name = std::move(name);
            uav.m_Index = int32_t(a);
            uav.m_OriginalIndex = int32_t(b);
            break;
        }
        case 4:
            // The sampler entry's name is read but not stored.
            program.m_Samplers.push_back(SerializedSubProgram::SamplerParameter{b, int32_t(a)});
            break;
        // An unknown kind is ignored without failing. Its name and words are already consumed, so
        // the next entry still starts in the right place.
        default:
            break;
        }
    }
    // Bytes left over after the last entry are not treated as an error.
    return true;
}
} // namespace

// Looks at the first 8 bytes only, so a nonzero version does not mean that the rest of the blob
// can be read.
uint32_t GetSubProgramBlobVersion(const uint8_t* begin, const uint8_t* end)
{
    if (begin == nullptr || end < begin || end - begin < 8)
        return 0;
    BlobCursor cursor(begin, end);
    uint32_t magic, version;
    // The results can be ignored because the length check above guarantees both words.
    cursor.ReadWord(magic);
    cursor.ReadWord(version);
    return magic == kSubProgramBlobMagic ? version : 0;
}

SerializedSubProgram* ReadSubProgramBlob(const uint8_t* begin, const uint8_t* end)
{
    // An empty range gets past this test and fails at the magic word instead.
    if (begin == nullptr || end < begin)
        return nullptr;
    SerializedSubProgram* program = CORVA_NEW(SerializedSubProgram, kMemShader)();
    BlobCursor cursor(begin, end);
    if (!ReadBlob(cursor, *program))
    {
        CORVA_DELETE(program, kMemShader);
        return nullptr;
    }
    return program;
}

bool ReadSubProgramBlobInto(const uint8_t* begin, const uint8_t* end, SerializedSubProgram& program)
{
    // Cleared before the range is checked, so even a null range leaves no data from the previous
    // blob. ReadBlob needs this too, because it appends to lists and ORs into the source map.
    program.Clear();
    if (begin == nullptr || end < begin)
        return false;
    BlobCursor cursor(begin, end);
    return ReadBlob(cursor, program);
}

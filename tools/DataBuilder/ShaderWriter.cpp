/*
 * Turns a parsed shader into the bytes and type tree of a Shader object. For each platform it
 * packs the sub-programs' entries, compresses the pack and appends it to one shared blob, noting
 * offset and lengths. The object is then transferred twice, into bytes and into a layout, and
 * big-endian output is made by swapping the bytes along that layout. Packing also writes blob
 * indexes into the parsed shader, so it has to come before the transfer.
 */
#include "tools/DataBuilder/ShaderWriter.h"

#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/Compression/Decompressor.h"
#include "tools/DataBuilder/ArchiveWriter.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <cstring>

namespace
{
// What a Shader object stores: its NamedObject part, then the shader's fields.
struct ShaderObjectData
{
    core::string name;
    // Borrowed, like the blobs below: Transfer dereferences this pointer, so Write sets both first
    // and keeps their targets alive.
    SerializedShader* parsed = nullptr;
    const ShaderPlatformBlobs* blobs = nullptr;
    dynamic_array<ShaderPPtr> dependencies;

    static const char* GetTypeString() { return "Shader"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        dynamic_array<uint8_t> noBlob(kMemTempAlloc);
        bool baked = true;
        TransferShaderFields(transfer, *parsed, noBlob, dependencies, baked, blobs);
    }
};

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &value, 4);
}

// The fixed order of this walk is what numbers the entries. A kind k is visited when bit k of the
// pass's mask is set; sub-programs of other kinds get no entry and keep the index they had.
template <class Visitor> void ForEachSubProgram(SerializedShader& parsed, Visitor&& visit)
{
    for (SerializedSubShader& subShader : parsed.m_SubShaders)
        for (SerializedPass& pass : subShader.m_Passes)
            for (int kind = kProgramVertex; kind < kProgramKindCount; ++kind)
                if ((pass.m_ProgramMask >> kind & 1u) != 0)
                    for (SerializedSubProgram& sub : pass.m_Programs[kind].m_SubPrograms)
                        visit(sub);
}
} // namespace

// Overwrites bytes 4 to 7 and leaves the magic and the body alone; an entry shorter than eight
// bytes stays as it is.
void SetShaderBlobEntryProgramType(std::vector<uint8_t>& entry, int32_t programType)
{
    if (entry.size() >= 8)
        std::memcpy(entry.data() + 4, &programType, 4);
}

std::vector<uint8_t> ShaderWriter::PackEntries(uint32_t platform, SerializedShader& parsed) const
{
    std::vector<std::vector<uint8_t>> entries;
    ForEachSubProgram(parsed,
                      [&](SerializedSubProgram& sub)
                      {
                          // Numbering restarts at 0 in each call, so one stored index serves the
                          // sub-program on every platform.
                          sub.m_BlobIndex = uint32_t(entries.size());
                          std::vector<uint8_t>& entry = entries.emplace_back();
                          AppendU32(entry, kShaderBlobEntryMagic);
                          AppendU32(entry, uint32_t(sub.m_GpuProgramType));
                          if (m_EntryWriter)
                              m_EntryWriter(platform, sub, entry);
                      });
    std::vector<uint8_t> packed;
    AppendU32(packed, uint32_t(entries.size()));
    // Offsets count from the start of the pack, past the count word and eight table bytes per
    // entry. Two entries of 8 and 20 bytes start at 20 and 28, and the pack ends at 48.
    uint32_t offset = uint32_t(4 + 8 * entries.size());
    for (const std::vector<uint8_t>& entry : entries)
    {
        AppendU32(packed, offset);
        AppendU32(packed, uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    for (const std::vector<uint8_t>& entry : entries)
        packed.insert(packed.end(), entry.begin(), entry.end());
    return packed;
}

bool ShaderWriter::Write(const std::string& name, SerializedShader& parsed, const std::vector<uint32_t>& platforms,
                         Output& out, bool bigEndian) const
{
    ShaderPlatformBlobs blobs;
    for (uint32_t platform : platforms)
    {
        const std::vector<uint8_t> packed = PackEntries(platform, parsed);
        if (packed.size() > kMaxDecompressedShaderBlobSize)
        {
            LogReportFormat(kLogModeError, 0, "Shader '%s': the code of platform %u takes %zu bytes, more than %u",
                            name.c_str(), platform, packed.size(), kMaxDecompressedShaderBlobSize);
            return false;
        }
        std::vector<uint8_t> compressed;
        if (!CompressArchiveData(kCompressionLz4HC, packed.data(), packed.size(), compressed))
        {
            LogReportFormat(kLogModeError, 0, "Shader '%s': the code of platform %u cannot be compressed", name.c_str(),
                            platform);
            return false;
        }
        blobs.platforms.push_back(platform);
        // Taken before the insert, while the blob's size is still where this platform begins:
        // packs compressed to 100 and 60 bytes get offsets 0 and 100.
        blobs.offsets.push_back(uint32_t(blobs.compressedBlob.size()));
        blobs.compressedLengths.push_back(uint32_t(compressed.size()));
        blobs.decompressedLengths.push_back(uint32_t(packed.size()));
        blobs.compressedBlob.insert(blobs.compressedBlob.end(), compressed.data(),
                                    compressed.data() + compressed.size());
    }

    ShaderObjectData object;
    object.name.assign(name.c_str());
    object.parsed = &parsed;
    object.blobs = &blobs;

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    writer.Transfer(object, "Base");
    // Writing goes through a cache, which must be completed before the bytes are copied out.
    writer.GetCacheWriter().CompleteWriting();
    out.data.assign(bytes.begin(), bytes.end());

    // Built by the same Transfer as the data, so the two agree; the swap below walks this tree and
    // needs it first.
    out.tree = std::make_shared<TypeTree>();
    TypeTreeBuilder builder(*out.tree, kNoTransferOptions);
    builder.Transfer(object, "Base");
    if (bigEndian && !SwapObjectDataByteOrder(*out.tree, out.data))
    {
        LogReportFormat(kLogModeError, 0, "Shader '%s': its data does not fit its own layout", name.c_str());
        return false;
    }
    return true;
}

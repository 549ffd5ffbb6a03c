/*
 * Reads, writes and remaps the serialized form of a shader, and unpacks the program data for the
 * running renderer. TransferShaderFields drives it: the parsed form goes first, then the
 * per-platform blob tables, the dependencies and the baked flag. The order of fields and Align
 * calls is the binary layout, so reading and writing share one sequence. Within a pass, names are
 * kept once in a table and records refer to them by index; the table is built before a pass is
 * written and resolved after it is read. On reading, one platform's blob is chosen, decompressed
 * and checked, and a failure leaves the output empty.
 */
#include "Runtime/Shaders/SerializedShader.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TransferHelpers.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderTransferHelpers.h"
#include "Runtime/VirtualFileSystem/Compression/Decompressor.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// Indexed by program kind. The null entry is never used as a field name, since the transfer loop
// starts at kProgramVertex.
const char* const kProgramFieldNames[kProgramKindCount] = {
    nullptr, "progVertex", "progFragment", "progGeometry", "progHull", "progDomain",
};

// The shift binds tighter than the mask, so this tests bit number kind: a mask of 6 holds kinds 1
// and 2 but not 0.
bool HasProgram(uint32_t mask, int kind)
{
    return (mask >> kind & 1u) != 0;
}

// Every named record of a sub-program, in the order the name table numbers them.
template <class Visitor> void ForEachNamedRecord(SerializedSubProgram& sub, Visitor&& visit)
{
    // The order decides which number a new name gets in BuildNameIndices, so changing it changes
    // the written table. Resolving does not depend on it, as each record is looked up by its own
    // index.
    for (auto& parameter : sub.m_VectorParams)
        visit(parameter.m_Name, parameter.m_NameIndex);
    for (auto& parameter : sub.m_MatrixParams)
        visit(parameter.m_Name, parameter.m_NameIndex);
    for (auto& parameter : sub.m_TextureParams)
        visit(parameter.m_Name, parameter.m_NameIndex);
    for (auto& parameter : sub.m_UAVParams)
        visit(parameter.m_Name, parameter.m_NameIndex);
    for (auto& buffer : sub.m_ConstantBuffers)
        visit(buffer.m_Name, buffer.m_NameIndex);
    // A second walk over the same buffers, so that the names of all buffers are numbered before
    // those of any member.
    for (auto& buffer : sub.m_ConstantBuffers)
    {
        for (auto& parameter : buffer.m_VectorParams)
            visit(parameter.m_Name, parameter.m_NameIndex);
        for (auto& parameter : buffer.m_MatrixParams)
            visit(parameter.m_Name, parameter.m_NameIndex);
    }
    for (auto& binding : sub.m_ConstantBufferBindings)
        visit(binding.m_Name, binding.m_NameIndex);
    for (auto& binding : sub.m_BufferParams)
        visit(binding.m_Name, binding.m_NameIndex);
}

// Several renderers may share a platform, as 2 and 18 both do with platform 4.
struct ShaderCompilerPlatformRow
{
    int renderer;
    uint32_t platform;
};

// Renderers missing here have no platform.
const ShaderCompilerPlatformRow kShaderCompilerPlatforms[] = {
    {1, 1},   {2, 4},   {8, 5},  {11, 9},  {12, 10}, {13, 11}, {14, 12},
    {16, 14}, {17, 15}, {18, 4}, {19, 16}, {20, 17}, {21, 18}, {22, 19},
};

// A missing device and a null renderer look the same to the caller.
int RunningRenderer()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    return device != nullptr ? device->GetRenderer() : kRendererNull;
}

// Copying the bytes avoids the alignment and aliasing rules a pointer cast would have to meet. The
// value is taken in the host's byte order.
uint32_t ReadU32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// Whether the entry table and every entry lie inside the data.
bool EntryTableFits(const dynamic_array<uint8_t>& data)
{
    // The data starts with a 32-bit count, followed by one pair of 32-bit offset and length per
    // entry. Sums are done in 64 bits so they cannot wrap. Two entries need a table of 4 + 16 = 20
    // bytes; in 100 bytes of data an entry at offset 90 may have length 10 but not 11.
    const uint64_t size = data.size();
    if (size < 4)
        return false;
    const uint64_t count = ReadU32(data.data());
    // Has to come before the loop, whose reads of the pairs are in bounds only once the whole
    // table is known to fit.
    if (4 + 8 * count > size)
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t offset = ReadU32(data.data() + 4 + 8 * i);
        const uint64_t length = ReadU32(data.data() + 8 + 8 * i);
        if (offset + length > size)
            return false;
    }
    return true;
}
} // namespace

template <class TransferFunction> void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_DefaultName);
    transfer.Align();
    TRANSFER(m_TexDim);
}

template <class TransferFunction> void SerializedProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    transfer.Align();
    TRANSFER(m_Description);
    transfer.Align();
    TRANSFER(m_Attributes);
    transfer.Align();
    TRANSFER(m_Type);
    TRANSFER(m_Flags);
    // Each element is a separate field with the brackets in its name; a single array field would
    // change both the names and the layout.
    transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
    transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
    transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
    transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    TRANSFER(m_DefTexture);
}

template <class TransferFunction> void SerializedProperties::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Props);
    transfer.Align();
}

template <class TransferFunction> void SerializedPass::Transfer(TransferFunction& transfer)
{
    // The records' indices must be set before m_Programs is written, and the table itself goes out
    // ahead of them. The reverse step waits until the end, when table, mask and programs have all
    // been read.
    if constexpr (TransferFunction::IsWriting())
        BuildNameIndices();
    TRANSFER(m_NameIndices);
    TRANSFER(m_Type);
    TRANSFER(m_State);
    TRANSFER(m_ProgramMask);
    // Every kind from kProgramVertex on is transferred whatever the mask says, so the layout does
    // not vary with it. The mask only selects the kinds whose names are numbered and resolved.
    for (int kind = kProgramVertex; kind < kProgramKindCount; ++kind)
    {
        transfer.Transfer(m_Programs[kind], kProgramFieldNames[kind]);
        transfer.Align();
    }
    TRANSFER(m_HasInstancingVariant);
    transfer.Align();
    TRANSFER(m_UseName);
    transfer.Align();
    TRANSFER(m_Name);
    transfer.Align();
    TRANSFER(m_TextureName);
    transfer.Align();
    TRANSFER(m_Tags);
    if constexpr (TransferFunction::IsReading())
        ResolveNameIndices();
}

template <class TransferFunction> void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Passes);
    transfer.Align();
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
}

template <class TransferFunction> void SerializedShaderDependency::Transfer(TransferFunction& transfer)
{
    TRANSFER(from);
    transfer.Align();
    TRANSFER(to);
    transfer.Align();
}

template <class TransferFunction> void SerializedShader::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_PropInfo);
    TRANSFER(m_SubShaders);
    transfer.Align();
    TRANSFER(m_Name);
    transfer.Align();
    TRANSFER(m_CustomEditorName);
    transfer.Align();
    TRANSFER(m_FallbackName);
    transfer.Align();
    TRANSFER(m_Dependencies);
    transfer.Align();
    TRANSFER(m_DisableNoSubshadersMessage);
    transfer.Align();
}

template <class TransferFunction> void ShaderPPtr::Transfer(TransferFunction& transfer)
{
    TransferPPtr(instanceID, transfer);
}

void SerializedPass::BuildNameIndices()
{
    m_NameIndices.clear();
    // The candidate number is taken before the insertion. When the name is already there, emplace
    // keeps the old entry and returns it, so names A, B, A give 0, 1, 0. Numbers are therefore
    // dense and start at 0.
    auto indexOf = [this](const core::string& name)
    {
        const int32_t next = int32_t(m_NameIndices.size());
        return m_NameIndices.emplace(name, next).first->second;
    };
    for (int kind = 0; kind < kProgramKindCount; ++kind)
    {
        if (!HasProgram(m_ProgramMask, kind))
            continue;
        for (SerializedSubProgram& sub : m_Programs[kind].m_SubPrograms)
        {
            ForEachNamedRecord(sub, [&](core::string& name, int32_t& nameIndex) { nameIndex = indexOf(name); });
            // Keywords share the name table with the parameters. They are stored by name because a
            // bit number belongs to the keyword registry; reading asks the registry for the name's
            // bit again.
            sub.m_KeywordIndices.clear();
            for (int bit = 0; bit < kMaxShaderKeywords; ++bit)
            {
                if (!sub.m_KeywordSet.IsEnabled(bit))
                    continue;
                // A bit the registry never handed out has no name to store.
                const char* keyword = ShaderKeywordMap::GetName(bit);
                if (keyword[0] != '\0')
                    sub.m_KeywordIndices.push_back(uint16_t(indexOf(core::string(keyword, kMemShader))));
            }
        }
    }
}

void SerializedPass::ResolveNameIndices()
{
    // Index to name; the indices come from the file and may be anything.
    dynamic_array<std::pair<int32_t, const core::string*>> names(kMemTempAlloc);
    // The pairs point at the table's own keys instead of copying them, so m_NameIndices must not
    // be changed while this array is in use.
    names.reserve(m_NameIndices.size());
    for (const auto& entry : m_NameIndices)
        names.push_back(std::make_pair(entry.second, &entry.first));
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto find = [&names](int32_t index) -> const core::string*
    {
        // lower_bound gives the first entry not below the index, which need not be equal to it.
        // With indices 0 and 2 in the table, a search for 1 lands on 2 and has to return null.
        auto at = std::lower_bound(names.begin(), names.end(), index,
                                   [](const auto& entry, int32_t wanted) { return entry.first < wanted; });
        return at != names.end() && at->first == index ? at->second : nullptr;
    };
    for (int kind = 0; kind < kProgramKindCount; ++kind)
    {
        if (!HasProgram(m_ProgramMask, kind))
            continue;
        for (SerializedSubProgram& sub : m_Programs[kind].m_SubPrograms)
        {
            ForEachNamedRecord(sub,
                               [&](core::string& name, int32_t& nameIndex)
                               {
                                   // A record whose index is -1, or is not in the table, keeps the
                                   // name it already had.
                                   const core::string* text = nameIndex != -1 ? find(nameIndex) : nullptr;
                                   if (text != nullptr)
                                       name = *text;
                               });
            // The set is rebuilt from nothing so that no earlier keyword remains; indices without
            // a table entry are passed over.
            sub.m_KeywordSet.Reset();
            for (uint16_t index : sub.m_KeywordIndices)
                if (const core::string* keyword = find(index))
                    sub.m_KeywordSet.Enable(ShaderKeywordMap::Create(keyword->c_str()));
        }
    }
}

// Renderer 18 gives 4, while 3 has no row and gives kShaderCompilerPlatformNone.
uint32_t GetShaderCompilerPlatform(int rendererID)
{
    for (const ShaderCompilerPlatformRow& row : kShaderCompilerPlatforms)
        if (row.renderer == rendererID)
            return row.platform;
    return kShaderCompilerPlatformNone;
}

size_t FindPlatformBlobIndex(const dynamic_array<uint32_t>& platforms)
{
    const int renderer = RunningRenderer();
    // With no renderer there is no platform to prefer, so the first entry is used without an
    // error.
    if (renderer == kRendererNull)
        return 0;
    const uint32_t wanted = GetShaderCompilerPlatform(renderer);
    const uint32_t* found = std::find(platforms.begin(), platforms.end(), wanted);
    // With platforms {4, 14, 18}, renderer 16 wants 14 and gets index 1. Renderer 17 wants 15,
    // which is absent, so the error is logged and index 0 is returned. An empty list also yields
    // 0, which is why the caller tests for that first.
    if (found != platforms.end())
        return size_t(found - platforms.begin());
    LogReportFormat(kLogModeError, 0, "Desired shader compiler platform %u is not available in shader blob", wanted);
    return 0;
}

void DecompressPlatformBlob(const ShaderPlatformBlobs& blobs, dynamic_array<uint8_t>& out)
{
    // Clearing up front lets every early return below leave an empty output, which besides the log
    // is the only sign of failure the caller gets.
    out.clear_dealloc();
    if (blobs.platforms.empty())
        return;
    const size_t index = FindPlatformBlobIndex(blobs.platforms);
    const uint32_t platform = index < blobs.platforms.size() ? blobs.platforms[index] : 0;
    // The tables run in parallel but are read with independent lengths, so the chosen index is
    // checked against each of them.
    if (index >= blobs.offsets.size() || index >= blobs.compressedLengths.size() ||
        index >= blobs.decompressedLengths.size())
    {
        LogReportFormat(kLogModeError, 0,
                        "Shader blob tables disagree: platform %u has no offset and lengths (entry %zu)", platform,
                        index);
        return;
    }
    const uint64_t offset = blobs.offsets[index];
    const uint32_t compressedLength = blobs.compressedLengths[index];
    const uint32_t decompressedLength = blobs.decompressedLengths[index];
    // A zero length is treated as a platform without data and is not reported.
    if (compressedLength == 0 || decompressedLength == 0)
        return;
    // The 64-bit offset keeps the sum from wrapping: 0xFFFFFFF0 + 0x20 is 0x100000010 here,
    // whereas in 32 bits it would be 0x10 and pass.
    if (offset + compressedLength > blobs.compressedBlob.size())
    {
        LogReportFormat(kLogModeError, 0, "Shader blob of platform %u lies outside the compressed data", platform);
        return;
    }
    // Tested before the resize, so a length read from the data cannot request a larger allocation
    // than the limit.
    if (decompressedLength > kMaxDecompressedShaderBlobSize)
    {
        LogReportFormat(kLogModeError, 0,
                        "Shader blob of platform %u decompresses to %u bytes, more than the %u allowed", platform,
                        decompressedLength, kMaxDecompressedShaderBlobSize);
        return;
    }
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    if (decompressor == nullptr)
        return;
    out.set_memory_label(kMemShader);
    out.resize(decompressedLength, true);
    // The sizes are passed as variables because the destination size is compared after the call; a
    // result of any other length counts as corrupt.
    size_t sourceSize = compressedLength;
    size_t destinationSize = decompressedLength;
    const bool decompressed =
        decompressor->Decompress(blobs.compressedBlob.data() + offset, sourceSize, out.data(), destinationSize);
    // Deleted before the result is examined, so the failure path needs no release of its own.
    CORVA_DELETE(decompressor, kMemTempAlloc);
    if (!decompressed || destinationSize != decompressedLength)
    {
        out.clear_dealloc();
        LogReportFormat(kLogModeError, 0, "Shader blob of platform %u is corrupt: it does not decompress to %u bytes",
                        platform, decompressedLength);
        return;
    }
    // Data can decompress to the right length and still hold a bad entry table, so the content is
    // checked separately.
    if (!EntryTableFits(out))
    {
        out.clear_dealloc();
        LogReportFormat(kLogModeError, 0, "Shader blob of platform %u is corrupt: its entries do not fit its data",
                        platform);
    }
}

template <class TransferFunction>
void TransferShaderFields(TransferFunction& transfer, SerializedShader& parsedForm,
                          dynamic_array<uint8_t>& decompressedBlob, dynamic_array<ShaderPPtr>& dependencies,
                          bool& shaderIsBaked, const ShaderPlatformBlobs* blobsToWrite)
{
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // Remapping concerns object references only, and the dependencies are the ones handled
        // here.
        TRANSFER(dependencies);
        return;
    }
    else
    {
        if constexpr (TransferFunction::IsReading())
        {
            // Created before the parsed form is read and queried afterwards, so it spans the whole
            // read. By then m_Name is filled and can be used in the message.
            ShaderTagBudget budget;
            transfer.Transfer(parsedForm, "m_ParsedForm");
            if (budget.Exceeded())
                LogReportFormat(kLogModeError, 0,
                                "Shader '%s' names more than %d new tags, or one longer than %zu bytes; those tags are "
                                "left out",
                                parsedForm.m_Name.c_str(), kMaxNewShaderTagsPerObject, kMaxShaderTagNameLength);
        }
        else
            transfer.Transfer(parsedForm, "m_ParsedForm");
        ShaderPlatformBlobs blobs;
        // Writing uses the caller's tables, or empty ones when the pointer is null, so the same
        // fields are always present. Otherwise the tables are local and end with the call, and
        // only the decompressed data is kept. The cast is needed because the same non-const
        // reference serves both directions.
        ShaderPlatformBlobs& fields = TransferFunction::IsWriting() && blobsToWrite != nullptr
                                          ? const_cast<ShaderPlatformBlobs&>(*blobsToWrite)
                                          : blobs;
        transfer.Transfer(fields.platforms, "platforms");
        transfer.Align();
        transfer.Transfer(fields.offsets, "offsets");
        transfer.Align();
        transfer.Transfer(fields.compressedLengths, "compressedLengths");
        transfer.Align();
        transfer.Transfer(fields.decompressedLengths, "decompressedLengths");
        transfer.Align();
        transfer.Transfer(fields.compressedBlob, "compressedBlob");
        transfer.Align();
        // Needs all five tables, so it cannot move above any of their transfers.
        if constexpr (TransferFunction::IsReading())
            DecompressPlatformBlob(fields, decompressedBlob);
        transfer.Transfer(dependencies, "m_Dependencies");
        transfer.Align();
        // Written data is always marked as baked, whatever the flag in memory says. The local copy
        // keeps writing from changing the caller's flag.
        bool baked = TransferFunction::IsWriting() ? true : shaderIsBaked;
        transfer.Transfer(baked, "m_ShaderIsBaked");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            shaderIsBaked = baked;
    }
}

// The Transfer templates are defined in this source file, so other translation units can link only
// against what is instantiated here.
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedTextureProperty);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedProperty);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedProperties);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedPass);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedSubShader);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedShaderDependency);
CORVA_INSTANTIATE_SHADER_TRANSFER(SerializedShader);
CORVA_INSTANTIATE_SHADER_TRANSFER(ShaderPPtr);
// The remapping branch of TransferShaderFields reaches only the dependencies, so ShaderPPtr needs
// this backend as well.
template void ShaderPPtr::Transfer<PPtrRemapper>(PPtrRemapper&);

// The parameter list has to match the definition of TransferShaderFields exactly, or the
// instantiation names no template.
#define CORVA_INSTANTIATE_SHADER_FIELDS(Backend)                                                                       \
    template void TransferShaderFields<Backend>(Backend&, SerializedShader&, dynamic_array<uint8_t>&,                  \
                                                dynamic_array<ShaderPPtr>&, bool&, const ShaderPlatformBlobs*)
CORVA_INSTANTIATE_SHADER_FIELDS(BinaryStreamWriter);
CORVA_INSTANTIATE_SHADER_FIELDS(BinaryStreamReader);
CORVA_INSTANTIATE_SHADER_FIELDS(BinaryStreamReaderSwapped);
CORVA_INSTANTIATE_SHADER_FIELDS(TypeTreeBuilder);
CORVA_INSTANTIATE_SHADER_FIELDS(TypeTreeConvertingReader);
CORVA_INSTANTIATE_SHADER_FIELDS(PPtrRemapper);

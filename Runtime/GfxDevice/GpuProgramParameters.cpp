/*
 * Collects the parameters a GPU program reads and serialises their current values into a byte
 * buffer that the devices read back. Registration fills the lists, then Finish sorts the values by
 * kind and estimates the buffer size, and both prepare methods rely on that order and those
 * counts. The buffer holds the global value block, one block per constant buffer, the textures,
 * the buffers and the samplers, in that order. PrepareValues can also note patches for a display
 * list, while PrepareValuesFromSheet leaves out what its sheet lacks. The two Apply functions at
 * the end read the texture and sampler blocks.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <algorithm>
#include <cstring>

namespace
{
// Ids above this have one of the top two bits set; AddName keeps them out of the name lists, apart
// from -1.
constexpr int32_t kLastPlainPropertyID = 0x3FFFFFFF;
// Setting both top bits puts the names of built-in textures above the plain ids: slot 3 becomes
// 0xC0000003.
constexpr uint32_t kBuiltinTextureMark = 0xC0000000u;
constexpr int32_t kBufferBlockEnd = -1;
// Indexed by ShaderParamKind. A vector takes 16 bytes and a matrix 64 whatever column or row count
// was registered.
constexpr size_t kValueSizes[3] = {4, 16, 64};

int32_t PropertyID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

// N of a value block: the array size, 1 for a plain value.
uint32_t ValueCount(int32_t arraySize)
{
    return arraySize <= 0 ? 1u : uint32_t(arraySize);
}

// The output of a values buffer: room for the expected size is made at once
// and the rest only when a buffer turns out larger; the array ends at what
// was written.
class ValuesOut
{
public:
    // Output is appended: bytes already in the array stay, and positions count from the start of
    // the array, not from where this output began.
    ValuesOut(dynamic_array<uint8_t>& out, size_t expected) : m_Out(out), m_Used(out.size())
    {
        m_Out.resize(m_Used + expected);
    }
    // Until this runs the array is longer than what was written, so its size means nothing while a
    // ValuesOut is alive.
    ~ValuesOut() { m_Out.resize(m_Used); }
    ValuesOut(const ValuesOut&) = delete;
    ValuesOut& operator=(const ValuesOut&) = delete;

    // The pointer holds only until the next Take, which may move the array. Code that returns to a
    // place later keeps its Position and uses At.
    uint8_t* Take(size_t bytes)
    {
        // Doubling keeps repeated growth rare: with 96 of 100 bytes used, taking 20 resizes to
        // 200, not 116.
        if (m_Used + bytes > m_Out.size())
            m_Out.resize(std::max(m_Used + bytes, 2 * m_Out.size()));
        uint8_t* at = m_Out.data() + m_Used;
        m_Used += bytes;
        return at;
    }
    void U32(uint32_t value) { std::memcpy(Take(4), &value, 4); }
    // Where the next byte goes, from the start of the array.
    size_t Position() const { return m_Used; }
    // The byte at a position taken before.
    uint8_t* At(size_t position) { return m_Out.data() + position; }

private:
    dynamic_array<uint8_t>& m_Out;
    size_t m_Used;
};

// Copying the bytes allows a position that is not aligned for a uint32_t.
uint32_t ReadU32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

bool Patchable(int32_t source)
{
    return source == kPropertySourceGlobal || source == kPropertySourceBuiltin || source == kPropertySourceNotFound;
}

int64_t PatchReference(int32_t nameID, int32_t propertyRef)
{
    // Going through uint32_t stops a negative name id from spreading its sign into the high half.
    // Name 5 at offset 16 gives 0x0000001000000005; a reference of -1 makes the whole result
    // negative.
    return int64_t(uint64_t(uint32_t(propertyRef)) << 32 | uint32_t(nameID));
}

ShaderParamKind KindAt(size_t position, int32_t floats, int32_t vectors)
{
    // Holds only for a list in the order Finish leaves. With 2 floats and 3 vectors, positions 0
    // and 1 are floats, 2 to 4 vectors, and the rest matrices.
    if (position < size_t(floats))
        return kShaderParamFloat;
    return position < size_t(floats) + size_t(vectors) ? kShaderParamVector : kShaderParamMatrix;
}

// One value block; from a sheet alone, parameters it lacks are left out.
// Made for each case, so that the usual one (no recording) tests nothing
// more per value.
template <bool kFromSheet, bool kRecording>
void WriteValueBlock(const dynamic_array<GpuProgramParameters::ValueParameter>& list, int32_t floats, int32_t vectors,
                     const ShaderPropertyLookup& lookup, ValuesOut& out, size_t streamOffset, GfxPatchInfo* patches)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        const GpuProgramParameters::ValueParameter& parameter = list[i];
        const ShaderParamKind kind = KindAt(i, floats, vectors);
        const ShaderValueLookup found = lookup.FindValue(kind, parameter.nameID);
        // Leaving an entry out does not confuse a reader, since each header carries the
        // parameter's own position.
        if (kFromSheet && found.values == nullptr)
            continue;
        const uint32_t count = ValueCount(parameter.arraySize);
        const size_t valueSize = kValueSizes[kind];
        // The program's size bounds the copy on one side and the source's on the other: for 4
        // wanted values and 2 found, 2 are copied and 2 zeroed below. A negative source count
        // becomes 0.
        const uint32_t available = found.values != nullptr ? uint32_t(std::clamp<int64_t>(found.count, 0, count)) : 0u;
        // The low half is the position in the sorted list, not the parameter's index field: 3
        // values at position 2 give 0x00030002. The count is at least 1, so a header cannot equal
        // the end mark 0xFFFF.
        const uint32_t header = count << 16 | uint32_t(i);
        uint8_t* at = out.Take(4 + count * valueSize);
        std::memcpy(at, &header, 4);
        uint8_t* values = at + 4;
        if (available != 0)
            std::memcpy(values, found.values, available * valueSize);
        if (available != count)
            std::memset(values + available * valueSize, 0, (count - available) * valueSize);
        if (kRecording && Patchable(found.source))
        {
            GfxPatch& patch = patches->patches[kind].push_back();
            // Fields that a float, vector or matrix does not use keep their defaults, such as a
            // bufferOffset of -1.
            patch = GfxPatch();
            // Points past the header at the first value. A block of 2 vectors written at position
            // 0 ends at 36, and 36 - 32 gives 4, to which streamOffset is added.
            patch.offset = int64_t(out.Position() - count * valueSize + streamOffset);
            patch.propertyRef = PatchReference(parameter.nameID, found.propertyRef);
            // This is the source's own size, not the copied amount: a property of 10 values read
            // by a program wanting 4 records 10 here and 4 in count.
            patch.arraySize = uint16_t(std::clamp<int32_t>(found.count, 0, 0xFFFF));
            patch.count = uint16_t(count);
            patches->valueTotals[kind] += count;
        }
    }
    out.U32(kValueBlockEnd);
}

// The value bytes of one list in the values buffer.
size_t ValueBlockBytes(const dynamic_array<GpuProgramParameters::ValueParameter>& list, int32_t floats, int32_t vectors)
{
    // Starts with the end mark. One float and an array of 2 vectors come to 4 + 8 + 36 = 48 bytes.
    size_t bytes = 4;
    for (size_t i = 0; i < list.size(); ++i)
        bytes += 4 + ValueCount(list[i].arraySize) * kValueSizes[KindAt(i, floats, vectors)];
    return bytes;
}

// Floats (one column) first, then vectors, then matrices.
void SortAndCount(dynamic_array<GpuProgramParameters::ValueParameter>& list, int32_t& floats, int32_t& vectors,
                  int32_t& matrices)
{
    typedef GpuProgramParameters::ValueParameter Parameter;
    // Vectors are registered with one row, so they come before matrices with more rows. The flag
    // puts a vector before a one-row matrix of the same width, and equal entries keep their
    // registration order.
    const auto less = [](const Parameter& a, const Parameter& b)
    {
        if (a.rowCount != b.rowCount)
            return a.rowCount < b.rowCount;
        if (a.columnCount != b.columnCount)
            return a.columnCount < b.columnCount;
        return (a.flags & GpuProgramParameters::kFlagMatrix) < (b.flags & GpuProgramParameters::kFlagMatrix);
    };
    // A program's lists are short: an insertion sort, stable like the
    // library's, needs no buffer of its own.
    if (list.size() <= 32)
    {
        for (size_t i = 1; i < list.size(); ++i)
        {
            // Copied out because the shifting below overwrites its slot.
            const Parameter moving = list[i];
            size_t at = i;
            for (; at > 0 && less(moving, list[at - 1]); --at)
                list[at] = list[at - 1];
            list[at] = moving;
        }
    }
    else
        std::stable_sort(list.begin(), list.end(), less);
    size_t i = 0;
    while (i < list.size() && list[i].columnCount == 1)
        ++i;
    floats = int32_t(i);
    while (i < list.size() && (list[i].flags & GpuProgramParameters::kFlagMatrix) == 0)
        ++i;
    vectors = int32_t(i) - floats;
    // Whatever follows the two leading runs counts as matrices: 7 entries with 2 of one column and
    // then 3 unflagged give 2, 3 and 2.
    matrices = int32_t(list.size() - i);
}
} // namespace

void GpuProgramParameters::AddName(int32_t nameID, dynamic_array<int32_t>* extraNames)
{
    if (nameID != -1 && (nameID < 0 || nameID > kLastPlainPropertyID))
        return;
    for (dynamic_array<int32_t>* names : {&m_NameIDs, extraNames})
    {
        if (names == nullptr)
            continue;
        // Both lists must already be sorted for this search. Adding 5 to 3, 9 gives 3, 5, 9;
        // adding 9 again changes nothing.
        int32_t* at = std::lower_bound(names->begin(), names->end(), nameID);
        if (at == names->end() || *at != nameID)
            names->insert(at, nameID);
    }
}

dynamic_array<GpuProgramParameters::ValueParameter>*
GpuProgramParameters::ValueList(const char* name, int32_t arraySize, int32_t constantBuffer)
{
    if (arraySize < 0 || arraySize > kMaxArraySize)
    {
        LogReportFormat(kLogModeError, 0, "GPU program parameter '%s' has an array size of %d, outside 0 to %d", name,
                        arraySize, kMaxArraySize);
        return nullptr;
    }
    if (constantBuffer == -1)
        return &m_Values;
    if (constantBuffer < 0 || size_t(constantBuffer) >= m_ConstantBuffers.size())
    {
        LogReportFormat(kLogModeError, 0, "GPU program parameter '%s' names constant buffer %d, which does not exist",
                        name, constantBuffer);
        return nullptr;
    }
    // The pointer leads into an element of m_ConstantBuffers and is lost when that array
    // reallocates, so the callers use it at once.
    return &m_ConstantBuffers[size_t(constantBuffer)].values;
}

void GpuProgramParameters::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
                                          int32_t dimension, int32_t constantBuffer, dynamic_array<int32_t>* extraNames)
{
    // The check comes first, so a refused parameter leaves neither a list entry nor a name behind.
    dynamic_array<ValueParameter>* list = ValueList(name, arraySize, constantBuffer);
    if (list == nullptr)
        return;
    const int32_t nameID = PropertyID(name);
    // One row marks it as no taller than a scalar, and the dimension becomes the column count: 1
    // makes a float for SortAndCount.
    list->push_back(ValueParameter{nameID, index, arraySize, type, 1, uint8_t(dimension), 0});
    AddName(nameID, extraNames);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
                                          int32_t rowCount, int32_t columnCount, int32_t constantBuffer, uint8_t flags,
                                          dynamic_array<int32_t>* extraNames)
{
    dynamic_array<ValueParameter>* list = ValueList(name, arraySize, constantBuffer);
    if (list == nullptr)
        return;
    int perDraw = -1;
    // Runs after ValueList, so a refused matrix leaves its slot untouched and the buffer index
    // used below is known to exist. The first two transforms also stay out of the name lists.
    if (FindPerDrawMatrixParam(name, perDraw))
    {
        PerDrawMatrixSlot& slot = m_PerDrawMatrices[perDraw];
        slot.bindIndex = index;
        slot.rowCount = uint16_t(rowCount);
        slot.columnCount = uint16_t(columnCount);
        if (constantBuffer != -1)
        {
            const ConstantBuffer& buffer = m_ConstantBuffers[size_t(constantBuffer)];
            // Only the low 16 bits of the name id are kept: name 7 at bind index 2 gives
            // 0x00020007.
            slot.constantBuffer = (uint32_t(buffer.nameID) & 0xFFFFu) | uint32_t(buffer.bindIndex) << 16;
        }
        slot.flags = (flags & kFlagPerDrawSlot) != 0 ? 1 : 0;
        // The device sets these two itself at every draw.
        if (perDraw < 2)
            return;
    }
    const int32_t nameID = PropertyID(name);
    list->push_back(ValueParameter{nameID, index, arraySize, type, uint8_t(rowCount), uint8_t(columnCount),
                                   uint8_t(flags | kFlagMatrix)});
    AddName(nameID, extraNames);
}

void GpuProgramParameters::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension,
                                           dynamic_array<int32_t>* extraNames)
{
    const int32_t nameID = PropertyID(name);
    m_Textures.push_back(TextureParameter{nameID, index, samplerIndex, dimension});
    AddName(nameID, extraNames);
}

void GpuProgramParameters::AddUAVParam(const char* name, int32_t index, int32_t originalIndex,
                                       dynamic_array<int32_t>* extraNames)
{
    const int32_t nameID = PropertyID(name);
    // UAVs are only recorded here, with their names; no step of the values buffer writes them.
    m_UAVs.push_back(UAVParameter{nameID, index, originalIndex});
    AddName(nameID, extraNames);
}

void GpuProgramParameters::AddBufferParam(const char* name, int32_t index, int32_t valueA, int32_t valueB,
                                          dynamic_array<int32_t>* extraNames)
{
    const int32_t nameID = PropertyID(name);
    // The values buffer identifies an entry by its position in this list, so the order must not
    // change between preparing a buffer and reading it.
    m_Buffers.push_back(BufferParameter{nameID, index, valueA, valueB});
    AddName(nameID, extraNames);
}

void GpuProgramParameters::Finish()
{
    // A value added after this lies beyond the counts, and KindAt would take it for a matrix of 64
    // bytes. Register first, then call Finish.
    SortAndCount(m_Values, m_FloatCount, m_VectorCount, m_MatrixCount);
    size_t bytes = ValueBlockBytes(m_Values, m_FloatCount, m_VectorCount);
    for (ConstantBuffer& buffer : m_ConstantBuffers)
    {
        SortAndCount(buffer.values, buffer.floatCount, buffer.vectorCount, buffer.matrixCount);
        // PrepareValues writes just an end mark for these kinds. PrepareValuesFromSheet does write
        // instancing buffers, so its output may outgrow this estimate and make ValuesOut grow.
        bytes += buffer.kind != kConstantBufferOrdinary
                     ? 4
                     : ValueBlockBytes(buffer.values, buffer.floatCount, buffer.vectorCount);
    }
    // The last 12 bytes are the texture count, the end mark of the buffers and the sampler count.
    // The sum is a reservation, not an exact length: a buffer entry takes 8 bytes of its 20.
    bytes += 12 * m_Textures.size() + 8 * m_Samplers.size() + 20 * m_Buffers.size() + 12;
    m_ValuesSize = int32_t(std::min<size_t>(bytes, INT32_MAX));
}

bool GpuProgramParameters::PrepareValues(const ShaderPropertyLookup& lookup, dynamic_array<uint8_t>& buffer,
                                         size_t streamOffset, GfxPatchInfo* patches) const
{
    ValuesOut out(buffer, size_t(m_ValuesSize));
    auto block = [&](const dynamic_array<ValueParameter>& list, int32_t floats, int32_t vectors)
    {
        if (patches != nullptr)
            WriteValueBlock<false, true>(list, floats, vectors, lookup, out, streamOffset, patches);
        else
            WriteValueBlock<false, false>(list, floats, vectors, lookup, out, streamOffset, nullptr);
    };
    block(m_Values, m_FloatCount, m_VectorCount);
    for (const ConstantBuffer& constants : m_ConstantBuffers)
    {
        // The empty block keeps one block per constant buffer, so that a reader can match them by
        // position.
        if (constants.kind != kConstantBufferOrdinary)
            out.U32(kValueBlockEnd);
        else
            block(constants.values, constants.floatCount, constants.vectorCount);
    }

    bool unpatchable = false;
    out.U32(uint32_t(m_Textures.size()));
    for (const TextureParameter& texture : m_Textures)
    {
        const ShaderTextureLookup found = lookup.FindTexture(texture.nameID, texture.dimension);
        // Taken before the binding is written, so the patch points at the start of the whole
        // binding and not at its texture id.
        const size_t at = out.Position();
        const GfxTextureBinding binding{texture.index, texture.samplerIndex, found.textureID};
        std::memcpy(out.Take(sizeof(binding)), &binding, sizeof(binding));
        if (patches == nullptr)
            continue;
        // The binding has been written all the same, so the count ahead of the bindings stays
        // right; only the patch is missing, which the result reports. A texture from the
        // material's sheet needs neither.
        if (found.source == kPropertySourceNotFound)
            unpatchable = true;
        else if (found.source == kPropertySourceGlobal || found.source == kPropertySourceBuiltin)
        {
            GfxPatch& patch = patches->patches[kShaderParamTexture].push_back();
            patch = GfxPatch();
            patch.offset = int64_t(at + streamOffset);
            // A built-in slot (also one a sheet's default names) is replayed
            // by its slot: the name of that built-in texture.
            const int32_t name = found.source == kPropertySourceBuiltin
                                     ? int32_t(kBuiltinTextureMark | uint32_t(found.propertyRef))
                                     : texture.nameID;
            patch.propertyRef = PatchReference(name, found.propertyRef);
            patch.bindingIndex = texture.index;
            patch.samplerIndex = texture.samplerIndex;
        }
    }

    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        const BufferParameter& parameter = m_Buffers[i];
        const ShaderBufferLookup found = lookup.FindBuffer(parameter.nameID);
        out.U32(uint32_t(i));
        // Taken after the position, so the patch lands on the value: for an entry at 40 the
        // position fills 40 to 43 and the patch points at 44 plus streamOffset.
        const size_t at = out.Position();
        out.U32(found.value);
        if (patches != nullptr && Patchable(found.source))
        {
            GfxPatch& patch = patches->patches[kShaderParamBuffer].push_back();
            patch = GfxPatch();
            patch.offset = int64_t(at + streamOffset);
            patch.propertyRef = PatchReference(parameter.nameID, found.propertyRef);
            patch.bufferOffset = found.propertyRef;
        }
    }
    // Buffers carry no count ahead of them; this mark of all ones ends the list and cannot be
    // mistaken for a small list position.
    out.U32(uint32_t(kBufferBlockEnd));

    out.U32(uint32_t(m_Samplers.size()));
    // An empty array may have no storage, and memcpy must not be given a null pointer even for 0
    // bytes.
    if (!m_Samplers.empty())
        std::memcpy(out.Take(8 * m_Samplers.size()), m_Samplers.data(), 8 * m_Samplers.size());
    return unpatchable;
}

void GpuProgramParameters::PrepareValuesFromSheet(const ShaderPropertyLookup& sheet,
                                                  dynamic_array<uint8_t>& buffer) const
{
    ValuesOut out(buffer, size_t(m_ValuesSize));
    WriteValueBlock<true, false>(m_Values, m_FloatCount, m_VectorCount, sheet, out, 0, nullptr);
    for (const ConstantBuffer& constants : m_ConstantBuffers)
    {
        // Unlike in PrepareValues, an instancing buffer is filled here too, with whatever the
        // sheet holds for it.
        if (constants.kind == kConstantBufferFilledElsewhere)
            out.U32(kValueBlockEnd);
        else
            WriteValueBlock<true, false>(constants.values, constants.floatCount, constants.vectorCount, sheet, out, 0,
                                         nullptr);
    }

    // The number of textures the sheet has is known only after the loop, so a 0 holds the place.
    // With 3 textures registered and 1 missing, 2 is written over it.
    const size_t countAt = out.Position();
    out.U32(0);
    uint32_t written = 0;
    for (const TextureParameter& texture : m_Textures)
    {
        const ShaderTextureLookup found = sheet.FindTexture(texture.nameID, texture.dimension);
        if (!found.found)
            continue;
        const GfxTextureBinding binding{texture.index, texture.samplerIndex, found.textureID};
        std::memcpy(out.Take(sizeof(binding)), &binding, sizeof(binding));
        ++written;
    }
    std::memcpy(out.At(countAt), &written, 4);

    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        const ShaderBufferLookup found = sheet.FindBuffer(m_Buffers[i].nameID);
        if (!found.found)
            continue;
        // The position in the full list, so skipped buffers do not shift the ones after them.
        out.U32(uint32_t(i));
        out.U32(found.value);
    }
    out.U32(uint32_t(kBufferBlockEnd));
    // No samplers are written from a sheet, but the count must be there for ApplySamplerBlock to
    // read.
    out.U32(0);
}

SubProgramParameters::~SubProgramParameters()
{
    // The second record is owned here and is freed under the label it was allocated with.
    if (m_Second != nullptr)
        CORVA_DELETE(m_Second, kMemShader);
}

GpuProgramParameters& SubProgramParameters::GetOrCreateSecondParameters()
{
    if (m_Second == nullptr)
        m_Second = CORVA_NEW(GpuProgramParameters, kMemShader)();
    return *m_Second;
}

const uint8_t* ApplyTextureBlock(GfxDevice& device, int stage, const uint8_t* block)
{
    const uint32_t count = ReadU32(block);
    static_assert(alignof(GfxTextureBinding) <= 4, "bindings sit on 4-byte boundaries in the values buffer");
    // The bindings are passed in place, without a copy, so the block must start on a 4-byte
    // boundary and stay alive during the call.
    device.SetTextures(stage, int(count), reinterpret_cast<const GfxTextureBinding*>(block + 4));
    return block + 4 + size_t(count) * sizeof(GfxTextureBinding);
}

const uint8_t* ApplySamplerBlock(GfxDevice& device, int stage, const uint8_t* block)
{
    static_assert(sizeof(void*) == sizeof(uint64_t), "sampler entries travel as pointers");
    const uint32_t count = ReadU32(block);
    // The entries sit on 4-byte boundaries only: the device gets an aligned copy.
    constexpr uint32_t kInline = 16;
    // Up to 16 entries stay on the stack; a 17th moves the whole table to the temporary array.
    void* inlineTable[kInline];
    dynamic_array<void*> heapTable(kMemTempAlloc);
    void** table = inlineTable;
    if (count > kInline)
    {
        heapTable.resize(count);
        table = heapTable.data();
    }
    if (count != 0)
        std::memcpy(table, block + 4, size_t(count) * sizeof(void*));
    // The table is local and gone on return, so the device cannot keep the pointer. An empty block
    // still makes the call, with a count of 0.
    device.SetStagePointerTable(stage, int(count), table);
    // The step is taken from the count, not from what the device did: 3 samplers move the position
    // on by 4 + 24 = 28 bytes.
    return block + 4 + size_t(count) * sizeof(uint64_t);
}

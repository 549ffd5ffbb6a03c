/*
 * Holds a recorded command run and lets each replay put fresh shader values into it. The
 * constructor copies the bytes and patches and adds up how much room one replay's values take;
 * EvaluatePatches writes those values into one flat block, and ApplyPatches copies that block over
 * the recorded bytes. The block carries no headers or lengths: both methods walk the same patch
 * arrays in the same order with the same sizes, so a change to one walk needs the same change in
 * the other. Evaluating leaves the list as it is, while applying rewrites m_Bytes in place.
 */
#include "Runtime/GfxDevice/ThreadedDisplayList.h"

#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRenderState.h"

#include <algorithm>
#include <cstring>

namespace
{
// The top two bits of a name choose a built-in table and the low 30 bits are the index in it:
// 0x40000003 is vector 3, 0x80000001 matrix 1, 0xC0000002 texture 2. With both bits clear the name
// belongs to the property sheet.
constexpr uint32_t kBuiltinKindMask = 0xC0000000u;
constexpr uint32_t kBuiltinVectorKind = 0x40000000u;
constexpr uint32_t kBuiltinMatrixKind = 0x80000000u;
constexpr uint32_t kBuiltinTextureKind = 0xC0000000u;
constexpr uint32_t kBuiltinIndexMask = 0x3FFFFFFFu;

// propertyRef packs two values: the name in the low half and a byte offset into the sheet in the
// high half. 0x0000004000000007 gives name 7 and offset 64. With its top bit set the whole
// reference is negative, which the evaluators test to see that it has no usable offset.
int32_t NameOf(const GfxPatch& patch)
{
    return int32_t(uint32_t(uint64_t(patch.propertyRef)));
}

int32_t SheetOffsetOf(const GfxPatch& patch)
{
    return int32_t(uint32_t(uint64_t(patch.propertyRef) >> 32));
}

bool IsBuiltinName(int32_t name)
{
    // -1 has both top bits set and would otherwise pass for a texture name with index 0x3FFFFFFF.
    return name != -1 && (uint32_t(name) & kBuiltinKindMask) != 0;
}

// The bytes of the sheet's value at the offset holding count values of the
// size, or null when they do not lie inside the sheet.
const uint8_t* SheetValues(const ShaderPropertySheet& sheet, int64_t offset, size_t bytes)
{
    // The offset is checked against the size before it is subtracted, so the unsigned difference
    // cannot wrap. In a sheet of 100 bytes, offset 96 leaves 4: a float fits there, a vector of 16
    // bytes does not.
    if (offset < 0 || uint64_t(offset) > sheet.GetValueSize() || sheet.GetValueSize() - size_t(offset) < bytes)
        return nullptr;
    return sheet.GetValueData() + offset;
}

// The sheet's first property of the kind with the name: its value bytes and
// array size.
const uint8_t* FindByName(const ShaderPropertySheet& sheet, int32_t name, ShaderParamKind kind, int& count)
{
    FastPropertyName property;
    property.index = name;
    const int index = sheet.FindProperty(property, kind);
    if (index < 0)
        return nullptr;
    const uint32_t descriptor = sheet.GetDescriptor(index);
    count = ShaderPropertySheet::GetDescriptorCount(descriptor);
    return sheet.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(descriptor);
}

// Writes exactly patch.count values to out whatever the source holds, because EvaluatePatches
// advances by that amount. The source is a built-in table, an offset into the sheet or a search by
// name, in that order of choice; when the chosen one fails, the next is not tried and the fill at
// the end supplies the values.
void EvaluateValues(const GfxPatch& patch, ShaderParamKind kind, const ShaderPropertySheet* sheet,
                    const GfxCachedRenderState& device, uint8_t* out)
{
    const size_t size = ThreadedDisplayList::kPatchValueSizes[kind];
    const uint32_t wanted = patch.count;
    const int32_t name = NameOf(patch);
    size_t copied = 0;
    if (IsBuiltinName(name))
    {
        const uint32_t index = uint32_t(name) & kBuiltinIndexMask;
        const uint32_t table = uint32_t(name) & kBuiltinKindMask;
        // The entries from the index on, as far as the table reaches.
        const uint8_t* values = nullptr;
        size_t available = 0;
        if (table == kBuiltinVectorKind && index < uint32_t(kBuiltinVectorCount))
        {
            values = reinterpret_cast<const uint8_t*>(&device.builtinVectors[index]);
            available = size_t(kBuiltinVectorCount - index) * sizeof(Vector4f);
        }
        else if (table == kBuiltinMatrixKind && index < uint32_t(kBuiltinMatrixCount))
        {
            values = reinterpret_cast<const uint8_t*>(&device.builtinMatrices[index]);
            available = size_t(kBuiltinMatrixCount - index) * sizeof(Matrix4x4f);
        }
        if (values != nullptr)
        {
            // The division drops a value that would reach past the table's end. A matrix asked for
            // where only two vectors remain gives 32 / 64 = 0 copied values, so it becomes an
            // identity matrix.
            copied = std::min<size_t>(wanted, available / size);
            std::memcpy(out, values, copied * size);
        }
    }
    else if (sheet != nullptr && patch.propertyRef >= 0)
    {
        // With an arraySize of 3 and a count of 5, three values are copied and two are filled in
        // below. The range check covers all three at once: if any part lies outside the sheet,
        // none is copied.
        const size_t count = std::min<size_t>(patch.arraySize, wanted);
        if (const uint8_t* values = SheetValues(*sheet, SheetOffsetOf(patch), count * size))
        {
            std::memcpy(out, values, count * size);
            copied = count;
        }
    }
    else if (sheet != nullptr)
    {
        int count = 0;
        if (const uint8_t* values = FindByName(*sheet, name, kind, count))
        {
            // A negative count is raised to 0 before the cast; as a size_t it would be huge, and
            // the minimum would then pick all the wanted values.
            copied = std::min<size_t>(size_t(std::max(count, 0)), wanted);
            std::memcpy(out, values, copied * size);
        }
    }
    // What the source lacks: zeros, or identity matrices.
    for (size_t i = copied; i < wanted; ++i)
    {
        if (kind == kShaderParamMatrix)
        {
            Matrix4x4f identity;
            identity.SetIdentity();
            std::memcpy(out + i * size, &identity, size);
        }
        else
            std::memset(out + i * size, 0, size);
    }
}

// source doubles as the sign that a value was found; it points at the local copy. Without one,
// ResolveTextureBinding is not called and the binding goes out with unit and sampler binding 0.
GfxTextureBinding EvaluateTexture(const GfxPatch& patch, const ShaderPropertySheet* sheet,
                                  const GfxCachedRenderState& device)
{
    GfxTextureBinding binding;
    binding.textureUnit = 0;
    binding.samplerBinding = 0;
    const int32_t name = NameOf(patch);
    const TexEnvData* source = nullptr;
    TexEnvData value;
    if (IsBuiltinName(name))
    {
        const uint32_t index = uint32_t(name) & kBuiltinIndexMask;
        if ((uint32_t(name) & kBuiltinKindMask) == kBuiltinTextureKind && index < uint32_t(kBuiltinTextureCount))
        {
            std::memcpy(&value, &device.builtinTextures[index], sizeof(value));
            source = &value;
        }
    }
    else if (sheet != nullptr && patch.propertyRef >= 0)
    {
        if (const uint8_t* bytes = SheetValues(*sheet, SheetOffsetOf(patch), sizeof(ShaderTextureValue)))
        {
            std::memcpy(&value, bytes, sizeof(value));
            source = &value;
        }
    }
    if (source != nullptr)
        ResolveTextureBinding(*source, patch.bindingIndex, patch.samplerIndex, binding);
    return binding;
}

// Buffers have an offset field of their own and do not use the high half of propertyRef. A missing
// sheet, a failed range check or an unknown name gives 0.
uint32_t EvaluateBuffer(const GfxPatch& patch, const ShaderPropertySheet* sheet)
{
    uint32_t value = 0;
    if (sheet == nullptr)
        return value;
    // A non-negative offset settles the matter: if it lies outside the sheet, the name is not
    // tried.
    if (patch.bufferOffset >= 0)
    {
        if (const uint8_t* bytes = SheetValues(*sheet, patch.bufferOffset, sizeof(value)))
            std::memcpy(&value, bytes, sizeof(value));
        return value;
    }
    int count = 0;
    if (const uint8_t* bytes = FindByName(*sheet, NameOf(patch), kShaderParamBuffer, count))
        std::memcpy(&value, bytes, sizeof(value));
    return value;
}
} // namespace

ThreadedDisplayList::ThreadedDisplayList(MemLabel label, const void* bytes, uint32_t size, const GfxPatchInfo& patches,
                                         bool stagesValid, const uint8_t (&stages)[kShaderStageCount],
                                         int32_t recordedStateValue)
    : m_Label(label), m_References(1), m_Bytes(kMemDynamicArray), m_StagesValid(stagesValid),
      m_RecordedStateValue(recordedStateValue), m_CalledLists(kMemDynamicArray)
{
    m_Bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    for (int kind = 0; kind < kShaderParamKindCount; ++kind)
    {
        m_Patches[kind].set_memory_label(kMemDynamicArray);
        m_Patches[kind].assign(patches.patches[kind].begin(), patches.patches[kind].end());
    }
    for (int kind = 0; kind < 3; ++kind)
    {
        m_ValueTotals[kind] = patches.valueTotals[kind];
        // The totals count values, not patches, since one patch may cover an array. They must
        // equal the sum of the patches' counts, or EvaluatePatches would write another size than
        // the one announced. Two floats, a vector, a matrix and a texture take 8 + 16 + 64 + 12 =
        // 100 bytes.
        m_PatchBlocksSize += m_ValueTotals[kind] * kPatchValueSizes[kind];
    }
    m_PatchBlocksSize += uint32_t(m_Patches[kShaderParamTexture].size()) * kPatchValueSizes[kShaderParamTexture];
    m_PatchBlocksSize += uint32_t(m_Patches[kShaderParamBuffer].size()) * kPatchValueSizes[kShaderParamBuffer];
    std::memcpy(m_Stages, stages, sizeof(m_Stages));
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    // If this was the last reference, the called list is destroyed here too and releases its own
    // called lists in turn.
    for (ThreadedDisplayList* list : m_CalledLists)
        list->Release();
}

void ThreadedDisplayList::Release()
{
    // Whatever any thread did with the list comes before its destruction.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is a member and is gone once the destructor has run, so the free needs a copy.
    const MemLabel label = m_Label;
    CORVA_DELETE(this, label);
}

void ThreadedDisplayList::KeepCalledLists(dynamic_array<ThreadedDisplayList*>& lists)
{
    // The references move over with the pointers, so no count changes; clearing the caller's array
    // keeps them from being released twice.
    m_CalledLists.assign(lists.begin(), lists.end());
    lists.clear();
}

void ThreadedDisplayList::EvaluatePatches(const ShaderPropertySheet* properties, const GfxDevice& device,
                                          uint8_t* out) const
{
    const GfxCachedRenderState& state = device.GetCachedState();
    for (int kind = kShaderParamFloat; kind <= kShaderParamMatrix; ++kind)
        for (const GfxPatch& patch : m_Patches[kind])
        {
            EvaluateValues(patch, ShaderParamKind(kind), properties, state, out);
            // This steps over the filled-in values as well as the copied ones, which keeps every
            // later value at the place where ApplyPatches looks for it.
            out += size_t(patch.count) * kPatchValueSizes[kind];
        }
    for (const GfxPatch& patch : m_Patches[kShaderParamTexture])
    {
        const GfxTextureBinding binding = EvaluateTexture(patch, properties, state);
        std::memcpy(out, &binding, sizeof(binding));
        out += sizeof(binding);
    }
    for (const GfxPatch& patch : m_Patches[kShaderParamBuffer])
    {
        const uint32_t value = EvaluateBuffer(patch, properties);
        std::memcpy(out, &value, sizeof(value));
        out += sizeof(value);
    }
}

void ThreadedDisplayList::ApplyPatches(const uint8_t* blocks)
{
    for (int kind = 0; kind < kShaderParamKindCount; ++kind)
        for (const GfxPatch& patch : m_Patches[kind])
        {
            const size_t bytes =
                kind <= kShaderParamMatrix ? size_t(patch.count) * kPatchValueSizes[kind] : kPatchValueSizes[kind];
            // The offsets come from the recording itself; one outside it would write past the list.
            if (patch.offset >= 0 && uint64_t(patch.offset) <= m_Bytes.size() &&
                m_Bytes.size() - size_t(patch.offset) >= bytes)
                std::memcpy(m_Bytes.data() + patch.offset, blocks, bytes);
            else
                ReportLogEntryOnce("ThreadedDisplayList: a patch lies outside the recorded commands; it is skipped",
                                   kLogModeError, 0);
            // A skipped patch still uses up its share of the block; otherwise each later patch
            // would receive the values of an earlier one.
            blocks += bytes;
        }
}

void ThreadedDisplayList::Call(const ShaderPropertySheet* properties)
{
    // The cast gives null for a device of another type as well as for no device; the list is then
    // reported and not replayed.
    GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(GetGfxDevice());
    if (client == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError,
                            "ThreadedDisplayList: a display list is replayed only through the "
                            "threaded client");
    client->CallDisplayList(*this, properties);
}

/*
 * Draws many renderers with one shader pass as instanced draws, feeding the pass arrays that hold
 * one value per instance. A layout is first computed from the pass's programs: how many instances
 * fit, which built-in arrays are read and which named properties are instanced. Both draw paths
 * then cut their input into batches of that size, fill arrays in property sheets, set them on the
 * device and issue draws. One path gathers values from render nodes and their property blocks; the
 * other takes them from a sheet that already holds arrays. A separate atomic flag mirrors the
 * device's instancing capability.
 */
#include "Runtime/GfxDevice/GpuInstancing.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
// The position in this table is the bit number in a layout's built-in mask and also the index into
// the kinds below and into the resolved names. The drawing code addresses the two matrix entries
// directly as 3 and 4, so a reordering has to be carried through all of these places.
const char* const kBuiltinNameTexts[kInstancingBuiltinCount] = {"corva_LODFadeArray", "corva_SpriteFlipArray",
                                                                "corva_SpriteRendererColorArray",
                                                                "corva_ObjectToWorldArray", "corva_WorldToObjectArray"};
const InstancedPropertyKind kBuiltinKinds[kInstancingBuiltinCount] = {
    kInstancedFloat, kInstancedVector, kInstancedVector, kInstancedMatrix, kInstancedMatrix};

// Resolves the texts to name ids once, when the static object is constructed, so later code
// compares ids instead of strings.
struct InstancingNames
{
    FastPropertyName builtins[kInstancingBuiltinCount];
    FastPropertyName baseInstanceID;

    InstancingNames()
    {
        for (int i = 0; i < kInstancingBuiltinCount; ++i)
            builtins[i].Init(kBuiltinNameTexts[i]);
        baseInstanceID.Init("corva_BaseInstanceID");
    }
};
InstancingNames s_Names;

// Relaxed access is enough because the flag stands alone: no other data is published through it.
// It reads false until the first update.
std::atomic<bool> s_InstancingSupported{false};

void InitializeInstancing(void*)
{
    EngineCallbacks::Get().graphicsCapabilitiesKnown.Register(&UpdateInstancingSupport);
}

void CleanupInstancing(void*)
{
    EngineCallbacks::Get().graphicsCapabilitiesKnown.Unregister(&UpdateInstancingSupport);
}

RegisterRuntimeInitializeAndCleanup s_InstancingRegistration(&InitializeInstancing, &CleanupInstancing);

// A sheet holds at most this many elements per array.
constexpr uint32_t kMaxSheetArray = uint32_t(ShaderPropertySheet::kMaxArraySize);

// Bytes of one instance's value: 4 for a float, 16 for a vector, 64 for a matrix. Properties that
// are not instanced take 0 bytes.
uint32_t ElementSize(int32_t kind)
{
    switch (kind)
    {
    case kInstancedFloat:
        return 4;
    case kInstancedVector:
        return 16;
    case kInstancedMatrix:
        return 64;
    }
    return 0;
}

// List kinds start at 1 because 0 means not instanced, while sheet kinds start one lower.
// kInstancedFloat (1) maps to 0 and kInstancedMatrix (3) to 2. Callers must filter out
// kInstancedNone first, as it would give -1.
ShaderPropertyKind SheetKind(int32_t kind)
{
    return ShaderPropertyKind(kind - 1);
}

// The builtin bit of a name, -1 for other names.
int BuiltinBit(int32_t nameID)
{
    for (int i = 0; i < kInstancingBuiltinCount; ++i)
        if (s_Names.builtins[i].index == nameID)
            return i;
    return -1;
}

// Sorts by name id and keeps one entry per id. The stable sort leaves equal ids in the order they
// were added and std::unique keeps the first of them, so whichever entry was pushed earlier
// decides the kind.
void SortUnique(dynamic_array<InstancedProperty>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const InstancedProperty& a, const InstancedProperty& b) { return a.nameID < b.nameID; });
    auto end = std::unique(list.begin(), list.end(),
                           [](const InstancedProperty& a, const InstancedProperty& b) { return a.nameID == b.nameID; });
    list.resize(size_t(end - list.begin()));
}

// Binary search, valid only on a list that SortUnique has ordered. Gives null for an id the pass
// does not read.
const InstancedProperty* FindInList(const InstancingLayout& layout, int32_t nameID)
{
    const InstancedProperty* begin = layout.properties.begin();
    const InstancedProperty* end = layout.properties.end();
    const InstancedProperty* found =
        std::lower_bound(begin, end, nameID, [](const InstancedProperty& p, int32_t id) { return p.nameID < id; });
    return found != end && found->nameID == nameID ? found : nullptr;
}

// The bytes of a property's first value, null when the sheet lacks it.
const uint8_t* SheetValue(const ShaderPropertySheet* sheet, FastPropertyName name, int32_t kind)
{
    if (sheet == nullptr)
        return nullptr;
    const int index = sheet->FindProperty(name, SheetKind(kind));
    if (index < 0)
        return nullptr;
    return sheet->GetValueData() + ShaderPropertySheet::GetDescriptorOffset(sheet->GetDescriptor(index));
}

// The value at a known property index, checked: a sheet of another layout
// is looked up by name instead.
const uint8_t* SheetValueAt(const ShaderPropertySheet* sheet, int index, FastPropertyName name, int32_t kind)
{
    if (sheet == nullptr)
        return nullptr;
    const ShaderPropertyKind sheetKind = SheetKind(kind);
    // The range test comes first: it proves that the index lies inside this sheet and has the
    // right kind before the name at that index is read.
    if (index >= sheet->GetKindStart(sheetKind) && index < sheet->GetKindStart(sheetKind + 1) &&
        sheet->GetName(index) == name)
        return sheet->GetValueData() + ShaderPropertySheet::GetDescriptorOffset(sheet->GetDescriptor(index));
    return SheetValue(sheet, name, kind);
}

// Both sheets (or neither) with the same properties in the same places.
bool SameSheetLayout(const ShaderPropertySheet* a, const ShaderPropertySheet* b)
{
    // Also covers two nulls, which count as the same layout.
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    // The inclusive bound compares the end of the last kind too, so the sheets agree on their
    // number of properties. std::equal below relies on that, since it is given no end for the
    // second name list.
    for (int kind = 0; kind <= kShaderPropertyKindCount; ++kind)
        if (a->GetKindStart(kind) != b->GetKindStart(kind))
            return false;
    return std::equal(a->GetNames().begin(), a->GetNames().end(), b->GetNames().begin());
}

// One per-instance array of a batch.
struct InstancedArray
{
    FastPropertyName name;
    int32_t kind;
    // -1 for a property of the list.
    int builtin;
};

// Instanced list properties come first, then the built-ins in bit order. The caller keeps a
// parallel list of byte buffers, so an array's position here is also its buffer's position.
void CollectArrays(const InstancingLayout& layout, dynamic_array<InstancedArray>& out)
{
    for (const InstancedProperty& property : layout.properties)
        if (property.kind != kInstancedNone)
        {
            FastPropertyName name;
            name.index = property.nameID;
            out.push_back(InstancedArray{name, property.kind, -1});
        }
    for (int bit = 0; bit < kInstancingBuiltinCount; ++bit)
        if ((layout.builtinMask & (1u << bit)) != 0)
            out.push_back(InstancedArray{s_Names.builtins[bit], kBuiltinKinds[bit], bit});
}

// Writes one instance's value of a built-in array; the case numbers are the bit numbers. The
// output must have room for the element size of that built-in.
void FillBuiltin(int bit, const BatchRenderNode& node, uint8_t* out)
{
    switch (bit)
    {
    case 0:
    {
        const float value = InstancingLODFadeValue(node.lodFade);
        std::memcpy(out, &value, 4);
        break;
    }
    case 1:
    {
        // The fourth component is left as it is.
        const float flip[3] = {1.0f - 2.0f * float(node.spriteFlipX), 1.0f - 2.0f * float(node.spriteFlipY), 0.0f};
        std::memcpy(out, flip, sizeof(flip));
        break;
    }
    case 2:
    {
        const float color[4] = {node.spriteColor.r, node.spriteColor.g, node.spriteColor.b, node.spriteColor.a};
        std::memcpy(out, color, sizeof(color));
        break;
    }
    case 3:
        std::memcpy(out, node.worldMatrix.GetPtr(), 64);
        break;
    case 4:
    {
        // The inverse is worked out per instance from the node's world matrix, so it cannot
        // disagree with the object-to-world array.
        Matrix4x4f inverse;
        Matrix4x4f::InvertAffine(node.worldMatrix, inverse);
        std::memcpy(out, inverse.GetPtr(), 64);
        break;
    }
    }
}

// Fills instances [first, first + count) of the batch's arrays from the
// nodes of one data run.
void FillDataRun(const InstancingLayout& layout, const dynamic_array<InstancedArray>& arrays,
                 dynamic_array<uint8_t>* values, const BatchRenderNode* nodes, const BatchRunEntry* entries,
                 uint32_t first, uint32_t count)
{
    // The nodes of a run share one sheet layout, so the first node can answer for all of them
    // whether a property is present and at which index.
    const BatchRenderNode& firstNode = nodes[entries[0].nodeIndex];
    for (size_t a = 0; a < arrays.size(); ++a)
    {
        const InstancedArray& array = arrays[a];
        const uint32_t size = ElementSize(array.kind);
        // Instances are packed without gaps: with first = 3 and 16-byte vectors, writing starts at
        // byte 48.
        uint8_t* out = values[a].data() + size_t(first) * size;
        if (array.builtin >= 0)
        {
            for (uint32_t i = 0; i < count; ++i)
                FillBuiltin(array.builtin, nodes[entries[i].nodeIndex], out + size_t(i) * size);
            continue;
        }
        const ShaderPropertySheet* firstSheet = firstNode.propertyBlock;
        const int index = firstSheet != nullptr ? firstSheet->FindProperty(array.name, SheetKind(array.kind)) : -1;
        // The block has the property: each node's own value is used, then the layout's default,
        // then zeros. The index found once is reused, which saves a name search per node.
        if (index >= 0)
        {
            const uint8_t* fallback = SheetValue(layout.defaultSheet, array.name, array.kind);
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint8_t* value =
                    SheetValueAt(nodes[entries[i].nodeIndex].propertyBlock, index, array.name, array.kind);
                if (value == nullptr)
                    value = fallback;
                if (value != nullptr)
                    std::memcpy(out + size_t(i) * size, value, size);
                else
                    std::memset(out + size_t(i) * size, 0, size);
            }
            continue;
        }
        // No node of the run carries the property, so one default value, or zeros without a
        // default, is repeated for the whole run.
        const uint8_t* value = SheetValue(layout.defaultSheet, array.name, array.kind);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (value != nullptr)
                std::memcpy(out + size_t(i) * size, value, size);
            else
                std::memset(out + size_t(i) * size, 0, size);
        }
    }
}

// Comparing neighbours is enough to keep a whole run uniform, because equality of layout and of
// key carries over from one node to the next.
bool DataRunBreaks(const BatchRenderNode& previous, const BatchRenderNode& next)
{
    return !SameSheetLayout(previous.propertyBlock, next.propertyBlock) || previous.instanceKey != next.instanceKey;
}

// The caller owns the returned reference and must call Release on it, as each user in this code
// does.
ShaderPropertySheet* NewSheet()
{
    return CORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
}

void DrawInstances(GfxDevice& device, const InstancedDrawArgs& args, uint32_t instances)
{
    // Works on a copy, so the instance count does not leak into the caller's arguments and the
    // next batch starts from the same range.
    DrawBuffersRange range = args.range;
    range.instanceCount = instances;
    device.DrawBuffers(args.indexBuffer, args.streams, args.streamCount, &range, 1, args.declaration, args.channelMask);
}
} // namespace

bool IsInstancingSupported()
{
    return s_InstancingSupported.load(std::memory_order_relaxed);
}

void UpdateInstancingSupport()
{
    s_InstancingSupported.store((GetGraphicsCaps().shaderCaps & kShaderCapsInstancing) != 0, std::memory_order_relaxed);
}

// The default sheet pointer is left untouched, so recomputing a layout keeps the defaults it was
// given.
void ResetInstancingLayout(InstancingLayout& layout)
{
    layout.maxInstances = 0;
    layout.builtinMask = 0;
    layout.instancedPropertyCount = 0;
    layout.bytesPerInstance = 0;
    layout.properties.clear();
}

// Works in two passes over the stages. The first collects the instanced arrays and sizes; the
// second appends the names read without instancing. The counts and bytes are taken between the
// two, so the appended names do not affect them.
void ComputeInstancingLayout(InstancingLayout& layout, const GpuProgramParameters* const stages[kShaderStageCount])
{
    ResetInstancingLayout(layout);
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (stages[stage] == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBuffer& buffer : stages[stage]->m_ConstantBuffers)
        {
            if (buffer.kind != GpuProgramParameters::kConstantBufferInstancing)
                continue;
            for (const GpuProgramParameters::ValueParameter& value : buffer.values)
            {
                // Parameters of an instancing buffer that are not arrays have no per-instance slot
                // and do not limit the batch size.
                if (value.arraySize <= 0)
                    continue;
                const uint32_t size = uint32_t(value.arraySize);
                // Zero stands for no array seen yet. After that the smallest size wins, because an
                // instance index must be valid in all arrays: sizes 500 and 250 give 250.
                layout.maxInstances = layout.maxInstances == 0 ? size : std::min(layout.maxInstances, size);
                const int bit = BuiltinBit(value.nameID);
                if (bit >= 0)
                    layout.builtinMask |= 1u << bit;
                else
                {
                    // The matrix flag is tested before the column count. A single column makes a
                    // float, and any other count takes a full vector slot.
                    const int32_t kind = (value.flags & GpuProgramParameters::kFlagMatrix) != 0 ? kInstancedMatrix
                                         : value.columnCount == 1                               ? kInstancedFloat
                                                                                                : kInstancedVector;
                    layout.properties.push_back(InstancedProperty{value.nameID, kind});
                }
            }
        }
    }
    // Without an instanced array the layout stays in its reset state, and both draw functions
    // return early on a zero maximum.
    if (layout.maxInstances == 0)
    {
        layout.properties.clear();
        layout.builtinMask = 0;
        return;
    }
    // Duplicates must go before the bytes are summed: a property read by both the vertex and the
    // fragment stage would otherwise count twice.
    SortUnique(layout.properties);
    uint32_t bytes = 0;
    for (const InstancedProperty& property : layout.properties)
        bytes += ElementSize(property.kind);
    uint32_t builtins = 0;
    for (int bit = 0; bit < kInstancingBuiltinCount; ++bit)
        if ((layout.builtinMask & (1u << bit)) != 0)
        {
            ++builtins;
            bytes += ElementSize(kBuiltinKinds[bit]);
        }
    // For example, one float, one vector and the object-to-world built-in give a count of 3 and 4
    // + 16 + 64 = 84 bytes per instance.
    layout.instancedPropertyCount = uint32_t(layout.properties.size()) + builtins;
    layout.bytesPerInstance = bytes;

    // What the pass reads without instancing, so that a renderer's value of
    // it is seen; an instanced entry of the same id sorts first and stays.
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (stages[stage] == nullptr)
            continue;
        for (const GpuProgramParameters::ValueParameter& value : stages[stage]->m_Values)
            layout.properties.push_back(InstancedProperty{value.nameID, kInstancedNone});
        for (const GpuProgramParameters::ConstantBuffer& buffer : stages[stage]->m_ConstantBuffers)
            if (buffer.kind != GpuProgramParameters::kConstantBufferInstancing)
                for (const GpuProgramParameters::ValueParameter& value : buffer.values)
                    layout.properties.push_back(InstancedProperty{value.nameID, kInstancedNone});
    }
    // The list was extended after its first sort, so it is sorted again for the binary search.
    SortUnique(layout.properties);
}

// Tells whether a renderer's sheet can be folded into per-instance arrays. Names the pass does not
// read are ignored.
bool IsSheetInstancingCompatible(const InstancingLayout& layout, const ShaderPropertySheet& sheet)
{
    const int count = sheet.GetPropertyCount();
    // Properties of a kind after matrix have no per-instance form, so the matrix range must end
    // exactly at the property count.
    if (sheet.GetKindStart(kShaderParamMatrix + 1) != count)
        return false;
    // A value that is itself an array cannot become one element of a per-instance array.
    for (int index = 0; index < count; ++index)
        if (ShaderPropertySheet::GetDescriptorCount(sheet.GetDescriptor(index)) != 1)
            return false;
    for (int kind = kShaderParamFloat; kind <= kShaderParamMatrix; ++kind)
        for (int index = sheet.GetKindStart(kind); index < sheet.GetKindStart(kind + 1); ++index)
        {
            const InstancedProperty* found = FindInList(layout, sheet.GetName(index).index);
            // Adding 1 reverses SheetKind. A property the pass reads without instancing has kind
            // 0, never matches and so rejects the sheet; an instanced one must match in kind.
            if (found != nullptr && found->kind != kind + 1)
                return false;
        }
    return true;
}

// Zero and negative fades are returned with the sign flipped, unrounded: -0.3 gives 0.3. Positive
// fades are rounded down to sixteenths and capped at 15/16: 0.3 becomes floor(4.8) = 4, thus 0.25,
// and 1.0 becomes 0.9375 rather than 1.
float InstancingLODFadeValue(float fade)
{
    if (fade <= 0.0f)
        return -fade;
    return std::min(std::floor(16.0f * fade), 15.0f) * 0.0625f;
}

// Splits the entries into batches, and each batch in two independent ways: data runs, which share
// a sheet layout and decide how values are fetched, and draw ranges, which share a draw key and
// entry value and decide where a new draw starts.
void DrawInstancedNodes(const InstancingLayout& layout, const BatchRenderNode* nodes, const BatchRunEntry* entries,
                        uint32_t count, InstancedDrawArgs& args, InstancedDrawSetupFunc setup)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || nodes == nullptr || entries == nullptr || count == 0 || layout.maxInstances == 0)
        return;
    // The guard above ensures a maximum of at least 1, so the batch loop advances.
    const uint32_t batchLimit = std::min(layout.maxInstances, kMaxSheetArray);
    // Winding is set once from the first entry and holds for all draws of this call, so the
    // entries passed together need to agree on the sign of their scale.
    device->SetInvertWinding((nodes[entries[0].nodeIndex].transformType & kTransformOddNegativeScale) != 0);

    dynamic_array<InstancedArray> arrays(kMemTempAlloc);
    CollectArrays(layout, arrays);
    // Kept outside the batch loop so that the buffers are reused from batch to batch.
    dynamic_array<dynamic_array<uint8_t>> values(kMemTempAlloc);
    values.resize(arrays.size(), dynamic_array<uint8_t>(kMemTempAlloc));

    ShaderPropertySheet* baseSheet = NewSheet();
    // Lives outside the loops because a setup result stays in force until the key changes, even
    // across a batch boundary.
    bool drawing = false;
    // With 1200 entries and a limit of 500 the batches hold 500, 500 and 200 instances.
    for (uint32_t batchStart = 0; batchStart < count; batchStart += batchLimit)
    {
        const uint32_t batchCount = std::min(batchLimit, count - batchStart);
        const BatchRunEntry* batch = entries + batchStart;

        // One sheet of per-instance arrays serves every draw range of the batch.
        // Zeroed first: the flip array leaves its fourth components alone.
        for (size_t a = 0; a < arrays.size(); ++a)
        {
            values[a].resize(size_t(batchCount) * ElementSize(arrays[a].kind));
            std::memset(values[a].data(), 0, values[a].size());
        }
        for (uint32_t runStart = 0; runStart < batchCount;)
        {
            uint32_t runEnd = runStart + 1;
            while (runEnd < batchCount &&
                   !DataRunBreaks(nodes[batch[runEnd - 1].nodeIndex], nodes[batch[runEnd].nodeIndex]))
                ++runEnd;
            FillDataRun(layout, arrays, values.data(), nodes, batch + runStart, runStart, runEnd - runStart);
            runStart = runEnd;
        }
        // A new sheet per batch, not written to again once it is handed to the device. The base
        // sheet is rewritten for each drawn range instead, which is why it goes through the
        // copying call.
        ShaderPropertySheet* instanceSheet = NewSheet();
        for (size_t a = 0; a < arrays.size(); ++a)
            instanceSheet->SetArrayProperty(arrays[a].name, SheetKind(arrays[a].kind), values[a].data(),
                                            int(batchCount));
        device->SetShaderPropertiesShared(*instanceSheet);
        instanceSheet->Release();

        for (uint32_t rangeStart = 0; rangeStart < batchCount;)
        {
            const BatchRunEntry& entry = batch[rangeStart];
            const BatchRenderNode& node = nodes[entry.nodeIndex];
            uint32_t rangeEnd = rangeStart + 1;
            while (rangeEnd < batchCount && nodes[batch[rangeEnd].nodeIndex].drawKey == node.drawKey &&
                   batch[rangeEnd].value == entry.value)
                ++rangeEnd;
            // The key is compared with the previous entry of the whole list, not of the batch. If
            // 600 entries share a key and the limit is 500, the range at position 500 matches
            // entry 499 and setup is not called again.
            const uint32_t position = batchStart + rangeStart;
            const bool keyChanged = position == 0 || nodes[entries[position - 1].nodeIndex].drawKey != node.drawKey ||
                                    entries[position - 1].value != entry.value;
            // Setup receives the arguments by reference and may change them for the following
            // draws. When it returns false, ranges are skipped until the next key change; a null
            // setup means that everything is drawn.
            if (keyChanged)
                drawing = setup == nullptr || setup(node.renderer, args, entry.value);
            if (drawing)
            {
                // The offset counts from the start of the batch, because the arrays restart there.
                // A range starting at element 3 passes 3.5, which truncates to 3.
                baseSheet->SetFloat(s_Names.baseInstanceID, float(rangeStart) + 0.5f);
                device->SetShaderPropertiesCopied(*baseSheet);
                DrawInstances(*device, args, rangeEnd - rangeStart);
            }
            rangeStart = rangeEnd;
        }
    }
    baseSheet->Release();
}

// The length of the sheet's object-to-world array sets the instance count. Other instanced
// properties may have fewer elements or be absent; the gaps are filled from the default sheet, or
// with zeros.
void DrawInstancedMatrices(const InstancingLayout& layout, const ShaderPropertySheet& sheet,
                           const InstancedDrawArgs& draw)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || layout.maxInstances == 0)
        return;
    const FastPropertyName& objectToWorld = s_Names.builtins[3];
    const int matrixIndex = sheet.FindProperty(objectToWorld, kShaderParamMatrix);
    const uint32_t matrixCount =
        matrixIndex >= 0 ? uint32_t(ShaderPropertySheet::GetDescriptorCount(sheet.GetDescriptor(matrixIndex))) : 0;
    // Sheet values are 4-byte aligned: matrices are copied out, not read in place.
    const uint8_t* matrices =
        matrixIndex >= 0
            ? sheet.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(sheet.GetDescriptor(matrixIndex))
            : nullptr;

    // Every batch below places its first instance at element 0, so one base id of 0 serves the
    // whole call. It is set even when there turn out to be no matrices to draw.
    ShaderPropertySheet* baseSheet = NewSheet();
    baseSheet->SetFloat(s_Names.baseInstanceID, 0.0f);
    device->SetShaderPropertiesCopied(*baseSheet);
    baseSheet->Release();
    if (matrixCount == 0)
        return;

    const uint32_t batchLimit = std::min(layout.maxInstances, kMaxSheetArray);
    struct Given
    {
        FastPropertyName name;
        int32_t kind;
        const uint8_t* values;
        uint32_t count;
        const uint8_t* fallback;
    };
    // Instanced properties are split by whether the sheet holds them with the expected kind. The
    // value pointers refer into the caller's sheet and the default sheet, which must both stay
    // unchanged during the call.
    dynamic_array<Given> given(kMemTempAlloc);
    dynamic_array<InstancedProperty> missing(kMemTempAlloc);
    for (const InstancedProperty& property : layout.properties)
    {
        if (property.kind == kInstancedNone)
            continue;
        FastPropertyName name;
        name.index = property.nameID;
        const int index = sheet.FindProperty(name, SheetKind(property.kind));
        if (index < 0)
        {
            missing.push_back(property);
            continue;
        }
        const uint32_t descriptor = sheet.GetDescriptor(index);
        given.push_back(Given{name, property.kind,
                              sheet.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(descriptor),
                              uint32_t(ShaderPropertySheet::GetDescriptorCount(descriptor)),
                              SheetValue(layout.defaultSheet, name, property.kind)});
    }

    // Scratch memory shared by the two helpers and the batch loop. Each fill has to be passed to a
    // sheet before the next one overwrites it.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Fills the scratch buffer with count copies of one value, or with zeros when the value is
    // null.
    const auto repeat = [&](const uint8_t* value, uint32_t size, uint32_t count)
    {
        bytes.resize(size_t(count) * size);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (value != nullptr)
                std::memcpy(bytes.data() + size_t(i) * size, value, size);
            else
                std::memset(bytes.data() + size_t(i) * size, 0, size);
        }
    };
    const bool withInverse = (layout.builtinMask & kInstancingWorldToObject) != 0;
    // Inverts count matrices starting at element first of the sheet's array and stores them as the
    // world-to-object array of the target.
    const auto setInverses = [&](ShaderPropertySheet& target, uint32_t first, uint32_t count)
    {
        bytes.resize(size_t(count) * 64);
        for (uint32_t i = 0; i < count; ++i)
        {
            Matrix4x4f matrix;
            Matrix4x4f inverse;
            std::memcpy(matrix.GetPtr(), matrices + size_t(first + i) * 64, 64);
            Matrix4x4f::InvertAffine(matrix, inverse);
            std::memcpy(bytes.data() + size_t(i) * 64, inverse.GetPtr(), 64);
        }
        target.SetArrayProperty(s_Names.builtins[4], kShaderParamMatrix, bytes.data(), int(count));
    };

    if (!missing.empty())
    {
        // The size of the largest batch, so these arrays are set once and cover the shorter
        // batches as well: 1200 matrices with a limit of 500 need 500 copies.
        const uint32_t count = std::min(matrixCount, batchLimit);
        ShaderPropertySheet* defaults = NewSheet();
        for (const InstancedProperty& property : missing)
        {
            FastPropertyName name;
            name.index = property.nameID;
            repeat(SheetValue(layout.defaultSheet, name, property.kind), ElementSize(property.kind), count);
            defaults->SetArrayProperty(name, SheetKind(property.kind), bytes.data(), int(count));
        }
        device->SetShaderPropertiesShared(*defaults);
        defaults->Release();
    }

    for (uint32_t first = 0; first < matrixCount; first += batchLimit)
    {
        const uint32_t count = std::min(batchLimit, matrixCount - first);
        // The caller's sheet can be used directly only for the first batch, since its arrays begin
        // at element 0, and only if each given property is long enough. The matrix array needs no
        // test, as the batch size is derived from it.
        bool givenHoldsBatch = first == 0;
        for (const Given& property : given)
            givenHoldsBatch = givenHoldsBatch && property.count >= count;
        if (givenHoldsBatch)
        {
            device->SetShaderPropertiesShared(sheet);
            if (withInverse)
            {
                // The caller's sheet is const, so the computed inverses go into a sheet of their
                // own.
                ShaderPropertySheet* inverseSheet = NewSheet();
                setInverses(*inverseSheet, first, count);
                device->SetShaderPropertiesShared(*inverseSheet);
                inverseSheet->Release();
            }
        }
        else
        {
            ShaderPropertySheet* batchSheet = NewSheet();
            for (const Given& property : given)
            {
                const uint32_t size = ElementSize(property.kind);
                bytes.resize(size_t(count) * size);
                for (uint32_t i = 0; i < count; ++i)
                {
                    uint8_t* out = bytes.data() + size_t(i) * size;
                    // With 1200 matrices, a limit of 500 and a property of 600 elements, the batch
                    // at 500 takes elements 500 to 599 from the sheet and uses the fallback for
                    // its other 400 instances. The batch at 1000 uses the fallback throughout.
                    if (first + i < property.count)
                        std::memcpy(out, property.values + size_t(first + i) * size, size);
                    else if (property.fallback != nullptr)
                        std::memcpy(out, property.fallback, size);
                    else
                        std::memset(out, 0, size);
                }
                batchSheet->SetArrayProperty(property.name, SheetKind(property.kind), bytes.data(), int(count));
            }
            if ((layout.builtinMask & kInstancingObjectToWorld) != 0)
                batchSheet->SetArrayProperty(objectToWorld, kShaderParamMatrix, matrices + size_t(first) * 64,
                                             int(count));
            if (withInverse)
                setInverses(*batchSheet, first, count);
            device->SetShaderPropertiesShared(*batchSheet);
            batchSheet->Release();
        }
        DrawInstances(*device, draw, count);
    }
}

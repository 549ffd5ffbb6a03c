/*
 * Maps shader parameter names to indices through four tables (per-draw matrices, vectors,
 * matrices, textures) and maps indices back to names from the constant arrays. NameTable::Build
 * merges names with their aliases, sorts them and fills a hash index, which Find then probes. The
 * four tables live in one heap record behind s_Record: Create publishes it, GetRecord creates it
 * on demand and Destroy takes it away. An index is a position in a name array, so the arrays, the
 * alias indices and the device's cached state have to change together. Index-to-name lookups read
 * the arrays directly and need no record.
 */
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>

namespace
{
const char kNotInitialized[] = "<noninit>";

// Four of these names also stand in kMatrixNames under other indices: glstate_matrix_projection is
// 4 here and 0 there. An index therefore means something only together with the table it came
// from.
const char* const kPerDrawMatrixNames[] = {
    "corva_ObjectToWorld", "corva_WorldToObject",       "corva_MatrixV",
    "corva_MatrixInvV",    "glstate_matrix_projection", "corva_MatrixVP",
};

// The position is the index. Inserting or moving a name shifts every later one, and the numbers in
// kVectorAliases and kVectorArrayAliases have to follow; the size check below catches a changed
// count but not a changed order.
const char* const kVectorNames[] = {
    "corva_LightColor0",
    "corva_LightColor1",
    "corva_LightColor2",
    "corva_LightColor3",
    "corva_LightColor4",
    "corva_LightColor5",
    "corva_LightColor6",
    "corva_LightColor7",
    "corva_LightPosition0",
    "corva_LightPosition1",
    "corva_LightPosition2",
    "corva_LightPosition3",
    "corva_LightPosition4",
    "corva_LightPosition5",
    "corva_LightPosition6",
    "corva_LightPosition7",
    "corva_SpotDirection0",
    "corva_SpotDirection1",
    "corva_SpotDirection2",
    "corva_SpotDirection3",
    "corva_SpotDirection4",
    "corva_SpotDirection5",
    "corva_SpotDirection6",
    "corva_SpotDirection7",
    "corva_LightAtten0",
    "corva_LightAtten1",
    "corva_LightAtten2",
    "corva_LightAtten3",
    "corva_LightAtten4",
    "corva_LightAtten5",
    "corva_LightAtten6",
    "corva_LightAtten7",
    "corva_VertexLightParams",
    "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0",
    "_LightColor0",
    "_WorldSpaceCameraPos",
    "corva_WorldTransformParams",
    "_ProjectionParams",
    "_ScreenParams",
    "_ZBufferParams",
    "corva_OrthoParams",
    "_LightPositionRange",
    "corva_Ambient",
    "corva_LightmapFade",
    "corva_OcclusionMaskSelector",
    "corva_ProbesOcclusion",
    "_ShadowOffsets0",
    "_ShadowOffsets1",
    "_ShadowOffsets2",
    "_ShadowOffsets3",
    "_LightShadowData",
    "corva_LightShadowBias",
    "_LightSplitsNear",
    "_LightSplitsFar",
    "corva_ShadowSplitSpheres0",
    "corva_ShadowSplitSpheres1",
    "corva_ShadowSplitSpheres2",
    "corva_ShadowSplitSpheres3",
    "corva_ShadowSplitSqRadii",
    "corva_ShadowCascadeScales",
    "corva_ShadowFadeCenterAndType",
    "corva_ShadowColor",
    "corva_LODFade",
    "corva_LightmapST",
    "corva_DynamicLightmapST",
    "corva_SHAr",
    "corva_SHAg",
    "corva_SHAb",
    "corva_SHBr",
    "corva_SHBg",
    "corva_SHBb",
    "corva_SHC",
    "_Time",
    "_SinTime",
    "_CosTime",
    "_PiTime",
    "corva_DeltaTime",
    "corva_4LightPosX0",
    "corva_4LightPosY0",
    "corva_4LightPosZ0",
    "corva_4LightAtten0",
    "corva_FogStart",
    "corva_FogEnd",
    "corva_FogDensity",
    "corva_FogColor",
    "corva_FogParams",
    "corva_CameraWorldClipPlanes0",
    "corva_CameraWorldClipPlanes1",
    "corva_CameraWorldClipPlanes2",
    "corva_CameraWorldClipPlanes3",
    "corva_CameraWorldClipPlanes4",
    "corva_CameraWorldClipPlanes5",
    "corva_AmbientSky",
    "corva_AmbientEquator",
    "corva_AmbientGround",
    "corva_IndirectSpecColor",
    "corva_SpecCube0_HDR",
    "corva_SpecCube0_BoxMax",
    "corva_SpecCube0_BoxMin",
    "corva_SpecCube0_ProbePosition",
    "corva_SpecCube1_HDR",
    "corva_SpecCube1_BoxMax",
    "corva_SpecCube1_BoxMin",
    "corva_SpecCube1_ProbePosition",
    "corva_BillboardNormal",
    "corva_BillboardTangent",
    "corva_BillboardCameraParams",
    "corva_ProbeVolumeMin",
    "corva_ProbeVolumeSizeInv",
    "corva_ProbeVolumeParams",
    "corva_StereoEyeIndex",
    "corva_LightIndicesOffsetAndCount",
};

// Entries 6 to 9 have to stay adjacent and in this order, because the array alias
// corva_WorldToShadow covers them as one run of four.
const char* const kMatrixNames[] = {
    "glstate_matrix_projection",
    "corva_MatrixV",
    "corva_MatrixInvV",
    "corva_MatrixVP",
    "corva_WorldToCamera",
    "corva_CameraToWorld",
    "corva_WorldToShadow0",
    "corva_WorldToShadow1",
    "corva_WorldToShadow2",
    "corva_WorldToShadow3",
    "corva_LightmapMatrix",
    "corva_Projector",
    "corva_ProjectorDistance",
    "corva_ProjectorClip",
    "corva_GUIClipTextureMatrix",
    "corva_WorldToLight",
    "corva_CameraProjection",
    "corva_CameraInvProjection",
    "corva_ProbeVolumeWorldToObject",
};

// Both spellings, gray and grey, are entries of their own with different indices (3 and 4), not
// aliases of each other.
const char* const kTextureNames[] = {
    "white",
    "black",
    "red",
    "gray",
    "grey",
    "grayscaleRamp",
    "greyscaleRamp",
    "bump",
    "blackCube",
    "lightmap",
    "corva_Lightmap",
    "corva_LightmapInd",
    "corva_ShadowMask",
    "corva_DynamicLightmap",
    "corva_DynamicDirectionality",
    "corva_DynamicNormal",
    "_DitherMaskLOD",
    "_DitherMaskLOD2D",
    "corva_RandomRotation16",
    "corva_NHxRoughness",
    "corva_SpecCube0",
    "corva_SpecCube1",
    "corva_ProbeVolumeSH",
};

// The device keeps the values in these orders.
static_assert(std::size(kVectorNames) == kBuiltinVectorCount);
static_assert(std::size(kMatrixNames) == kBuiltinMatrixCount);
static_assert(std::size(kTextureNames) == kBuiltinTextureCount);
static_assert(std::size(kPerDrawMatrixNames) == kBuiltinPerDrawMatrixCount);

// A second name for one entry; it leaves the array size of that entry as it is.
struct Alias
{
    const char* name;
    int index;
};

// A name for a run of size entries starting at first. The size is recorded at first alone, so the
// later entries of the run keep size 1.
struct ArrayAlias
{
    const char* name;
    int first;
    int size;
};

const Alias kPerDrawMatrixAliases[] = {{"_Object2World", 0}, {"_World2Object", 1}};

const Alias kVectorAliases[] = {
    {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},        {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},        {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},      {"glstate_light3_position", 11},      {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25},   {"glstate_light2_attenuation", 26},   {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19},
};

// Each first value is the position in kVectorNames of the run's entry numbered 0: _ShadowOffsets0
// is entry 47, and its run covers 47 to 50. Looking up _ShadowOffsets or _ShadowOffsets0 gives 47
// either way, and the array size there is 4 for both.
const ArrayAlias kVectorArrayAliases[] = {
    {"corva_LightColor", 0, 8},
    {"corva_LightPosition", 8, 8},
    {"corva_SpotDirection", 16, 8},
    {"corva_LightAtten", 24, 8},
    {"_ShadowOffsets", 47, 4},
    {"corva_ShadowSplitSpheres", 55, 4},
    {"corva_CameraWorldClipPlanes", 87, 6},
};

const Alias kMatrixAliases[] = {
    {"_World2Shadow", 6},          {"_World2Shadow0", 6},      {"_World2Shadow1", 7},      {"_World2Shadow2", 8},
    {"_World2Shadow3", 9},         {"corva_World2Shadow", 6},  {"corva_World2Shadow0", 6}, {"corva_World2Shadow1", 7},
    {"corva_World2Shadow2", 8},    {"corva_World2Shadow3", 9}, {"_WorldToCamera", 4},      {"_CameraToWorld", 5},
    {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15},      {"_Projector", 11},         {"_ProjectorDistance", 12},
    {"_ProjectorClip", 13},
};

const ArrayAlias kMatrixArrayAliases[] = {{"corva_WorldToShadow", 6, 4}};

// The name is borrowed, not copied. It points at the string literals above, which outlive any
// table.
struct NameEntry
{
    const char* name;
    int32_t index;
};

// Names are hashed eight bytes at a time, their length mixed in; a lookup
// costs one strlen, the hash and, at the slot the hash picks, one compare.
uint64_t HashBuiltinParamName(const char* name, size_t length)
{
    constexpr uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
    // Mixing in the length separates inputs whose last partial word would otherwise be equal. The
    // result depends on the machine's byte order, which is harmless while hashes stay in memory
    // and are compared only with others made here.
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
    size_t at = 0;
    for (; at + 8 <= length; at += 8)
    {
        uint64_t word;
        // A name has no alignment guarantee, so the eight bytes are copied out and not read
        // through a cast pointer.
        std::memcpy(&word, name + at, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 32;
    }
    // The remaining one to seven bytes are packed into a word whose upper bytes stay zero. A
    // 19-character name such as corva_LightPosition takes two full words and a tail of three
    // bytes. Going through uint8_t keeps a byte above 127 from sign-extending over its neighbours.
    if (at < length)
    {
        uint64_t word = 0;
        for (size_t i = 0; at + i < length; ++i)
            word |= uint64_t(uint8_t(name[at + i])) << (8 * i);
        hash = (hash ^ word) * kMultiplier;
    }
    // The last mixing spreads the input over both halves of the result: the low bits choose the
    // slot, and the high 32 bits become the tag that Find compares.
    hash ^= hash >> 29;
    hash *= 0xC4CEB9FE1A85EC53ull;
    return hash ^ (hash >> 32);
}

// One name-to-index table. Build has to run before Find, since an unbuilt table has no slot to
// probe.
struct NameTable
{
    dynamic_array<NameEntry> entries{kMemDynamicArray};
    // Array size per index, filled only when Build is asked for sizes; otherwise it stays empty
    // and ArraySize answers 0 for any index.
    dynamic_array<uint16_t> arraySizes;

    // Open addressing over the sorted entries, at most half full; entry -1
    // marks a free slot.
    struct Slot
    {
        // The upper half of the name's hash. Comparing it together with the length rejects nearly
        // all wrong candidates without touching their strings.
        uint32_t hash;
        uint16_t length;
        // A signed 16-bit position in entries, which limits one table to 32767 names and aliases.
        int16_t entry;
    };
    dynamic_array<Slot> slots{kMemDynamicArray};
    // The slot count minus one. The count is a power of two, so masking a hash gives a slot.
    size_t slotMask = 0;

    // Array aliases need withSizes to be true, because their lengths are written into arraySizes,
    // which is empty otherwise. The two calls that pass false pass no array aliases.
    void Build(std::span<const char* const> names, std::span<const Alias> aliases, std::span<const ArrayAlias> arrays,
               bool withSizes)
    {
        entries.clear();
        entries.reserve(names.size() + aliases.size() + arrays.size());
        for (size_t i = 0; i < names.size(); ++i)
            entries.push_back(NameEntry{names[i], int32_t(i)});
        if (withSizes)
            arraySizes.resize(names.size(), uint16_t(1), true);
        for (const Alias& alias : aliases)
            entries.push_back(NameEntry{alias.name, alias.index});
        for (const ArrayAlias& array : arrays)
        {
            entries.push_back(NameEntry{array.name, array.first});
            arraySizes[size_t(array.first)] = uint16_t(array.size);
        }
        // The sort has to come before BuildSlots, since the slots hold positions in entries and
        // any later reordering would make them point at the wrong names.
        std::sort(entries.begin(), entries.end(),
                  [](const NameEntry& a, const NameEntry& b) { return std::strcmp(a.name, b.name) < 0; });
        BuildSlots();
    }

    void BuildSlots()
    {
        // Doubles from 16 until at least half the slots are free. The vector table has 113 names,
        // 16 aliases and 7 array aliases, 136 entries in all, so 272 slots are wanted and 512 are
        // made.
        size_t count = 16;
        while (count < 2 * entries.size())
            count *= 2;
        slots.clear();
        slots.resize(count, Slot{0, 0, -1}, true);
        slotMask = count - 1;
        for (size_t e = 0; e < entries.size(); ++e)
        {
            const size_t length = std::strlen(entries[e].name);
            const uint64_t hash = HashBuiltinParamName(entries[e].name, length);
            size_t slot = size_t(hash) & slotMask;
            // On a collision the entry moves to the next free slot, wrapping at the end. Find
            // walks the same path, so the two steps have to stay alike.
            while (slots[slot].entry >= 0)
                slot = (slot + 1) & slotMask;
            slots[slot] = Slot{uint32_t(hash >> 32), uint16_t(length), int16_t(e)};
        }
    }

    int ArraySize(int index) const
    {
        // The cast turns a negative index into a huge one, so one comparison rejects both ends of
        // the range.
        return static_cast<size_t>(index) < arraySizes.size() ? arraySizes[size_t(index)] : 0;
    }

    // Leaves index untouched when the name is not found. The name must be a terminated, non-null
    // string.
    bool Find(const char* name, int& index) const
    {
        const size_t length = std::strlen(name);
        const uint64_t hash = HashBuiltinParamName(name, length);
        const uint32_t tag = uint32_t(hash >> 32);
        // The loop has no bound of its own. It ends because the table is at most half full, so a
        // free slot is reached sooner or later, and a free slot proves that the name is absent.
        for (size_t slot = size_t(hash) & slotMask;; slot = (slot + 1) & slotMask)
        {
            const Slot& candidate = slots[slot];
            if (candidate.entry < 0)
                return false;
            if (candidate.hash != tag || candidate.length != length)
                continue;
            const NameEntry& entry = entries[size_t(candidate.entry)];
            // The lengths are already equal here, so comparing that many bytes gives the same
            // answer as strcmp.
            if (std::memcmp(entry.name, name, length) == 0)
            {
                index = entry.index;
                return true;
            }
        }
    }
};

struct BuiltinNameRecord
{
    NameTable perDrawMatrices;
    NameTable vectors;
    NameTable matrices;
    NameTable textures;
};

// Built before any reader, then read without a lock; the mutex only orders
// creation against destruction.
constinit std::atomic<BuiltinNameRecord*> s_Record{nullptr};
constinit Mutex s_RecordMutex;

// Takes no lock once the record exists. The acquire load pairs with the release store in Create,
// so a non-null pointer comes with finished tables. The reference is good until Destroy, so no
// lookup may overlap that call.
const BuiltinNameRecord& GetRecord()
{
    BuiltinNameRecord* record = s_Record.load(std::memory_order_acquire);
    if (record == nullptr)
    {
        BuiltinShaderParamNames::Create();
        record = s_Record.load(std::memory_order_acquire);
    }
    return *record;
}

// Casting to unsigned makes -1 into 4294967295, which fails the same test as an index past the
// end.
template <size_t N> const char* NameAt(const char* const (&names)[N], int index)
{
    return static_cast<unsigned>(index) < N ? names[index] : kNotInitialized;
}
} // namespace

void BuiltinShaderParamNames::Create()
{
    ScopedLock lock(s_RecordMutex);
    // Looked at again under the lock, because two threads can both find no record and arrive here;
    // the second one returns. A relaxed load is enough, as the mutex orders the two.
    if (s_Record.load(std::memory_order_relaxed) != nullptr)
        return;
    BuiltinNameRecord* record = CORVA_NEW(BuiltinNameRecord, kMemShader)();
    record->perDrawMatrices.Build(kPerDrawMatrixNames, kPerDrawMatrixAliases, {}, false);
    record->vectors.Build(kVectorNames, kVectorAliases, kVectorArrayAliases, true);
    record->matrices.Build(kMatrixNames, kMatrixAliases, kMatrixArrayAliases, true);
    record->textures.Build(kTextureNames, {}, {}, false);
    // Published last, so a reader without the lock cannot see half-built tables.
    s_Record.store(record, std::memory_order_release);
}

void BuiltinShaderParamNames::Destroy()
{
    ScopedLock lock(s_RecordMutex);
    // The exchange leaves null behind, so a second Destroy does nothing.
    BuiltinNameRecord* record = s_Record.exchange(nullptr, std::memory_order_acq_rel);
    if (record != nullptr)
        CORVA_DELETE(record, kMemShader);
}

bool FindPerDrawMatrixParam(const char* name, int& index)
{
    return GetRecord().perDrawMatrices.Find(name, index);
}

bool FindVectorParam(const char* name, int& index)
{
    return GetRecord().vectors.Find(name, index);
}

bool FindMatrixParam(const char* name, int& index)
{
    return GetRecord().matrices.Find(name, index);
}

bool FindTextureParam(const char* name, int& index)
{
    return GetRecord().textures.Find(name, index);
}

const char* GetVectorParamName(int index)
{
    return NameAt(kVectorNames, index);
}

const char* GetMatrixParamName(int index)
{
    return NameAt(kMatrixNames, index);
}

const char* GetTextureParamName(int index)
{
    return NameAt(kTextureNames, index);
}

int GetVectorParamArraySize(int index)
{
    return GetRecord().vectors.ArraySize(index);
}

int GetMatrixParamArraySize(int index)
{
    return GetRecord().matrices.ArraySize(index);
}

/*
 * Keeps shader property values by name in one block of bytes, described by two parallel arrays of
 * names and descriptors that are grouped by kind. A setter finds or adds the entry, takes the byte
 * offset from its descriptor and copies the value there; a texture also brings three vectors along
 * for scale and offset, texel size and decoding. Adding an entry shifts the indices behind it but
 * no byte offset, so code that adds more holds on to offsets. The setters leave the hashes alone:
 * ComputeHash has to run after changes. A whole sheet can be copied, placed in caller storage or
 * written to and read from a stream, and the lookup class serves its values to GPU program
 * parameters.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureDecodeValues.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderRenderState.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kHashSeed = 0x8F37154Bu;
// Bytes of one element, indexed by kind. An array takes its count times this, so three vectors
// occupy 48 bytes.
constexpr size_t kElementSize[kShaderPropertyKindCount] = {4, 16, 64, sizeof(ShaderTextureValue), 4};
// A texture property with its three vectors.
constexpr size_t kTextureGroupBytes = sizeof(ShaderTextureValue) + 3 * sizeof(Vector4f);
constexpr float kSnapEpsilon = 1e-6f;

// In the order of the auxiliary slots, which WriteAuxiliary uses as the index: _MainTex with slot
// 1 becomes _MainTex_TexelSize.
const char* const kAuxiliarySuffix[] = {"_ST", "_TexelSize", "_HDR"};

bool IsLinear()
{
    return GetActiveColorSpace() == 1;
}

// The kinds that can be arrays; textures and buffers are refused.
bool IsValueKind(ShaderPropertyKind kind)
{
    return kind == kShaderParamFloat || kind == kShaderParamVector || kind == kShaderParamMatrix;
}

// x and y hold the texel size, z and w the width and height. These are the numbers of a 1 x 1
// texture, so a shader can divide by them.
Vector4f NoTextureTexelSize()
{
    return Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
}

ShaderTextureValue DefaultTextureValue()
{
    ShaderTextureValue value;
    value.texEnv = TexEnvData{0, kTexDimNone, kTexDimAny, 0, -1};
    // -1 says that a vector is not linked yet; WriteAuxiliary then finds or makes it by name.
    value.scaleOffsetIndex = value.texelSizeIndex = value.hdrIndex = -1;
    return value;
}

// Gives a reference into the caller's copy of the record, so a change reaches the sheet only
// through WriteTextureAt.
int32_t& AuxiliaryIndex(ShaderTextureValue& value, int slot)
{
    return slot == 0 ? value.scaleOffsetIndex : slot == 1 ? value.texelSizeIndex : value.hdrIndex;
}

// The copy of a sheet's arrays in one block each (a copy-on-write of a
// material copies a whole sheet); the capacity is raised exactly when smaller.
template <class T> void CopyBytes(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    to.clear();
    to.resize_uninitialized(from.size(), true);
    // An empty array may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (!from.empty())
        std::memcpy(to.data(), from.data(), from.size() * sizeof(T));
}
} // namespace

TexturePropertyNames::TexturePropertyNames(const char* property, const char* scaleOffset, const char* texelSize,
                                           const char* hdr)
{
    name.Init(property);
    scaleOffsetName.Init(scaleOffset);
    texelSizeName.Init(texelSize);
    hdrName.Init(hdr);
}

ShaderPropertySheet::ShaderPropertySheet(MemLabel label)
    : ThreadSharedObject<ShaderPropertySheet>(label), m_KindStart{}, m_Names(label), m_Descriptors(label),
      m_Values(label), m_ValueHash(0), m_LayoutHash(0), m_Flag(1)
{
}

ShaderPropertySheet::ShaderPropertySheet(MemLabel label, const ShaderPropertySheet& other) : ShaderPropertySheet(label)
{
    CopyFrom(other);
}

ShaderPropertySheet::~ShaderPropertySheet()
{
    BaseDestructor();
}

// Clear uses this as well, so the arrays are freed but must remain fit for refilling.
void ShaderPropertySheet::BaseDestructor()
{
    m_Names.clear_dealloc();
    m_Descriptors.clear_dealloc();
    m_Values.clear_dealloc();
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    // CopyBytes clears its target first, so copying a sheet onto itself would lose the contents.
    if (&other == this)
        return;
    std::memcpy(m_KindStart, other.m_KindStart, sizeof(m_KindStart));
    // The same arrays: the source's hints hold here too.
    std::memcpy(m_SetHint, other.m_SetHint, sizeof(m_SetHint));
    CopyBytes(m_Names, other.m_Names);
    CopyBytes(m_Descriptors, other.m_Descriptors);
    CopyBytes(m_Values, other.m_Values);
    // The hashes are taken as they stand. If the source was changed after its last ComputeHash,
    // the copy's are just as old.
    m_ValueHash = other.m_ValueHash;
    m_LayoutHash = other.m_LayoutHash;
    m_Flag = other.m_Flag;
}

namespace
{
constexpr size_t kStorageAlignment = 16;

// Rounds up to a multiple of 16: 20 becomes 35 & ~15 = 32, while 32 and 0 stay as they are.
size_t StorageBytes(size_t bytes)
{
    return (bytes + kStorageAlignment - 1) & ~(kStorageAlignment - 1);
}

// Returns the place for the next array. An empty array takes no room and leaves the place
// unchanged.
template <class T> uint8_t* CopyToStorage(dynamic_array<T>& to, const dynamic_array<T>& from, uint8_t* storage)
{
    to.clear_dealloc();
    if (from.empty())
        return storage;
    std::memcpy(storage, from.data(), from.size() * sizeof(T));
    to.assign_external(reinterpret_cast<T*>(storage), from.size(), from.size());
    return storage + StorageBytes(from.size() * sizeof(T));
}
// Copies nothing: the bytes must be in the storage by the time the array is read. Capacity equals
// size, so there is no spare room to grow into.
template <class T> void PlaceInStorage(dynamic_array<T>& to, uint8_t* storage, size_t size)
{
    to.assign_external(reinterpret_cast<T*>(storage), size, size);
}

// Whether the arrays are the ones CopyFromInStorage placed: all three in
// caller storage, each where the one before it ends (rounded up).
bool InOneStorage(const dynamic_array<uint8_t>& values, const dynamic_array<int32_t>& names,
                  const dynamic_array<uint32_t>& descriptors)
{
    // Empty arrays are refused because CopyToStorage gives them no place to compare. With 20 value
    // bytes and two properties, the names must start at byte 32 and the descriptors at 32 + 16 =
    // 48.
    if (values.owns_data() || names.owns_data() || descriptors.owns_data() || values.empty() || names.empty() ||
        descriptors.empty())
        return false;
    const uint8_t* namesAt = values.data() + StorageBytes(values.size());
    const uint8_t* descriptorsAt = namesAt + StorageBytes(names.size() * sizeof(int32_t));
    return reinterpret_cast<const uint8_t*>(names.data()) == namesAt &&
           reinterpret_cast<const uint8_t*>(descriptors.data()) == descriptorsAt;
}
} // namespace

// The storage belongs to the caller, must outlive the sheet's use of it and must hold the values
// and the names, both rounded up to 16 bytes, plus the descriptors. A sheet of one vector and one
// float needs 32 + 16 + 8 = 56 bytes.
void ShaderPropertySheet::CopyFromInStorage(const ShaderPropertySheet& other, void* storage)
{
    if (&other == this)
        return;
    std::memcpy(m_KindStart, other.m_KindStart, sizeof(m_KindStart));
    // The same arrays: the source's hints hold here too.
    std::memcpy(m_SetHint, other.m_SetHint, sizeof(m_SetHint));
    uint8_t* at = static_cast<uint8_t*>(storage);
    if (InOneStorage(other.m_Values, other.m_Names, other.m_Descriptors))
    {
        // A copy of a copy: the three arrays sit one after another in the
        // source's storage, as they will in this one, so one copy does.
        const size_t valueBytes = StorageBytes(other.m_Values.size());
        const size_t nameBytes = StorageBytes(other.m_Names.size() * sizeof(int32_t));
        // The padding between the arrays is copied along, which keeps the distances the same on
        // both sides.
        std::memcpy(at, other.m_Values.data(), valueBytes + nameBytes + other.m_Descriptors.size() * sizeof(uint32_t));
        PlaceInStorage(m_Values, at, other.m_Values.size());
        PlaceInStorage(m_Names, at + valueBytes, other.m_Names.size());
        PlaceInStorage(m_Descriptors, at + valueBytes + nameBytes, other.m_Descriptors.size());
        m_ValueHash = other.m_ValueHash;
        m_LayoutHash = other.m_LayoutHash;
        m_Flag = other.m_Flag;
        return;
    }
    at = CopyToStorage(m_Values, other.m_Values, at);
    at = CopyToStorage(m_Names, other.m_Names, at);
    CopyToStorage(m_Descriptors, other.m_Descriptors, at);
    m_ValueHash = other.m_ValueHash;
    m_LayoutHash = other.m_LayoutHash;
    m_Flag = other.m_Flag;
}

// With keepMemory the arrays are emptied but not freed, for a sheet that is filled again soon.
void ShaderPropertySheet::Clear(bool keepMemory)
{
    std::fill(std::begin(m_KindStart), std::end(m_KindStart), 0);
    ForgetSetHints();
    m_ValueHash = m_LayoutHash = 0;
    if (keepMemory)
    {
        m_Names.clear();
        m_Descriptors.clear();
        m_Values.clear();
    }
    else
        BaseDestructor();
}

// A texture with its vectors counts as four properties: itself and the three auxiliary entries.
void ShaderPropertySheet::ReserveProperties(size_t count)
{
    m_Names.reserve(count);
    m_Descriptors.reserve(count);
}

void ShaderPropertySheet::ReserveValueBytes(size_t count)
{
    m_Values.reserve(count);
}

// --- Lookup ------------------------------------------------------------------

int ShaderPropertySheet::FindInRange(FastPropertyName name, int begin, int end) const
{
    // Scans the half-open range in order and gives the first match. A name can stand once under
    // several kinds, so the range decides which kind is meant.
    const int32_t* names = m_Names.data();
    for (int i = begin; i < end; ++i)
        if (names[i] == name.index)
            return i;
    return -1;
}

// Gives a byte offset into the values. Unlike an index it survives later additions, as new values
// are appended while new entries are inserted in the middle.
int ShaderPropertySheet::OffsetOf(FastPropertyName name, ShaderPropertyKind kind) const
{
    const int index = FindProperty(name, kind);
    return index < 0 ? -1 : int(GetDescriptorOffset(m_Descriptors[size_t(index)]));
}

// Looks among the textures alone; floats, vectors and matrices have their own methods below.
int ShaderPropertySheet::GetPropertyOffset(FastPropertyName name) const
{
    return OffsetOf(name, kShaderParamTexture);
}

int ShaderPropertySheet::GetFloatPropertyOffset(FastPropertyName name) const
{
    return OffsetOf(name, kShaderParamFloat);
}

int ShaderPropertySheet::GetVectorPropertyOffset(FastPropertyName name) const
{
    return OffsetOf(name, kShaderParamVector);
}

int ShaderPropertySheet::GetMatrixPropertyOffset(FastPropertyName name) const
{
    return OffsetOf(name, kShaderParamMatrix);
}

bool ShaderPropertySheet::HasProperty(FastPropertyName name) const
{
    return FindInRange(name, 0, GetPropertyCount()) >= 0;
}

// --- Adding ------------------------------------------------------------------

bool ShaderPropertySheet::HasRoomFor(size_t bytes, FastPropertyName name) const
{
    // Offsets have 20 bits.
    if (m_Values.size() + bytes < kMaxValueBytes)
        return true;
    // The test above is strict, so a total of exactly kMaxValueBytes is refused too. The sheet is
    // unchanged at this point.
    LogReportFormat(kLogModeError, 0,
                    "Property (%s) cannot be added: the property sheet's values would reach %zu bytes (1 MiB).",
                    name.GetName(), m_Values.size() + bytes);
    return false;
}

// Appends the value bytes and inserts the entry at the end of its kind. With kind starts {0, 2, 3,
// 3, 4, 4}, a new entry of kind 1 gets index 3 and the starts become {0, 2, 4, 4, 5, 5}; the entry
// that was at 3 moves to 4. Names already present are not looked for. Indices held by a caller for
// later kinds are stale afterwards.
int ShaderPropertySheet::AddProperty(FastPropertyName name, ShaderPropertyKind kind, int count)
{
    const size_t bytes = size_t(count) * kElementSize[kind];
    if (!HasRoomFor(bytes, name))
        return -1;
    // Read before the loop raises it: the old end of the kind is the new entry's place.
    const int index = m_KindStart[kind + 1];
    for (int k = kind + 1; k <= kShaderPropertyKindCount; ++k)
        ++m_KindStart[k];
    // The offset is the size before the bytes are appended. Offset and count share one word, and
    // the flags start out clear.
    const uint32_t descriptor = uint32_t(m_Values.size()) | uint32_t(count) << kCountShift;
    m_Names.insert(m_Names.begin() + index, name.index);
    m_Descriptors.insert(m_Descriptors.begin() + index, descriptor);
    // Every caller writes the new bytes at once.
    m_Values.resize(m_Values.size() + bytes);
    return index;
}

// An entry that exists is returned with the size it has, and count is ignored. With
// kSetKnownAbsent the search is skipped on the caller's word; were the name present after all, a
// second entry would be made and lookups would go on finding the first.
int ShaderPropertySheet::FindOrAddProperty(FastPropertyName name, ShaderPropertyKind kind, int count, uint32_t flags)
{
    if ((flags & kSetKnownAbsent) == 0)
    {
        const int found = FindProperty(name, kind);
        if (found >= 0)
            return found;
    }
    return AddProperty(name, kind, count);
}

// --- Plain values ------------------------------------------------------------

// Inline: setting a property the sheet has is the frequent case.
inline int ShaderPropertySheet::PrepareColorValue(FastPropertyName name, ShaderPropertyKind kind, uint32_t flags)
{
    int index = -1;
    if ((flags & kSetKnownAbsent) == 0)
    {
        // The index this kind's last set wrote, when it still holds the name.
        // Entries are only ever added at the end of their kind, so a name
        // found first stays the first of its kind wherever it moves.
        const int hint = m_SetHint[kind];
        index = hint >= m_KindStart[kind] && hint < m_KindStart[kind + 1] && m_Names[size_t(hint)] == name.index
                    ? hint
                    : FindProperty(name, kind);
    }
    if (index < 0) [[unlikely]]
        return AddColorValue(name, kind, flags);
    // The hint is noted only for an entry that was found. It may go stale when entries are
    // inserted, which the range and name test above notices.
    m_SetHint[kind] = index;
    // The flag is switched on but not off here: a property once set as a colour stays one in later
    // sets without kSetColor. It has to be in place before the caller asks ConvertsColor.
    if ((flags & kSetColor) != 0)
        m_Descriptors[size_t(index)] |= kColorFlag;
    return index;
}

// Leaves the new value bytes unwritten; SetFloat and SetVector fill them right after.
int ShaderPropertySheet::AddColorValue(FastPropertyName name, ShaderPropertyKind kind, uint32_t flags)
{
    const int added = AddProperty(name, kind, 1);
    if (added >= 0 && (flags & kSetColor) != 0)
        m_Descriptors[size_t(added)] |= kColorFlag;
    return added;
}

int ShaderPropertySheet::SetFloat(FastPropertyName name, float value, uint32_t flags)
{
    const int index = PrepareColorValue(name, kShaderParamFloat, flags);
    if (index < 0)
        return -1;
    // The conversion happens on storing because FindValue passes the stored bytes on as they are.
    // GetFloat turns the value back for callers.
    if (ConvertsColor(index))
        value = GammaToLinearSpace(value);
    // Values are packed in the order they were added, so a vector may begin at byte 4, behind a
    // single float. Copying bytes avoids relying on alignment.
    std::memcpy(ValueAt(index), &value, sizeof(value));
    return index;
}

int ShaderPropertySheet::SetVector(FastPropertyName name, const Vector4f& value, uint32_t flags)
{
    const int index = PrepareColorValue(name, kShaderParamVector, flags);
    if (index < 0)
        return -1;
    Vector4f stored = value;
    // Alpha stays as it is.
    if (ConvertsColor(index))
    {
        stored.x = GammaToLinearSpace(stored.x);
        stored.y = GammaToLinearSpace(stored.y);
        stored.z = GammaToLinearSpace(stored.z);
    }
    // For a property that is an array, this writes its first element and leaves the rest.
    std::memcpy(ValueAt(index), &stored, sizeof(stored));
    return index;
}

int ShaderPropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f& value, uint32_t flags)
{
    // Matrices and buffers go without colour conversion and without the set hint, so the name is
    // searched for on each call unless flagged as absent.
    const int index = FindOrAddProperty(name, kShaderParamMatrix, 1, flags);
    if (index >= 0)
        std::memcpy(ValueAt(index), value.GetPtr(), sizeof(float) * 16);
    return index;
}

int ShaderPropertySheet::SetBuffer(FastPropertyName name, int32_t handle, uint32_t flags)
{
    const int index = FindOrAddProperty(name, kShaderParamBuffer, 1, flags);
    if (index >= 0)
        std::memcpy(ValueAt(index), &handle, sizeof(handle));
    return index;
}

// Changes one float of a vector and leaves the other three. A missing property is first made from
// defaultValue, which SetVector converts if it is a colour.
int ShaderPropertySheet::SetVectorComponent(FastPropertyName name, int component, const Vector4f& defaultValue,
                                            uint32_t flags, float value)
{
    if (component < 0 || component > 3)
    {
        LogReportFormat(kLogModeError, 0, "Property (%s): vector component %d is outside 0-3.", name.GetName(),
                        component);
        return -1;
    }
    int index = (flags & kSetKnownAbsent) != 0 ? -1 : FindProperty(name, kShaderParamVector);
    // The search has just failed, or the caller vouched for absence, so SetVector need not search
    // again.
    if (index < 0)
        index = SetVector(name, defaultValue, flags | kSetKnownAbsent);
    else if ((flags & kSetColor) != 0)
        m_Descriptors[size_t(index)] |= kColorFlag;
    if (index < 0)
        return -1;
    // Component 3 is alpha and is stored unconverted, as in SetVector.
    if (component < 3 && ConvertsColor(index))
        value = GammaToLinearSpace(value);
    // Component 2, for example, occupies bytes 8 to 11 of the vector.
    std::memcpy(ValueAt(index) + sizeof(float) * size_t(component), &value, sizeof(value));
    return index;
}

// Reserves an array and fills it with zeros. If the name exists under this kind, its index is
// returned with size and contents untouched, even when count differs. A count of 0 or less, or a
// kind that cannot be an array, gives -1.
int ShaderPropertySheet::AddArrayProperty(FastPropertyName name, ShaderPropertyKind kind, int count)
{
    if (count <= 0 || !IsValueKind(kind))
        return -1;
    if (count > kMaxArraySize)
    {
        LogReportFormat(kLogModeWarning, 0, "Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).",
                        name.GetName(), count, kMaxArraySize);
        count = kMaxArraySize;
    }
    const int found = FindProperty(name, kind);
    if (found >= 0)
        return found;
    const int index = AddProperty(name, kind, count);
    if (index >= 0)
        std::memset(ValueAt(index), 0, size_t(count) * kElementSize[kind]);
    return index;
}

// The first set fixes the size of an array. On one of 4 floats, a set of 6 writes 4 and warns,
// while a set of 2 writes 8 bytes and leaves elements 2 and 3 as they were. The elements are
// stored as given, without colour conversion.
int ShaderPropertySheet::SetArrayProperty(FastPropertyName name, ShaderPropertyKind kind, const void* source, int count)
{
    if (count <= 0 || !IsValueKind(kind))
        return -1;
    if (count > kMaxArraySize)
    {
        LogReportFormat(kLogModeWarning, 0, "Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).",
                        name.GetName(), count, kMaxArraySize);
        count = kMaxArraySize;
    }
    const int index = FindOrAddProperty(name, kind, count, 0);
    if (index < 0)
        return -1;
    // An entry just added has exactly count elements, so the cap below concerns only one that
    // existed.
    const int existing = GetDescriptorCount(m_Descriptors[size_t(index)]);
    if (existing < count)
    {
        LogReportFormat(kLogModeWarning, 0,
                        "Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", name.GetName(),
                        count, existing);
        count = existing;
    }
    const size_t bytes = size_t(count) * kElementSize[kind];
    // Without a source the elements are set to zero, which also gives newly added bytes a defined
    // value.
    if (source != nullptr)
        std::memcpy(ValueAt(index), source, bytes);
    else
        std::memset(ValueAt(index), 0, bytes);
    return index;
}

// The index has to be that of an existing float; the -1 of a failed search must be sorted out by
// the caller. Of an array, the first element is read.
float ShaderPropertySheet::GetFloat(int index) const
{
    float value;
    std::memcpy(&value, ValueAt(index), sizeof(value));
    return ConvertsColor(index) ? LinearToGammaSpace(value) : value;
}

Vector4f ShaderPropertySheet::GetVector(int index) const
{
    Vector4f value;
    std::memcpy(&value.x, ValueAt(index), sizeof(float) * 4);
    // Mirrors SetVector: x, y and z are turned back and alpha is passed through.
    if (ConvertsColor(index))
    {
        value.x = LinearToGammaSpace(value.x);
        value.y = LinearToGammaSpace(value.y);
        value.z = LinearToGammaSpace(value.z);
    }
    return value;
}

Matrix4x4f ShaderPropertySheet::GetMatrix(int index) const
{
    Matrix4x4f value;
    std::memcpy(value.GetPtr(), ValueAt(index), sizeof(float) * 16);
    return value;
}

int32_t ShaderPropertySheet::GetBuffer(int index) const
{
    int32_t value;
    std::memcpy(&value, ValueAt(index), sizeof(value));
    return value;
}

ShaderTextureValue ShaderPropertySheet::GetTextureValue(int index) const
{
    return ReadTextureAt(int(GetDescriptorOffset(m_Descriptors[size_t(index)])));
}

// --- Textures ----------------------------------------------------------------

ShaderTextureValue ShaderPropertySheet::ReadTextureAt(int offset) const
{
    // The result is a copy. Taking an offset instead of an index lets callers add entries between
    // reading and writing.
    ShaderTextureValue value;
    std::memcpy(&value, m_Values.data() + offset, sizeof(value));
    return value;
}

void ShaderPropertySheet::WriteTextureAt(int offset, const ShaderTextureValue& value)
{
    std::memcpy(m_Values.data() + offset, &value, sizeof(value));
}

// Writes one of the three vectors of the texture whose record lies at textureOffset. The vector is
// made on first use and its index noted in the record; if there is no room for it, nothing is
// written.
void ShaderPropertySheet::WriteAuxiliary(int textureOffset, const TexturePropertyNames& names, AuxiliarySlot slot,
                                         const Vector4f& value)
{
    ShaderTextureValue texture = ReadTextureAt(textureOffset);
    int32_t& auxiliary = AuxiliaryIndex(texture, slot);
    // An index that names no vector here is resolved again by name.
    if (GetAuxiliaryVector(auxiliary) < 0)
    {
        // Listed in slot order, like the suffixes.
        const FastPropertyName given[] = {names.scaleOffsetName, names.texelSizeName, names.hdrName};
        FastPropertyName name = given[slot];
        // Callers may leave the auxiliary names unset. The name is then put together from the
        // texture's name and the suffix, which costs a string and an ID lookup, but only until the
        // vector is linked.
        if (!name.IsValid())
        {
            core::string full(names.name.GetName(), kMemTempAlloc);
            full += kAuxiliarySuffix[slot];
            name.index = GetShaderPropertyId(full.c_str());
        }
        const int vector = FindOrAddProperty(name, kShaderParamVector, 1, 0);
        if (vector < 0)
            return;
        m_Descriptors[size_t(vector)] |= kAuxiliaryFlag;
        // Counted from the first vector: floats added later leave it valid.
        auxiliary = vector - m_KindStart[kShaderParamVector];
        // The record was changed in a copy, so it is stored again. The offset still fits, although
        // adding the vector may have moved the texture's index.
        WriteTextureAt(textureOffset, texture);
    }
    // With two floats in front, vector entry 5 is noted as 3. A third float moves that entry to 6,
    // and 3 + 3 still finds it.
    std::memcpy(ValueAt(m_KindStart[kShaderParamVector] + auxiliary), &value.x, sizeof(float) * 4);
}

int ShaderPropertySheet::AddTextureProperty(const TexturePropertyNames& names, const ShaderTexturePropertyDesc* desc)
{
    // The property and its three vectors go in whole or not at all.
    if (!HasRoomFor(kTextureGroupBytes, names.name))
        return -1;
    // The room check above covers this entry and the vectors, so the index needs no test.
    const int index = AddProperty(names.name, kShaderParamTexture, 1);
    // Taken before the vectors are added, because they shift the index but not the offset.
    const int offset = int(GetDescriptorOffset(m_Descriptors[size_t(index)]));
    ShaderTextureValue value = DefaultTextureValue();
    if (desc != nullptr)
        value.texEnv = MakeTextureDefault(desc->defaultName, desc->declaredDimension);
    // Has to come before WriteAuxiliary, which reads the record back and relies on its -1 indices.
    WriteTextureAt(offset, value);
    // Scale 1 and offset 0 leave texture coordinates unchanged.
    WriteAuxiliary(offset, names, kAuxScaleOffset, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    WriteAuxiliary(offset, names, kAuxTexelSize, NoTextureTexelSize());
    WriteAuxiliary(offset, names, kAuxHDR, GetTextureDecodeValues(0, 0));
    // The vectors were inserted before it.
    return FindProperty(names.name, kShaderParamTexture);
}

// Returns a byte offset, not an index. The description matters only when the property is made; one
// that exists keeps its texture.
int ShaderPropertySheet::GetOrAddTextureProperty(const TexturePropertyNames& names,
                                                 const ShaderTexturePropertyDesc* desc)
{
    int index = FindProperty(names.name, kShaderParamTexture);
    if (index < 0)
        index = AddTextureProperty(names, desc);
    return index < 0 ? -1 : int(GetDescriptorOffset(m_Descriptors[size_t(index)]));
}

int ShaderPropertySheet::FindOrAddTexture(const TexturePropertyNames& names)
{
    return GetOrAddTextureProperty(names, nullptr);
}

void ShaderPropertySheet::SetScaleOffset(int textureOffset, const TexturePropertyNames& names, const Vector2f& scale,
                                         const Vector2f& offset)
{
    Vector4f value(scale.x, scale.y, offset.x, offset.y);
    // Rounding leftovers are snapped in pairs: a scale of (1.0000005, 1) becomes exactly (1, 1),
    // whereas (1.0000005, 2) stays as given because its y is no 1. The offset pair is treated
    // alike around 0.
    if (std::fabs(value.x - 1.0f) <= kSnapEpsilon && std::fabs(value.y - 1.0f) <= kSnapEpsilon)
        value.x = value.y = 1.0f;
    if (std::fabs(value.z) <= kSnapEpsilon && std::fabs(value.w) <= kSnapEpsilon)
        value.z = value.w = 0.0f;
    WriteAuxiliary(textureOffset, names, kAuxScaleOffset, value);
}

// Does the work of the three public setters that take a Texture. With dataSize the unscaled ID and
// the data dimensions are used, otherwise the regular ID and the GPU dimensions. Scale and offset
// come together or not at all: offset is read whenever scale is not null.
void ShaderPropertySheet::AssignTexture(const TexturePropertyNames& names, const Texture* texture, bool dataSize,
                                        const Vector2f* scale, const Vector2f* offset)
{
    // A render texture without colour memory cannot be bound.
    if (texture != nullptr && texture->IsMemorylessColor())
        texture = nullptr;
    const int textureOffset = FindOrAddTexture(names);
    if (textureOffset < 0)
        return;
    ShaderTextureValue value = ReadTextureAt(textureOffset);
    Vector4f texelSize = NoTextureTexelSize();
    Vector4f decode = GetTextureDecodeValues(0, 0);
    if (texture != nullptr)
    {
        const TextureID id = dataSize ? texture->GetUnscaledTextureID() : texture->GetTextureID();
        value.texEnv.SetTexture(id, texture->GetDimension(), texture->GetStereoUsage(), names.name);
        const Vector2f texel = texture->GetTexelSize();
        const int width = dataSize ? texture->GetDataWidth() : texture->GetGPUWidth();
        const int height = dataSize ? texture->GetDataHeight() : texture->GetGPUHeight();
        texelSize = Vector4f(texel.x, texel.y, float(width), float(height));
        // The stored colour space counts only in linear rendering; otherwise 0 is passed.
        decode = GetTextureDecodeValues(texture->GetLightmapFormat(), IsLinear() ? texture->GetStoredColorSpace() : 0);
    }
    else
        value.texEnv.SetTexture(TextureID(), kTexDimNone, 0, names.name);
    // Must precede the auxiliary writes: they may put a new vector index into the stored record,
    // and writing this older copy after them would undo that.
    WriteTextureAt(textureOffset, value);
    WriteAuxiliary(textureOffset, names, kAuxTexelSize, texelSize);
    WriteAuxiliary(textureOffset, names, kAuxHDR, decode);
    // Without a scale, the scale and offset already in the sheet stay, so changing the texture
    // does not reset its tiling.
    if (scale != nullptr)
        SetScaleOffset(textureOffset, names, *scale, *offset);
}

void ShaderPropertySheet::SetTexture(const TexturePropertyNames& names, const Texture* texture)
{
    AssignTexture(names, texture, false, nullptr, nullptr);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(const TexturePropertyNames& names, const Texture* texture,
                                                    const Vector2f& scale, const Vector2f& offset)
{
    AssignTexture(names, texture, false, &scale, &offset);
}

void ShaderPropertySheet::SetTextureDataSizeWithScaleOffset(const TexturePropertyNames& names, const Texture* texture,
                                                            const Vector2f& scale, const Vector2f& offset)
{
    AssignTexture(names, texture, true, &scale, &offset);
}

// Works from a prepared description instead of a Texture. A null description and one with an
// invalid ID both unbind the texture and reset texel size and decoding; scale and offset stay.
void ShaderPropertySheet::SetTextureFromInfo(const TexturePropertyNames& names, const ShaderTextureInfo* info)
{
    const int textureOffset = FindOrAddTexture(names);
    if (textureOffset < 0)
        return;
    ShaderTextureValue value = ReadTextureAt(textureOffset);
    Vector4f texelSize = NoTextureTexelSize();
    Vector4f decode = GetTextureDecodeValues(0, 0);
    if (info != nullptr && info->textureID.IsValid())
    {
        value.texEnv.SetTexture(info->textureID, info->dimension, info->stereoUsage, names.name);
        texelSize = info->texelSize;
        decode = info->decodeValues;
    }
    else
        value.texEnv.SetTexture(TextureID(), kTexDimNone, 0, names.name);
    // The record goes first here too, so that indices noted by WriteAuxiliary are not overwritten.
    WriteTextureAt(textureOffset, value);
    WriteAuxiliary(textureOffset, names, kAuxTexelSize, texelSize);
    WriteAuxiliary(textureOffset, names, kAuxHDR, decode);
}

// For a bare ID the caller supplies the sizes. The texture is taken as 2D without stereo use and
// with default decoding. For an invalid ID the given sizes are ignored and the values for no
// texture are stored.
void ShaderPropertySheet::SetTextureFromId(const TexturePropertyNames& names, TextureID texture, int width, int height,
                                           float texelWidth, float texelHeight)
{
    const int textureOffset = FindOrAddTexture(names);
    if (textureOffset < 0)
        return;
    ShaderTextureValue value = ReadTextureAt(textureOffset);
    value.texEnv.SetTexture(texture, texture.IsValid() ? int32_t(kTexDim2D) : kTexDimNone, 0, names.name);
    WriteTextureAt(textureOffset, value);
    const Vector4f texelSize =
        texture.IsValid() ? Vector4f(texelWidth, texelHeight, float(width), float(height)) : NoTextureTexelSize();
    WriteAuxiliary(textureOffset, names, kAuxTexelSize, texelSize);
    WriteAuxiliary(textureOffset, names, kAuxHDR, GetTextureDecodeValues(0, 0));
}

void ShaderPropertySheet::SetTextureWithId(const TexturePropertyNames& names, TextureID texture, int32_t dimension,
                                           int32_t stereoUsage)
{
    // The binding alone: no auxiliary vector is made or written.
    int index = FindProperty(names.name, kShaderParamTexture);
    if (index < 0)
    {
        index = AddProperty(names.name, kShaderParamTexture, 1);
        if (index < 0)
            return;
        // The fresh bytes are given the defaults before the read below. Their -1 indices let a
        // later setter that needs the vectors make them.
        WriteTextureAt(int(GetDescriptorOffset(m_Descriptors[size_t(index)])), DefaultTextureValue());
    }
    const int textureOffset = int(GetDescriptorOffset(m_Descriptors[size_t(index)]));
    ShaderTextureValue value = ReadTextureAt(textureOffset);
    value.texEnv.SetTexture(texture, dimension, stereoUsage, names.name);
    WriteTextureAt(textureOffset, value);
}

void ShaderPropertySheet::SetTextureScaleOffset(const TexturePropertyNames& names, const Vector2f& scale,
                                                const Vector2f& offset)
{
    const int textureOffset = FindOrAddTexture(names);
    if (textureOffset >= 0)
        SetScaleOffset(textureOffset, names, scale, offset);
}

void ShaderPropertySheet::SetTextureScaleOffsetComponent(const TexturePropertyNames& names, int component, float value)
{
    if (component < 0 || component > 3)
    {
        LogReportFormat(kLogModeError, 0, "Property (%s): scale and offset component %d is outside 0-3.",
                        names.name.GetName(), component);
        return;
    }
    const int textureOffset = FindOrAddTexture(names);
    if (textureOffset < 0)
        return;
    // Used when the property has no scale and offset vector yet, so the three components not being
    // set get neutral values.
    Vector4f current(1.0f, 1.0f, 0.0f, 0.0f);
    const ShaderTextureValue texture = ReadTextureAt(textureOffset);
    if (const int vector = GetAuxiliaryVector(texture.scaleOffsetIndex); vector >= 0)
        std::memcpy(&current.x, ValueAt(vector), sizeof(float) * 4);
    // Components 0 and 1 are the scale, 2 and 3 the offset. All four then pass through
    // SetScaleOffset, so the snapping applies to the untouched ones as well.
    current[component] = value;
    SetScaleOffset(textureOffset, names, Vector2f(current.x, current.y), Vector2f(current.z, current.w));
}

// Copies one texture and those of its vectors that the source has linked, replacing values of the
// same names here. Nothing happens if the source lacks the texture or is this sheet.
void ShaderPropertySheet::CopyTextureFrom(const ShaderPropertySheet& source, FastPropertyName name)
{
    const int sourceIndex = source.FindProperty(name, kShaderParamTexture);
    if (sourceIndex < 0 || &source == this)
        return;
    const ShaderTextureValue sourceValue = source.GetTextureValue(sourceIndex);
    int index = FindProperty(name, kShaderParamTexture);
    if (index < 0)
        index = AddProperty(name, kShaderParamTexture, 1);
    if (index < 0)
        return;
    const int textureOffset = int(GetDescriptorOffset(m_Descriptors[size_t(index)]));
    ShaderTextureValue value = sourceValue;
    // The source's indices count its own vectors and could name different ones here. With -1, the
    // next WriteAuxiliary finds the vector by name.
    value.scaleOffsetIndex = value.texelSizeIndex = value.hdrIndex = -1;
    WriteTextureAt(textureOffset, value);
    ShaderTextureValue copy = sourceValue;
    for (int slot = 0; slot < 3; ++slot)
    {
        const int sourceVector = source.GetAuxiliaryVector(AuxiliaryIndex(copy, slot));
        if (sourceVector < 0)
            continue;
        // Only the two flags carry over; offset and count describe the source's layout and stay
        // behind.
        const uint32_t flags = source.GetDescriptor(sourceVector) & (kColorFlag | kAuxiliaryFlag);
        const int vector = FindOrAddProperty(source.GetName(sourceVector), kShaderParamVector, 1, 0);
        if (vector < 0)
            continue;
        m_Descriptors[size_t(vector)] |= flags;
        // The stored bytes are copied without conversion, which suits a vector whose colour flag
        // came along.
        std::memcpy(ValueAt(vector), source.ValueAt(sourceVector), sizeof(float) * 4);
    }
}

void ShaderPropertySheet::SetTextureValue(const TexturePropertyNames& names, const ShaderTextureValue& value)
{
    // The whole value is replaced, auxiliary indices included: the property
    // alone is made when absent.
    int index = FindProperty(names.name, kShaderParamTexture);
    if (index < 0)
        index = AddProperty(names.name, kShaderParamTexture, 1);
    // The indices in value count this sheet's vectors. A record taken from another sheet needs
    // them at -1, as CopyTextureFrom does.
    if (index >= 0)
        WriteTextureAt(int(GetDescriptorOffset(m_Descriptors[size_t(index)])), value);
}

// Unbinds the texture wherever this sheet refers to it. The ID is the first four bytes of a
// texture record and is the one part set to 0; dimension and vector links stay.
void ShaderPropertySheet::ClearTextureReferences(TextureID texture)
{
    for (int i = m_KindStart[kShaderParamTexture]; i < m_KindStart[kShaderParamTexture + 1]; ++i)
    {
        uint8_t* value = ValueAt(i);
        uint32_t id;
        std::memcpy(&id, value, sizeof(id));
        if (id == texture.m_ID)
        {
            const uint32_t none = 0;
            std::memcpy(value, &none, sizeof(none));
        }
    }
}

// --- Hash and stream ---------------------------------------------------------

void ShaderPropertySheet::ComputeHash()
{
    // An empty sheet has 0 for both hashes, the same as after Clear.
    if (GetPropertyCount() == 0)
    {
        m_LayoutHash = m_ValueHash = 0;
        return;
    }
    const size_t count = size_t(GetPropertyCount());
    // The hashes are chained: names seed the layout hash, and that seeds the value hash. A changed
    // value alters the value hash alone, a changed layout normally both. Entry order and offsets
    // count, so equal properties added in another order can hash differently.
    const uint32_t names = XXH32(m_Names.data(), count * sizeof(int32_t), kHashSeed);
    m_LayoutHash = XXH32(m_Descriptors.data(), count * sizeof(uint32_t), names);
    m_ValueHash = XXH32(m_Values.data(), m_Values.size(), m_LayoutHash);
}

// Must agree with what WriteToStream writes. The 8 bytes per property are a name and a descriptor
// of 4 each, so one vector and one float take 20 + 16 bytes plus the overhead.
size_t ShaderPropertySheet::GetStreamSize() const
{
    return m_Values.size() + 8 * size_t(GetPropertyCount()) + kStreamOverhead;
}

// The destination needs GetStreamSize bytes. The order is kind starts, names, descriptors, values,
// value hash, layout hash, and ReadFromStream depends on it. The hashes are written as they stand,
// so ComputeHash belongs before this call.
void ShaderPropertySheet::WriteToStream(uint8_t* destination) const
{
    const size_t count = size_t(GetPropertyCount());
    uint8_t* out = destination;
    std::memcpy(out, m_KindStart, sizeof(m_KindStart));
    out += sizeof(m_KindStart);
    if (count != 0)
    {
        std::memcpy(out, m_Names.data(), count * sizeof(int32_t));
        std::memcpy(out + count * sizeof(int32_t), m_Descriptors.data(), count * sizeof(uint32_t));
    }
    out += 8 * count;
    if (!m_Values.empty())
        std::memcpy(out, m_Values.data(), m_Values.size());
    out += m_Values.size();
    std::memcpy(out, &m_ValueHash, sizeof(m_ValueHash));
    std::memcpy(out + sizeof(m_ValueHash), &m_LayoutHash, sizeof(m_LayoutHash));
}

// The arrays are pointed into the stream, not copied. The stream must therefore stay in place
// while the sheet uses it, and must be writable if values are to be set. A refused stream is
// logged and leaves the sheet empty.
bool ShaderPropertySheet::ReadFromStream(const uint8_t* stream, size_t size)
{
    Clear(false);
    // Returning false from here lets a check log its reason and leave in one statement.
    auto refuse = [size](const char* why)
    {
        LogReportFormat(kLogModeError, 0, "A property sheet stream of %zu bytes was refused: %s.", size, why);
        return false;
    };
    if (stream == nullptr || size < kStreamOverhead)
        return refuse("shorter than its header");
    // The arrays are read in place.
    if (reinterpret_cast<uintptr_t>(stream) % alignof(int32_t) != 0)
        return refuse("not aligned to 4 bytes");
    // Checked in a local copy, so that the sheet's own starts change only after every check has
    // passed.
    int32_t kindStart[kShaderPropertyKindCount + 1];
    std::memcpy(kindStart, stream, sizeof(kindStart));
    if (kindStart[0] != 0)
        return refuse("the kind starts do not begin at 0");
    for (int k = 0; k < kShaderPropertyKindCount; ++k)
        if (kindStart[k + 1] < kindStart[k])
            return refuse("the kind starts decrease");
    // Starting at 0 without decreasing means that no start is negative, so the cast keeps the
    // number.
    const size_t count = size_t(kindStart[kShaderPropertyKindCount]);
    // Dividing the space avoids an overflow in 8 * count and ensures that the subtraction below
    // does not wrap.
    if (count > (size - kStreamOverhead) / 8)
        return refuse("its property count does not fit");
    const size_t valueBytes = size - kStreamOverhead - 8 * count;
    const uint8_t* names = stream + sizeof(kindStart);
    const uint8_t* descriptors = names + count * sizeof(int32_t);
    const uint8_t* values = descriptors + count * sizeof(uint32_t);
    int kind = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Moves on to the kind that entry i belongs to, passing over empty kinds: with starts {0,
        // 2, 2, 3, 3, 3}, entry 2 goes from kind 0 straight to kind 2. It stops in time because i
        // is below the last start.
        while (int(i) >= kindStart[kind + 1])
            ++kind;
        uint32_t descriptor;
        std::memcpy(&descriptor, descriptors + i * sizeof(uint32_t), sizeof(descriptor));
        // Every value has to end inside the block, since lookups later use offset and count
        // without a range check. The sum is formed in size_t, wider than the packed fields.
        const size_t end =
            size_t(GetDescriptorOffset(descriptor)) + size_t(GetDescriptorCount(descriptor)) * kElementSize[kind];
        if (end > valueBytes)
            return refuse("a value lies outside it");
    }
    // Nothing can be refused from here on, so the sheet is not left half filled.
    std::copy(std::begin(kindStart), std::end(kindStart), m_KindStart);
    m_Names.assign_external(reinterpret_cast<int32_t*>(const_cast<uint8_t*>(names)), count, count);
    m_Descriptors.assign_external(reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(descriptors)), count, count);
    m_Values.assign_external(const_cast<uint8_t*>(values), valueBytes, valueBytes);
    // The stored hashes are adopted without being computed again. They are copied bytewise because
    // the length of the values decides where they lie.
    std::memcpy(&m_ValueHash, values + valueBytes, sizeof(m_ValueHash));
    std::memcpy(&m_LayoutHash, values + valueBytes + sizeof(m_ValueHash), sizeof(m_LayoutHash));
    return true;
}

// --- The lookup of GPU program parameters -----------------------------------

ShaderValueLookup ShaderPropertySheetLookup::FindValue(ShaderParamKind kind, int32_t nameID) const
{
    // Wraps the bare ID in the name type the sheet searches by.
    FastPropertyName name;
    name.index = nameID;
    const int index = m_Sheet.FindProperty(name, kind);
    if (index < 0)
        return ShaderValueLookup{};
    const uint32_t descriptor = m_Sheet.GetDescriptor(index);
    const uint32_t offset = ShaderPropertySheet::GetDescriptorOffset(descriptor);
    // The pointer leads straight into the sheet's bytes, with colours as stored. It holds only
    // until the values are moved by an addition or freed. A missing property gives a default-made
    // result.
    return ShaderValueLookup{m_Sheet.GetValueData() + offset, ShaderPropertySheet::GetDescriptorCount(descriptor),
                             int32_t(offset), kPropertySourceSheet};
}

// The dimension asked for is not compared, so a texture of another dimension is returned too. The
// leading true means that the property exists, even if its ID is 0 because no texture is set.
ShaderTextureLookup ShaderPropertySheetLookup::FindTexture(int32_t nameID, int32_t /*dimension*/) const
{
    FastPropertyName name;
    name.index = nameID;
    const int index = m_Sheet.FindProperty(name, kShaderParamTexture);
    if (index < 0)
        return ShaderTextureLookup{};
    const ShaderTextureValue value = m_Sheet.GetTextureValue(index);
    return ShaderTextureLookup{true, TextureID(value.texEnv.textureID),
                               int32_t(ShaderPropertySheet::GetDescriptorOffset(m_Sheet.GetDescriptor(index))),
                               kPropertySourceSheet};
}

ShaderBufferLookup ShaderPropertySheetLookup::FindBuffer(int32_t nameID) const
{
    FastPropertyName name;
    name.index = nameID;
    const int index = m_Sheet.FindProperty(name, kShaderParamBuffer);
    if (index < 0)
        return ShaderBufferLookup{};
    // The handle is stored signed and handed out unsigned, so -1 would arrive as 4294967295.
    return ShaderBufferLookup{true, uint32_t(m_Sheet.GetBuffer(index)),
                              int32_t(ShaderPropertySheet::GetDescriptorOffset(m_Sheet.GetDescriptor(index))),
                              kPropertySourceSheet};
}

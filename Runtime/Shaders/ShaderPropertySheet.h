#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/ThreadSharedObject.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GI/TexEnvData.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstddef>
#include <cstdint>

class Texture;

// Float 0, Vector 1, Matrix 2, Texture 3, Buffer 4: the kinds of the
// parameters the sheets fill.
typedef ShaderParamKind ShaderPropertyKind;
constexpr int kShaderPropertyKindCount = 5;

// A texture property's name with those of its "_ST", "_TexelSize" and "_HDR"
// vectors; a name left at -1 is built from the property's name when needed.
struct TexturePropertyNames
{
    FastPropertyName name;
    FastPropertyName scaleOffsetName;
    FastPropertyName texelSizeName;
    FastPropertyName hdrName;

    TexturePropertyNames() = default;
    explicit TexturePropertyNames(FastPropertyName property) : name(property) {}
    // All four resolved, for static records: the literals are registered in
    // place (queued before start-up).
    TexturePropertyNames(const char* property, const char* scaleOffset, const char* texelSize, const char* hdr);
    TexturePropertyNames(const TexturePropertyNames&) = default;
    TexturePropertyNames& operator=(const TexturePropertyNames&) = default;
};

// The value of a texture property: the binding, then the indices of its
// auxiliary vectors counted from the first vector (-1 until they exist).
struct ShaderTextureValue
{
    TexEnvData texEnv;
    int32_t scaleOffsetIndex;
    int32_t texelSizeIndex;
    int32_t hdrIndex;
};
static_assert(sizeof(ShaderTextureValue) == 32);

// What a shader declares of a texture property.
struct ShaderTexturePropertyDesc
{
    // The built-in texture to use while none is assigned; null or "" for none.
    const char* defaultName = nullptr;
    int32_t declaredDimension = kTexDimAny;
};

// A texture prepared elsewhere; identifier 0 counts as none.
struct ShaderTextureInfo
{
    TextureID textureID;
    int32_t dimension = 0;
    int32_t stereoUsage = 0;
    Vector4f texelSize;
    Vector4f decodeValues;
};

// The table of shader property values that a material, a renderer, a camera,
// the global state or a shader's defaults hand to the device: names,
// descriptors and one buffer of values, grouped by kind. Colours are stored
// linearised in a linear project and converted back when read. A texture
// property carries three generated vectors: scale and offset ("_ST"), texel
// size ("_TexelSize") and decode values ("_HDR"). Not locked: built by one
// thread, then shared read-only by reference count.
class ShaderPropertySheet : public ThreadSharedObject<ShaderPropertySheet>
{
public:
    // Descriptor bits.
    static constexpr uint32_t kOffsetMask = 0xFFFFFu;
    static constexpr int kCountShift = 20;
    static constexpr uint32_t kCountMask = 0x3FFu;
    static constexpr uint32_t kColorFlag = 1u << 30;
    static constexpr uint32_t kAuxiliaryFlag = 1u << 31;
    // Offsets have 20 bits: values stay below 1 MiB.
    static constexpr size_t kMaxValueBytes = size_t(1) << 20;
    static constexpr int kMaxArraySize = 1023;
    // Set flags: mark as colour; the caller knows the property is absent.
    static constexpr uint32_t kSetColor = 1u << 0;
    static constexpr uint32_t kSetKnownAbsent = 1u << 1;
    // Stream header and trailer: the six kind starts and the two hashes.
    static constexpr size_t kStreamOverhead = 32;

    explicit ShaderPropertySheet(MemLabel label);
    ShaderPropertySheet(MemLabel label, const ShaderPropertySheet& other);
    virtual ~ShaderPropertySheet();
    // The dynamic sheets of the renderers answer whether they hold entries.
    virtual bool HasDynamicEntries() const { return false; }

    void CopyFrom(const ShaderPropertySheet& other);
    // CopyFrom with the arrays in the caller's storage (16-byte aligned, at
    // least other's GetCopyStorageSize() bytes), so that a copy costs no
    // allocation of its own. The storage must outlive the sheet's use of it:
    // it is never freed by the sheet, and an array that grows moves out.
    void CopyFromInStorage(const ShaderPropertySheet& other, void* storage);
    size_t GetCopyStorageSize() const
    {
        // Each array rounded up to 16 bytes.
        const auto rounded = [](size_t bytes) { return (bytes + 15) & ~size_t(15); };
        return rounded(m_Names.size() * sizeof(int32_t)) + rounded(m_Descriptors.size() * sizeof(uint32_t)) +
               rounded(m_Values.size());
    }
    void Clear(bool keepMemory);
    void ReserveProperties(size_t count);
    void ReserveValueBytes(size_t count);

    // Lookups: linear within one kind, first match; -1 when absent.
    int FindProperty(FastPropertyName name, ShaderPropertyKind kind) const
    {
        const int32_t* names = m_Names.data();
        for (int i = m_KindStart[kind], end = m_KindStart[kind + 1]; i < end; ++i)
            if (names[i] == name.index)
                return i;
        return -1;
    }
    int GetPropertyOffset(FastPropertyName name) const;
    int GetFloatPropertyOffset(FastPropertyName name) const;
    int GetVectorPropertyOffset(FastPropertyName name) const;
    int GetMatrixPropertyOffset(FastPropertyName name) const;
    bool HasProperty(FastPropertyName name) const;

    // Each finds or adds the property and returns its index (-1 when the
    // sheet has no room).
    int SetFloat(FastPropertyName name, float value, uint32_t flags = 0);
    int SetVector(FastPropertyName name, const Vector4f& value, uint32_t flags = 0);
    int SetMatrix(FastPropertyName name, const Matrix4x4f& value, uint32_t flags = 0);
    int SetBuffer(FastPropertyName name, int32_t handle, uint32_t flags = 0);
    // One component (0-3; others are refused with an error); a new vector
    // starts from the default.
    int SetVectorComponent(FastPropertyName name, int component, const Vector4f& defaultValue, uint32_t flags,
                           float value);
    // Float, Vector or Matrix arrays: capped at 1023 elements, never grown
    // once made; no source clears the elements. -1 for a count of 0.
    int SetArrayProperty(FastPropertyName name, ShaderPropertyKind kind, const void* source, int count);
    int AddArrayProperty(FastPropertyName name, ShaderPropertyKind kind, int count);

    // By property index; colours come back in gamma space in a linear project.
    float GetFloat(int index) const;
    Vector4f GetVector(int index) const;
    Matrix4x4f GetMatrix(int index) const;
    int32_t GetBuffer(int index) const;
    ShaderTextureValue GetTextureValue(int index) const;

    // Texture properties; each makes the property and its three vectors when absent.
    int AddTextureProperty(const TexturePropertyNames& names, const ShaderTexturePropertyDesc* desc = nullptr);
    // The value offset of the texture property, made when absent; -1 without room.
    int GetOrAddTextureProperty(const TexturePropertyNames& names, const ShaderTexturePropertyDesc* desc = nullptr);
    void SetTexture(const TexturePropertyNames& names, const Texture* texture);
    void SetTextureWithScaleOffset(const TexturePropertyNames& names, const Texture* texture, const Vector2f& scale,
                                   const Vector2f& offset);
    void SetTextureDataSizeWithScaleOffset(const TexturePropertyNames& names, const Texture* texture,
                                           const Vector2f& scale, const Vector2f& offset);
    void SetTextureFromInfo(const TexturePropertyNames& names, const ShaderTextureInfo* info);
    void SetTextureFromId(const TexturePropertyNames& names, TextureID texture, int width, int height, float texelWidth,
                          float texelHeight);
    void SetTextureWithId(const TexturePropertyNames& names, TextureID texture, int32_t dimension, int32_t stereoUsage);
    void SetTextureScaleOffset(const TexturePropertyNames& names, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleOffsetComponent(const TexturePropertyNames& names, int component, float value);

    void CopyTextureFrom(const ShaderPropertySheet& source, FastPropertyName name);
    void SetTextureValue(const TexturePropertyNames& names, const ShaderTextureValue& value);
    // Every texture property holding the texture gets identifier 0.
    void ClearTextureReferences(TextureID texture);

    // XXH32 (seed 0x8F37154B) of names then descriptors, then of the values
    // seeded with that; both 0 for an empty sheet.
    void ComputeHash();

    // The render-thread form: kind starts, names, descriptors, values, value
    // hash, layout hash.
    size_t GetStreamSize() const;
    void WriteToStream(uint8_t* destination) const;
    // Builds the sheet over the stream without copying it (the stream must
    // outlive the sheet). A stream that does not hold a whole, consistent
    // sheet leaves the sheet empty with an error; returns whether it read.
    bool ReadFromStream(const uint8_t* stream, size_t size);

    // The property index of a texture value's auxiliary index, -1 when it
    // names no vector of this sheet (values copied in whole may carry any).
    int GetAuxiliaryVector(int32_t auxiliary) const
    {
        const int vector = m_KindStart[kShaderParamVector] + auxiliary;
        return auxiliary >= 0 && vector < m_KindStart[kShaderParamVector + 1] ? vector : -1;
    }
    int GetKindStart(int kind) const { return m_KindStart[kind]; }
    int GetPropertyCount() const { return m_KindStart[kShaderPropertyKindCount]; }
    FastPropertyName GetName(int index) const
    {
        FastPropertyName name;
        name.index = m_Names[size_t(index)];
        return name;
    }
    uint32_t GetDescriptor(int index) const { return m_Descriptors[size_t(index)]; }
    static uint32_t GetDescriptorOffset(uint32_t descriptor) { return descriptor & kOffsetMask; }
    static int GetDescriptorCount(uint32_t descriptor) { return int((descriptor >> kCountShift) & kCountMask); }
    const uint8_t* GetValueData() const { return m_Values.data(); }
    size_t GetValueSize() const { return m_Values.size(); }
    const dynamic_array<int32_t>& GetNames() const { return m_Names; }
    const dynamic_array<uint32_t>& GetDescriptors() const { return m_Descriptors; }
    uint32_t GetValueHash() const { return m_ValueHash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }
    uint8_t GetFlagByte() const { return m_Flag; }

protected:
    // Frees the three arrays; shared with the destructors of derived sheets.
    void BaseDestructor();

private:
    int AddProperty(FastPropertyName name, ShaderPropertyKind kind, int count);
    int FindOrAddProperty(FastPropertyName name, ShaderPropertyKind kind, int count, uint32_t flags);
    int FindInRange(FastPropertyName name, int begin, int end) const;
    int OffsetOf(FastPropertyName name, ShaderPropertyKind kind) const;
    uint8_t* ValueAt(int index) { return m_Values.data() + GetDescriptorOffset(m_Descriptors[size_t(index)]); }
    const uint8_t* ValueAt(int index) const
    {
        return m_Values.data() + GetDescriptorOffset(m_Descriptors[size_t(index)]);
    }
    // Colour-flagged and the project is linear; the flag is checked first.
    bool ConvertsColor(int index) const
    {
        return (m_Descriptors[size_t(index)] & kColorFlag) != 0 && GetActiveColorSpace() == 1;
    }
    // Finds or adds a one-element float or vector and marks it as colour when asked.
    int PrepareColorValue(FastPropertyName name, ShaderPropertyKind kind, uint32_t flags);
    int AddColorValue(FastPropertyName name, ShaderPropertyKind kind, uint32_t flags);
    // Texture values never move in the value buffer (inserting shifts
    // indices, not bytes), so the texture code works on value offsets.
    int FindOrAddTexture(const TexturePropertyNames& names);
    ShaderTextureValue ReadTextureAt(int offset) const;
    void WriteTextureAt(int offset, const ShaderTextureValue& value);
    enum AuxiliarySlot
    {
        kAuxScaleOffset = 0,
        kAuxTexelSize = 1,
        kAuxHDR = 2,
    };
    // Writes an auxiliary vector of the texture at the offset, found through
    // the index kept in the texture value or made and recorded there.
    void WriteAuxiliary(int textureOffset, const TexturePropertyNames& names, AuxiliarySlot slot,
                        const Vector4f& value);
    void SetScaleOffset(int textureOffset, const TexturePropertyNames& names, const Vector2f& scale,
                        const Vector2f& offset);
    void AssignTexture(const TexturePropertyNames& names, const Texture* texture, bool dataSize, const Vector2f* scale,
                       const Vector2f* offset);
    bool HasRoomFor(size_t bytes, FastPropertyName name) const;
    // Emptied: a hint might name a later duplicate of what comes next.
    void ForgetSetHints() { m_SetHint[0] = m_SetHint[1] = -1; }

protected:
    // Batched sheets merge new entries into these in one pass.
    int32_t m_KindStart[kShaderPropertyKindCount + 1];
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;

private:
    dynamic_array<uint8_t> m_Values;
    uint32_t m_ValueHash;
    uint32_t m_LayoutHash;
    uint8_t m_Flag;
    // PrepareColorValue's last index per kind (float, vector); checked before use.
    int32_t m_SetHint[2] = {-1, -1};
};

// The lookup that GPU programs fill their parameters from, over one sheet.
class ShaderPropertySheetLookup : public ShaderPropertyLookup
{
public:
    explicit ShaderPropertySheetLookup(const ShaderPropertySheet& sheet) : m_Sheet(sheet) {}
    ShaderValueLookup FindValue(ShaderParamKind kind, int32_t nameID) const override;
    ShaderTextureLookup FindTexture(int32_t nameID, int32_t dimension) const override;
    ShaderBufferLookup FindBuffer(int32_t nameID) const override;

private:
    const ShaderPropertySheet& m_Sheet;
};

#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxDevice;

// Value kinds of parameters, property lookups and display-list patches.
enum ShaderParamKind : int32_t
{
    kShaderParamFloat = 0,
    kShaderParamVector = 1,
    kShaderParamMatrix = 2,
    kShaderParamTexture = 3,
    kShaderParamBuffer = 4,
    kShaderParamKindCount = 5,
};

// Where a looked-up property value came from. Values of the global sheet, of
// the device's built-ins and of the not-found value may change between
// replays of a display list, so those are patched when a list is replayed.
enum ShaderPropertySource : int32_t
{
    kPropertySourceSheet = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceNotFound = 4,
};

// A property's values as a lookup finds them; values is null when the
// source has no such property (a sheet alone says so; the pass lookup
// answers a zero value of length 1 from kPropertySourceNotFound instead).
struct ShaderValueLookup
{
    const void* values = nullptr;
    // How many values the source holds (its array size).
    int32_t count = 0;
    // The byte offset of the value in the sheet it came from; -1 when a
    // replay must look the name up again.
    int32_t propertyRef = -1;
    int32_t source = kPropertySourceNotFound;
};

struct ShaderTextureLookup
{
    bool found = false;
    // Resolved from the texture itself where the slot holds 0.
    TextureID textureID;
    int32_t propertyRef = -1;
    int32_t source = kPropertySourceNotFound;
};

struct ShaderBufferLookup
{
    bool found = false;
    uint32_t value = 0;
    int32_t propertyRef = -1;
    int32_t source = kPropertySourceNotFound;
};

// The property values that parameters are filled from: a material's sheet
// with the global shader state, or one sheet alone. The shader runtime
// implements it over its sheets.
class ShaderPropertyLookup
{
public:
    virtual ~ShaderPropertyLookup() = default;
    // kind is float, vector or matrix.
    virtual ShaderValueLookup FindValue(ShaderParamKind kind, int32_t nameID) const = 0;
    // dimension 1 accepts a texture of any dimension.
    virtual ShaderTextureLookup FindTexture(int32_t nameID, int32_t dimension) const = 0;
    virtual ShaderBufferLookup FindBuffer(int32_t nameID) const = 0;
};

// One value of a display list that a replay refreshes from the properties of
// the moment (32 bytes for every kind).
struct GfxPatch
{
    // Where the value sits in the recorded command stream.
    int64_t offset = 0;
    // The name id in the low 32 bits; the byte offset of the value in its
    // sheet in the high 32 bits, all ones (a negative reference) when the
    // replay looks the name up.
    int64_t propertyRef = -1;
    // Floats, vectors and matrices: the property's array size when recorded
    // and the number of values the command holds.
    uint16_t arraySize = 0;
    uint16_t count = 0;
    // Texture bindings.
    int32_t bindingIndex = 0;
    int32_t samplerIndex = 0;
    // Buffers: the value's offset in its sheet, negative to look it up.
    int32_t bufferOffset = -1;
};
static_assert(sizeof(GfxPatch) == 32);

// The patches of a display list being recorded.
struct GfxPatchInfo
{
    dynamic_array<GfxPatch> patches[kShaderParamKindCount];
    // Values over all patches of the float, vector and matrix kinds.
    uint32_t valueTotals[3] = {0, 0, 0};
};

// Which values, textures, buffers and samplers a GPU program reads and where,
// and the values buffer it prepares from the current properties.
class GpuProgramParameters
{
public:
    // Value parameter flags.
    static constexpr uint8_t kFlagMatrix = 1 << 0;
    static constexpr uint8_t kFlagPerDrawSlot = 1 << 1;

    // Constant-buffer kinds: filled from the properties, an instancing
    // buffer, a buffer that someone else fills.
    static constexpr int32_t kConstantBufferOrdinary = 0;
    static constexpr int32_t kConstantBufferInstancing = 1;
    static constexpr int32_t kConstantBufferFilledElsewhere = 2;

    // A value block's header keeps the value count in 16 bits.
    static constexpr int32_t kMaxArraySize = 0xFFFF;

    struct ValueParameter
    {
        int32_t nameID;
        int32_t index;
        int32_t arraySize;
        int32_t type;
        uint8_t rowCount;
        uint8_t columnCount;
        uint8_t flags;
    };

    struct TextureParameter
    {
        int32_t nameID;
        int32_t index;
        int32_t samplerIndex;
        int32_t dimension;
    };

    struct UAVParameter
    {
        int32_t nameID;
        int32_t index;
        int32_t originalIndex;
    };

    struct BufferParameter
    {
        int32_t nameID;
        int32_t index;
        int32_t valueA;
        int32_t valueB;
    };

    struct ConstantBuffer
    {
        int32_t nameID = -1;
        dynamic_array<ValueParameter> values{kMemDynamicArray};
        // A multiple of 16.
        int32_t size = 0;
        int32_t bindIndex = -1;
        int32_t kind = kConstantBufferOrdinary;
        int32_t floatCount = 0;
        int32_t vectorCount = 0;
        int32_t matrixCount = 0;
    };

    // Where a per-draw transform goes; bind index -1 while the program reads none.
    struct PerDrawMatrixSlot
    {
        int32_t bindIndex = -1;
        uint16_t rowCount = 0;
        uint16_t columnCount = 0;
        // The owning constant buffer's name id in the low 16 bits and its bind
        // index in the high 16; all ones outside a constant buffer.
        uint32_t constantBuffer = 0xFFFFFFFFu;
        uint8_t flags = 0;
    };

    // Registration. Names become property name ids; every plain property id
    // (0 to 0x3FFFFFFF, and -1) also goes into the sorted name list and into
    // extraNames when given. constantBuffer -1 is the global list. A value
    // parameter whose array size lies outside 0 to kMaxArraySize, or whose
    // constant buffer does not exist, is refused with an error.
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dimension,
                        int32_t constantBuffer, dynamic_array<int32_t>* extraNames = nullptr);
    // A matrix always carries kFlagMatrix beside the flags given. The per-draw
    // transforms fill their slot; of those, only the first two (object to
    // world and back, which the device sets per draw) stay out of the value
    // list.
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount,
                        int32_t columnCount, int32_t constantBuffer, uint8_t flags = 0,
                        dynamic_array<int32_t>* extraNames = nullptr);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension,
                         dynamic_array<int32_t>* extraNames = nullptr);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex,
                     dynamic_array<int32_t>* extraNames = nullptr);
    void AddBufferParam(const char* name, int32_t index, int32_t valueA = -1, int32_t valueB = -1,
                        dynamic_array<int32_t>* extraNames = nullptr);

    // Sorts each value list into floats, vectors and matrices, counts them and
    // computes the values buffer size. After the last registration.
    void Finish();

    // Appends the values buffer (at streamOffset in the command stream). With
    // patches, the values that a display-list replay must refresh are noted,
    // and the answer tells whether a texture came from where no patch can
    // reach (not found); without, the answer is false.
    bool PrepareValues(const ShaderPropertyLookup& lookup, dynamic_array<uint8_t>& out, size_t streamOffset,
                       GfxPatchInfo* patches) const;
    // The values buffer from one sheet: what it lacks is left out.
    void PrepareValuesFromSheet(const ShaderPropertyLookup& sheet, dynamic_array<uint8_t>& out) const;

    // The fields are the shader runtime's to fill beside the registration
    // (constant buffers and samplers).
    int32_t m_FloatCount = 0;
    int32_t m_VectorCount = 0;
    int32_t m_MatrixCount = 0;
    int32_t m_ValuesSize = 0;
    dynamic_array<ValueParameter> m_Values{kMemDynamicArray};
    dynamic_array<TextureParameter> m_Textures{kMemDynamicArray};
    dynamic_array<UAVParameter> m_UAVs{kMemDynamicArray};
    dynamic_array<BufferParameter> m_Buffers{kMemDynamicArray};
    // Sampler in the high 32 bits, bind point in the low 32.
    dynamic_array<uint64_t> m_Samplers;
    dynamic_array<ConstantBuffer> m_ConstantBuffers{kMemDynamicArray};
    dynamic_array<int32_t> m_NameIDs;
    PerDrawMatrixSlot m_PerDrawMatrices[kBuiltinPerDrawMatrixCount];

private:
    void AddName(int32_t nameID, dynamic_array<int32_t>* extraNames);
    // The list a value parameter goes into; null, reported, when it is refused.
    dynamic_array<ValueParameter>* ValueList(const char* name, int32_t arraySize, int32_t constantBuffer);
};

// A sub-program's parameters: kept inline, with a second record made on demand.
class SubProgramParameters
{
public:
    SubProgramParameters() = default;
    ~SubProgramParameters();
    SubProgramParameters(const SubProgramParameters&) = delete;
    SubProgramParameters& operator=(const SubProgramParameters&) = delete;

    GpuProgramParameters& GetParameters() { return m_Parameters; }
    GpuProgramParameters* GetSecondParameters() const { return m_Second; }
    GpuProgramParameters& GetOrCreateSecondParameters();

private:
    GpuProgramParameters m_Parameters;
    GpuProgramParameters* m_Second = nullptr;
};

// The values-buffer readers of the devices: each hands its block to the
// device for the stage and answers the position after the block.
const uint8_t* ApplyTextureBlock(GfxDevice& device, int stage, const uint8_t* block);
const uint8_t* ApplySamplerBlock(GfxDevice& device, int stage, const uint8_t* block);

// The end mark of a value block.
constexpr uint32_t kValueBlockEnd = 0xFFFF;

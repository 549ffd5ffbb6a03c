/*
 * Turns the values a pass declares, either constants or named shader properties, into the numbers
 * and bindings the graphics device takes. The numeric lookups try the material sheet and then the
 * global one, or the device's tables for a built-in name, and end at static zeros, so their
 * callers read the result without a null test. ResolveRenderState feeds the state values through
 * these lookups and clamps them into descriptor fields, while ComputeStateKey hashes the looked-up
 * words. Nothing is kept between calls: a lookup points into a sheet or the device state and must
 * be used before that changes.
 */
#include "Runtime/Shaders/ShaderRenderState.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/DefaultTexEnvs.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <xxhash.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kStateKeySeed = 0x8f37154b;
// Names share one 32-bit space: 0 to 0x3FFFFFFF are sheet properties, and each constant here
// starts a built-in table whose index is the id minus the start, so 0x80000002 is matrix 2. Ids
// from 0x80000000 up are negative as int32_t, hence the casts to uint32_t before comparing.
constexpr uint32_t kFirstBuiltinVector = 0x40000000u;
constexpr uint32_t kFirstBuiltinMatrix = 0x80000000u;
constexpr uint32_t kFirstBuiltinTexture = 0xC0000000u;

// Sixteen floats are enough for a 4x4 matrix, so a missing float, vector or matrix can be read in
// full from the same zeros.
alignas(16) const float kZeroValue[16] = {};

bool IsRuntimeName(int32_t name)
{
    return name >= 0 && uint32_t(name) < kFirstBuiltinVector;
}

PropertyValueLookup NotFound()
{
    return PropertyValueLookup{kZeroValue, 0, 1, kPropertyNotFound};
}

// The descriptor of the name's property of the kind; false when the sheet
// (which may be null) has none.
bool FindDescriptor(const ShaderPropertySheet* sheet, int32_t name, ShaderPropertyKind kind, uint32_t& descriptor)
{
    if (sheet == nullptr)
        return false;
    FastPropertyName property;
    property.index = name;
    const int index = sheet->FindProperty(property, kind);
    if (index < 0)
        return false;
    descriptor = sheet->GetDescriptor(index);
    return true;
}

// Writes out only on success, so a caller can pass the same variable for the material and then the
// global sheet.
bool FindInSheet(const ShaderPropertySheet* sheet, int32_t name, ShaderPropertyKind kind, int32_t source,
                 PropertyValueLookup& out)
{
    uint32_t descriptor;
    if (!FindDescriptor(sheet, name, kind, descriptor))
        return false;
    const int32_t offset = int32_t(ShaderPropertySheet::GetDescriptorOffset(descriptor));
    if (kind == kShaderParamBuffer)
    {
        // A buffer property with handle 0 counts as absent: with 0 in the material and 7 in the
        // global sheet, the lookup gives the global 7.
        int32_t handle;
        std::memcpy(&handle, sheet->GetValueData() + offset, sizeof(handle));
        if (handle == 0)
            return false;
    }
    out = PropertyValueLookup{sheet->GetValueData() + offset, offset,
                              ShaderPropertySheet::GetDescriptorCount(descriptor), source};
    return true;
}

// The range of the id alone picks the table, whatever kind the caller wanted. A float lookup of a
// built-in vector name therefore returns the vector, of which FirstFloat reads the first
// component. In these results offset is the table index, not a position in a sheet's value data.
PropertyValueLookup FindBuiltin(int32_t name)
{
    const GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return NotFound();
    const GfxCachedRenderState& state = device->GetCachedState();
    const uint32_t id = uint32_t(name);
    if (id >= kFirstBuiltinTexture)
    {
        const uint32_t index = id - kFirstBuiltinTexture;
        // A range is far wider than its table, so an id past the last entry reads as not found
        // instead of indexing beyond the array.
        if (index < uint32_t(kBuiltinTextureCount))
            return PropertyValueLookup{&state.builtinTextures[index], int32_t(index), 1, kPropertyFromBuiltin};
    }
    else if (id >= kFirstBuiltinMatrix)
    {
        const uint32_t index = id - kFirstBuiltinMatrix;
        if (index < uint32_t(kBuiltinMatrixCount))
            return PropertyValueLookup{&state.builtinMatrices[index], int32_t(index), 1, kPropertyFromBuiltin};
    }
    else
    {
        const uint32_t index = id - kFirstBuiltinVector;
        if (index < uint32_t(kBuiltinVectorCount))
            return PropertyValueLookup{&state.builtinVectors[index], int32_t(index), 1, kPropertyFromBuiltin};
    }
    return NotFound();
}

PropertyValueLookup FindValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t name,
                              ShaderPropertyKind kind)
{
    // As unsigned, -1 is 0xFFFFFFFF and would land in the texture range, so the "no name" case has
    // to be settled before the range tests.
    if (name == -1)
        return NotFound();
    if (!IsRuntimeName(name))
        return FindBuiltin(name);
    PropertyValueLookup found;
    // The || stops at the first hit, which is what makes a material value override a global one.
    if (FindInSheet(material, name, kind, kPropertyFromMaterial, found) ||
        FindInSheet(global, name, kind, kPropertyFromGlobal, found))
        return found;
    return NotFound();
}

// The device's built-in slot of a built-in texture name when it holds a
// texture of the dimension (1 takes any); null otherwise.
const BuiltinTextureSlot* AcceptedBuiltinTexture(int32_t name, int32_t dimension)
{
    const uint32_t id = uint32_t(name);
    const GfxDevice* device = GetGfxDevice();
    // Sheet names and -1 fail these tests, so callers may pass a name of any sort without checking
    // it first.
    if (id < kFirstBuiltinTexture || id - kFirstBuiltinTexture >= uint32_t(kBuiltinTextureCount) || device == nullptr)
        return nullptr;
    const BuiltinTextureSlot& slot = device->GetCachedState().builtinTextures[id - kFirstBuiltinTexture];
    if (slot.fields[0] == 0 || (dimension != kTexDimAny && slot.fields[1] != dimension))
        return nullptr;
    return &slot;
}

PropertyValueLookup BuiltinTextureLookup(const BuiltinTextureSlot* slot, int32_t name)
{
    return PropertyValueLookup{slot, int32_t(uint32_t(name) - kFirstBuiltinTexture), 1, kPropertyFromBuiltin};
}

// Tries the entry's own texture, then the built-in slot of its default name. A texture of another
// dimension counts as none. When both fail the result is false although the property exists, which
// lets FindTextureValue go on to the next sheet.
bool FindTextureInSheet(const ShaderPropertySheet* sheet, int32_t name, int32_t dimension, int32_t source,
                        PropertyValueLookup& out)
{
    uint32_t descriptor;
    if (!FindDescriptor(sheet, name, kShaderParamTexture, descriptor))
        return false;
    const int32_t offset = int32_t(ShaderPropertySheet::GetDescriptorOffset(descriptor));
    TexEnvData value;
    std::memcpy(&value, sheet->GetValueData() + offset, sizeof(value));
    if (value.textureID != 0 && (dimension == kTexDimAny || value.dimension == dimension))
    {
        out = PropertyValueLookup{sheet->GetValueData() + offset, offset, 1, source};
        return true;
    }
    if (const BuiltinTextureSlot* slot = AcceptedBuiltinTexture(value.defaultTexture, dimension))
    {
        // The data lies in the device's table here, so the source reads built-in and not the sheet
        // that held the entry.
        out = BuiltinTextureLookup(slot, value.defaultTexture);
        return true;
    }
    return false;
}

float FirstFloat(const PropertyValueLookup& found)
{
    float value;
    std::memcpy(&value, found.data, sizeof(value));
    return value;
}

// Within int32 before the cast, so that the low bits of masks are defined.
int32_t TruncateToInt(float value)
{
    // The callers cast the result to uint8_t, which keeps the low eight bits instead of clamping:
    // a mask of 511 or -1 becomes 255, and 256 becomes 0.
    return ClampStateValue(value, INT32_MIN, INT32_MAX);
}

// Values outside a range move to the nearest bound, so a property holding 12 gives compare
// function 8 and one holding -1 gives 0.
void WriteStencilFace(const Tintwork::StencilGroup& group, const ShaderPropertySheet* material,
                      const ShaderPropertySheet* global, uint8_t& func, uint8_t& pass, uint8_t& fail, uint8_t& zFail)
{
    func = uint8_t(ClampStateValue(ResolveStateValue(group.compare, material, global), 0, 8));
    pass = uint8_t(ClampStateValue(ResolveStateValue(group.pass, material, global), 0, 7));
    fail = uint8_t(ClampStateValue(ResolveStateValue(group.fail, material, global), 0, 7));
    zFail = uint8_t(ClampStateValue(ResolveStateValue(group.zFail, material, global), 0, 7));
}
} // namespace

namespace Tintwork
{
// Names are tested as well as constants, because the answer may not depend on a sheet: a compare
// read from a property is not default even when that property holds "always".
bool StencilGroup::IsDefault() const
{
    return compare.name == -1 && compare.value == float(kFuncAlways) && pass.name == -1 && pass.value == 0 &&
           fail.name == -1 && fail.value == 0 && zFail.name == -1 && zFail.value == 0;
}
} // namespace Tintwork

// With bounds 0 and 10, 3.9 gives 3, -2 gives 0 and infinity gives 10. NaN becomes 0 before the
// clamp, so the result stays within the bounds for it too.
int32_t ClampStateValue(float value, int32_t low, int32_t high)
{
    if (std::isnan(value))
        value = 0.0f;
    // Compared in double: float cannot hold every int32 bound exactly.
    const double clamped = std::fmin(std::fmax(double(value), double(low)), double(high));
    // The cast cannot overflow: as a float INT32_MAX would round up to 2147483648, one too many,
    // while a double holds it exactly.
    return int32_t(clamped);
}

PropertyValueLookup FindFloatValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t name)
{
    return FindValue(material, global, name, kShaderParamFloat);
}

PropertyValueLookup FindVectorValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                    int32_t name)
{
    return FindValue(material, global, name, kShaderParamVector);
}

PropertyValueLookup FindMatrixValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                    int32_t name)
{
    return FindValue(material, global, name, kShaderParamMatrix);
}

PropertyValueLookup FindBufferValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                    int32_t name)
{
    return FindValue(material, global, name, kShaderParamBuffer);
}

PropertyValueLookup FindTextureValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                     int32_t name, int32_t dimension)
{
    // A built-in name whose slot is empty or of another dimension is not an error; it falls
    // through to the sheets and then to the default.
    if (const BuiltinTextureSlot* slot = AcceptedBuiltinTexture(name, dimension))
        return BuiltinTextureLookup(slot, name);
    PropertyValueLookup found;
    if (FindTextureInSheet(material, name, dimension, kPropertyFromMaterial, found) ||
        FindTextureInSheet(global, name, dimension, kPropertyFromGlobal, found))
        return found;
    // Only the source tells that nothing was found; data is still set to the default entry for the
    // dimension.
    return PropertyValueLookup{builtintex::GetDefaultTexEnv(dimension), 0, 1, kPropertyNotFound};
}

void ResolveTextureBinding(const TexEnvData& value, int32_t bindingIndex, int32_t sampler, GfxTextureBinding& out)
{
    out.textureUnit = bindingIndex;
    out.samplerBinding = sampler;
    out.textureID =
        value.textureID != 0 ? TextureID(value.textureID) : builtintex::GetDefaultTextureID(value.dimension);
}

TexEnvData MakeTextureDefault(const SerializedTextureProperty& property)
{
    return MakeTextureDefault(property.m_DefaultName.c_str(), property.m_TexDim);
}

TexEnvData MakeTextureDefault(const char* defaultName, int32_t declaredDimension)
{
    // The -1 for a missing name is refused by AcceptedBuiltinTexture, so such an entry offers no
    // texture of its own until one is set.
    const int32_t name = defaultName != nullptr && defaultName[0] != '\0' ? GetShaderPropertyId(defaultName) : -1;
    return TexEnvData{0, kTexDimNone, declaredDimension, 0, name};
}

float ResolveStateValue(const Tintwork::StateValue& value, const ShaderPropertySheet* material,
                        const ShaderPropertySheet* global)
{
    // Constants must bypass the lookup, since looking up -1 would give 0 in place of the declared
    // constant.
    return value.name == -1 ? value.value : FirstFloat(FindFloatValue(material, global, value.name));
}

void ResolveRenderState(const Tintwork::ShaderRenderState& state, const ShaderPropertySheet* material,
                        const ShaderPropertySheet* global, Tintwork::ResolvedRenderState& out)
{
    // Resetting first gives fields that are skipped below, such as targets from 1 up without
    // separate blending, their defaults whatever the caller passed in.
    out = Tintwork::ResolvedRenderState();
    const auto resolve = [&](const Tintwork::StateValue& value) { return ResolveStateValue(value, material, global); };

    const int targets = state.separateBlend ? kMaxSupportedRenderTargets : 1;
    for (int t = 0; t < targets; ++t)
    {
        const Tintwork::ShaderRenderState::Target& in = state.targets[t];
        GfxBlendTargetDesc& target = out.blend.renderTargets[t];
        target.srcBlend = uint8_t(ClampStateValue(resolve(in.srcBlend), 0, 10));
        target.dstBlend = uint8_t(ClampStateValue(resolve(in.dstBlend), 0, 10));
        target.srcBlendAlpha = uint8_t(ClampStateValue(resolve(in.srcBlendAlpha), 0, 10));
        target.dstBlendAlpha = uint8_t(ClampStateValue(resolve(in.dstBlendAlpha), 0, 10));
        // The upper bound matches the operations ShaderState::IsSupported tests, which run up to
        // 35.
        target.blendOp = uint8_t(ClampStateValue(resolve(in.blendOp), 0, 35));
        target.blendOpAlpha = uint8_t(ClampStateValue(resolve(in.blendOpAlpha), 0, 35));
        target.renderTargetWriteMask = uint8_t(ClampStateValue(resolve(in.writeMask), 0, 15));
    }
    out.blend.flags = (state.separateBlend ? kBlendStateSeparateMRTBlend : 0u) |
                      (resolve(state.alphaToMask) != 0.0f ? kBlendStateAlphaToMask : 0u);

    out.depth.depthWrite = resolve(state.zWrite) != 0.0f ? 1 : 0;
    out.depth.depthFunc = uint8_t(ClampStateValue(resolve(state.zTest), 0, 8));

    // Kept in a local because the clamped mode also chooses the stencil groups below.
    const int32_t cull = ClampStateValue(resolve(state.culling), 0, 2);
    out.raster.cullMode = cull;
    // The units lose their fraction, so 1.9 gives 1 and -1.9 gives -1, while the slope factor
    // stays a float.
    out.raster.depthBias = TruncateToInt(resolve(state.offsetUnits));
    out.raster.slopeScaledDepthBias = resolve(state.offsetFactor);

    out.stencil.readMask = uint8_t(TruncateToInt(resolve(state.stencilReadMask)));
    out.stencil.writeMask = uint8_t(TruncateToInt(resolve(state.stencilWriteMask)));
    const Tintwork::StencilGroup* front = &state.stencilFront;
    const Tintwork::StencilGroup* back = &state.stencilBack;
    // With cull 0 both faces take the shared group. With 1 only the back takes it and the front
    // keeps its own; with 2 it is the reverse. A default shared group leaves both faces with their
    // own.
    if (!state.stencilBoth.IsDefault())
    {
        // The both-faces group stands in for the face that is drawn.
        front = cull == 1 ? &state.stencilFront : &state.stencilBoth;
        back = cull == 0 || cull == 1 ? &state.stencilBoth : &state.stencilBack;
    }
    GfxStencilStateDesc& stencil = out.stencil;
    // One non-default face is enough to enable the stencil; a face with a default group keeps the
    // operations the descriptor was built with.
    if (!front->IsDefault())
    {
        WriteStencilFace(*front, material, global, stencil.stencilFuncFront, stencil.stencilPassOpFront,
                         stencil.stencilFailOpFront, stencil.stencilZFailOpFront);
        stencil.stencilEnable = 1;
    }
    if (!back->IsDefault())
    {
        WriteStencilFace(*back, material, global, stencil.stencilFuncBack, stencil.stencilPassOpBack,
                         stencil.stencilFailOpBack, stencil.stencilZFailOpBack);
        stencil.stencilEnable = 1;
    }
}

// Hashes raw bits in the order of names, so the same names in another order give another key, and
// 0.0 and -0.0 differ. A property found nowhere hashes like one holding 0. One word per name
// suffices because ResolveStateValue also reads just the first float.
uint32_t ComputeStateKey(const dynamic_array<int32_t>& names, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* global)
{
    if (names.empty())
        return 0;
    constexpr size_t kOnStack = 500;
    uint32_t stackWords[kOnStack];
    dynamic_array<uint32_t> heapWords(kMemTempAlloc);
    uint32_t* words = stackWords;
    // Up to 500 names stay on the stack and 501 go to the heap. From here words points into
    // heapWords, which must not be resized again before the hash.
    if (names.size() > kOnStack)
    {
        heapWords.resize(names.size());
        words = heapWords.data();
    }
    for (size_t i = 0; i < names.size(); ++i)
        std::memcpy(&words[i], FindFloatValue(material, global, names[i]).data, sizeof(uint32_t));
    return XXH32(words, names.size() * sizeof(uint32_t), kStateKeySeed);
}

#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class ShaderPropertySheet;
struct GfxTextureBinding;
struct ShaderKeywordSet;
struct SerializedTextureProperty;
struct TexEnvData;

namespace Tintwork
{
class Pass;

// A render-state value: the constant, or the float property of the name when
// the name is not -1.
struct StateValue
{
    float value = 0.0f;
    int32_t name = -1;

    static StateValue Constant(float value) { return StateValue{value, -1}; }
};

struct StencilGroup
{
    StateValue compare = StateValue::Constant(kFuncAlways);
    StateValue pass;
    StateValue fail;
    StateValue zFail;

    // Always and keep, keep, keep, without names.
    bool IsDefault() const;
};

// The render state of a pass as its values are declared.
struct ShaderRenderState
{
    struct Target
    {
        StateValue srcBlend = StateValue::Constant(kBlendOne);
        StateValue dstBlend = StateValue::Constant(kBlendZero);
        StateValue srcBlendAlpha = StateValue::Constant(kBlendOne);
        StateValue dstBlendAlpha = StateValue::Constant(kBlendZero);
        StateValue blendOp;
        StateValue blendOpAlpha;
        StateValue writeMask;
    };
    Target targets[kMaxSupportedRenderTargets];
    StateValue alphaToMask;
    bool separateBlend = false;
    StateValue zWrite = StateValue::Constant(1);
    StateValue zTest = StateValue::Constant(kFuncLEqual);
    StateValue culling = StateValue::Constant(kCullBack);
    StateValue offsetUnits;
    StateValue offsetFactor;
    StateValue stencilReadMask = StateValue::Constant(255);
    StateValue stencilWriteMask = StateValue::Constant(255);
    StencilGroup stencilBoth;
    StencilGroup stencilFront;
    StencilGroup stencilBack;
};

// The state descriptions of resolved values.
struct ResolvedRenderState
{
    GfxBlendStateDesc blend;
    GfxDepthStateDesc depth;
    GfxRasterStateDesc raster;
    GfxStencilStateDesc stencil;
};

// The device objects made for one material state key.
struct DeviceStateRecord
{
    uint32_t key = 0;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
};
} // namespace Tintwork

// Float to integer without undefined conversions: NaN reads 0, the value is
// clamped in float and then truncated toward zero.
int32_t ClampStateValue(float value, int32_t low, int32_t high);

// Where a property value was found.
enum PropertySource
{
    kPropertyFromMaterial = 0,
    kPropertyFromGlobal = 1,
    kPropertyFromBuiltin = 2,
    kPropertyNotFound = 4
};

struct PropertyValueLookup
{
    const void* data = nullptr;
    int32_t offset = 0;
    int32_t arrayLength = 1;
    int32_t source = kPropertyNotFound;
};

// A value of the name in the material sheet, then the global one, then the
// device's built-in values; a static zero when none has it. Either sheet may be null.
PropertyValueLookup FindFloatValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                   int32_t name);
PropertyValueLookup FindVectorValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                    int32_t name);
PropertyValueLookup FindMatrixValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                    int32_t name);
PropertyValueLookup FindBufferValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                    int32_t name);

// The texture slot (a TexEnvData) of the name for a sampler of the dimension
// (1 takes any): a built-in slot the device has filled, else a sheet's entry
// holding a texture or, without one, the built-in slot its default name
// gives, else the default slot of the dimension.
PropertyValueLookup FindTextureValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                     int32_t name, int32_t dimension);
// The binding of a texture value; a value without a texture binds the
// default texture of its dimension.
void ResolveTextureBinding(const TexEnvData& value, int32_t bindingIndex, int32_t sampler, GfxTextureBinding& out);
// A sheet's value of a declared texture property before a texture is set;
// a null or empty default name is none (-1).
TexEnvData MakeTextureDefault(const SerializedTextureProperty& property);
TexEnvData MakeTextureDefault(const char* defaultName, int32_t declaredDimension);

// The value itself or its property's first float.
float ResolveStateValue(const Tintwork::StateValue& value, const ShaderPropertySheet* material,
                        const ShaderPropertySheet* global);
void ResolveRenderState(const Tintwork::ShaderRenderState& state, const ShaderPropertySheet* material,
                        const ShaderPropertySheet* global, Tintwork::ResolvedRenderState& out);

// XXH32 of the first word of each named value; 0 without names.
uint32_t ComputeStateKey(const dynamic_array<int32_t>& names, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* global);

// XXH32 of the pass's address, the keyword set and the prepared parameter
// values of each stage's variant for the set; what a material's shadow
// casting depends on.
uint32_t ComputeShadowCasterHash(const Tintwork::Pass& pass, const ShaderKeywordSet& keywords,
                                 const ShaderPropertySheet* material, const ShaderPropertySheet* global);

/*
 * Translates the engine's blend and stencil descriptions into GL enums through lookup tables, so
 * that the results can be stored with the state. Each converter returns a new value that also
 * carries the source description. The only things kept between calls are one shared set of tables
 * and an atomic counter that numbers blend states which cannot be grouped.
 */
#include "Runtime/GfxDevice/opengles/StateConversionGLES.h"

#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"

#include <atomic>
#include <cstdint>

namespace
{
// The blend and stencil rows do not depend on the context.
const TranslationTablesGLES& Tables()
{
    // Built on the first call; C++ makes the initialisation of a local static thread-safe.
    static const TranslationTablesGLES s_Tables;
    return s_Tables;
}

// Taking the table by array reference keeps its length in the type. The enums stored this way fit
// 16 bits, for example GL_FUNC_ADD is 0x8006.
template <size_t N> uint16_t Row(const GLenum (&table)[N], unsigned value)
{
    return uint16_t(TableRowGLES(table, value));
}

// One operation is enough to set a bit: colour Min with alpha Add gives kBlendEquationMinMax. The
// advanced test is a range check, so it depends on those operations staying contiguous in their
// enum.
uint16_t EquationKind(unsigned colorOp, unsigned alphaOp)
{
    auto minMax = [](unsigned op) { return op == kBlendOpMin || op == kBlendOpMax; };
    auto advanced = [](unsigned op) { return op >= kBlendOpMultiply && op <= kBlendOpHSLLuminosity; };
    uint16_t kind = 0;
    if (minMax(colorOp) || minMax(alphaOp))
        kind |= kBlendEquationMinMax;
    if (advanced(colorOp) || advanced(alphaOp))
        kind |= kBlendEquationAdvanced;
    return kind;
}

// All four parameters have the same type, so swapped arguments compile silently. The order is
// pass, fail, depth fail, unlike glStencilOp, which takes the stencil fail operation first.
StencilFaceGLES ConvertFace(uint8_t function, uint8_t pass, uint8_t fail, uint8_t depthFail)
{
    const TranslationTablesGLES& tables = Tables();
    return StencilFaceGLES{Row(tables.compareFunction, function), Row(tables.stencilOperation, pass),
                           Row(tables.stencilOperation, fail), Row(tables.stencilOperation, depthFail)};
}
} // namespace

DeviceBlendStateGLES ConvertBlendStateGLES(const GfxBlendStateDesc& state)
{
    const TranslationTablesGLES& tables = Tables();
    DeviceBlendStateGLES result = {};
    result.sourceState = state;
    result.blendingNeeded = (state.flags & kBlendStateSeparateMRTBlend) != 0 ? 1 : 0;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        const GfxBlendTargetDesc& target = state.renderTargets[i];
        BlendTargetGLES& gl = result.targets[i];
        gl.srcColor = Row(tables.blendFactor, target.srcBlend);
        gl.dstColor = Row(tables.blendFactor, target.dstBlend);
        gl.srcAlpha = Row(tables.blendFactor, target.srcBlendAlpha);
        gl.dstAlpha = Row(tables.blendFactor, target.dstBlendAlpha);
        gl.colorEquation = Row(tables.blendOperation, target.blendOp);
        gl.alphaEquation = Row(tables.blendOperation, target.blendOpAlpha);
        gl.equationKind = EquationKind(target.blendOp, target.blendOpAlpha);
        // One, zero and add yield source * 1 + destination * 0, the plain source colour, so only a
        // target that differs somewhere needs blending. All targets are examined, whether or not
        // they are in use.
        if (gl.srcColor != GL_ONE || gl.dstColor != GL_ZERO || gl.srcAlpha != GL_ONE || gl.dstAlpha != GL_ZERO ||
            gl.colorEquation != GL_FUNC_ADD || gl.alphaEquation != GL_FUNC_ADD)
            result.blendingNeeded = 1;
    }
    // Above any write mask, and never the same twice.
    static std::atomic<uint64_t> s_NextOwnClass{0x100};
    // A plain state with write mask 15 gets class 15. The first state with separate blending or
    // alpha to mask gets 0x100, the next 0x101, even if their descriptions are equal. Relaxed
    // order suffices because only uniqueness matters.
    result.changeClass = (state.flags & (kBlendStateSeparateMRTBlend | kBlendStateAlphaToMask)) == 0
                             ? uint64_t(state.renderTargets[0].renderTargetWriteMask)
                             : s_NextOwnClass.fetch_add(1, std::memory_order_relaxed);
    return result;
}

DeviceStencilStateGLES ConvertStencilStateGLES(const GfxStencilStateDesc& state)
{
    DeviceStencilStateGLES result = {};
    result.sourceState = state;
    result.front = ConvertFace(state.stencilFuncFront, state.stencilPassOpFront, state.stencilFailOpFront,
                               state.stencilZFailOpFront);
    result.back =
        ConvertFace(state.stencilFuncBack, state.stencilPassOpBack, state.stencilFailOpBack, state.stencilZFailOpBack);
    return result;
}

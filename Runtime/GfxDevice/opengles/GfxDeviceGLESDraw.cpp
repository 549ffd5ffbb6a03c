// The per-draw half of the OpenGL ES device: state objects, front face,
// viewport and scissor, clears, texture and program binding with the
// built-in matrices, buffers, draws and vertex attributes.

#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceBindingsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>

namespace
{
// A null surface counts as having no storage, so callers that must tell a missing surface from one
// without storage test the pointer as well, as SetDepthState and SetBlendState do.
bool HasStorage(const RenderSurface* surface)
{
    return surface != nullptr && (surface->flags & kSurfaceFlagNoStorage) == 0;
}

// Turns one channel of a write mask into the GLboolean that glColorMask takes; any nonzero result
// of the AND counts as set, whatever the bit's position.
GLboolean Bit(uint8_t mask, uint8_t bit)
{
    return (mask & bit) != 0 ? GL_TRUE : GL_FALSE;
}

// Field by field, for the per-target walk in ApplyBlendTargetsGLES; the paths with one blend for
// all targets use BlendTargetChanges instead.
bool SameFactors(const BlendTargetGLES& a, const BlendTargetGLES& b)
{
    return a.srcColor == b.srcColor && a.dstColor == b.dstColor && a.srcAlpha == b.srcAlpha && a.dstAlpha == b.dstAlpha;
}

bool SameEquations(const BlendTargetGLES& a, const BlendTargetGLES& b)
{
    return a.colorEquation == b.colorEquation && a.alphaEquation == b.alphaEquation;
}

// Bits of the BlendTargetChanges result: 0 means nothing differs, 1 the factors, 2 the equations,
// 3 both. Callers that can't rely on what GL holds use ~0u, which has both bits set.
constexpr uint32_t kBlendFactorsChanged = 1;
constexpr uint32_t kBlendEquationsChanged = 2;

// The four factors and the two equations each compared as one word.
uint32_t BlendTargetChanges(const BlendTargetGLES& a, const BlendTargetGLES& b)
{
    // The packed compare reads 8 bytes from srcColor and 4 from colorEquation. These offsets
    // ensure that the first read stops where the equations begin and that the second takes in both
    // equations; a field moved or widened in BlendTargetGLES must fail here rather than compare
    // the wrong bytes.
    static_assert(offsetof(BlendTargetGLES, srcColor) == 0 && offsetof(BlendTargetGLES, colorEquation) == 8 &&
                  offsetof(BlendTargetGLES, alphaEquation) == 10);
    uint64_t factorsA, factorsB;
    uint32_t equationsA, equationsB;
    // memcpy reads the fields as one word without breaking the aliasing or alignment rules that a
    // pointer cast would.
    std::memcpy(&factorsA, &a.srcColor, sizeof(factorsA));
    std::memcpy(&factorsB, &b.srcColor, sizeof(factorsB));
    std::memcpy(&equationsA, &a.colorEquation, sizeof(equationsA));
    std::memcpy(&equationsB, &b.colorEquation, sizeof(equationsB));
    return (factorsA != factorsB ? kBlendFactorsChanged : 0u) |
           (equationsA != equationsB ? kBlendEquationsChanged : 0u);
}

// Gives 0, GL's name for no buffer, both for a null buffer and for one that has no data buffer
// yet, so the result can go straight to a bind call.
GLuint NameOf(GfxBuffer* buffer)
{
    const BufferGLES* gles = static_cast<const BufferGLES*>(buffer);
    return gles != nullptr && gles->GetDataBuffer() != nullptr ? gles->GetDataBuffer()->GetName() : 0;
}

// What the buffer holds now: the pooled GL buffer may be larger.
uint64_t SizeOf(GfxBuffer* buffer)
{
    const BufferGLES* gles = static_cast<const BufferGLES*>(buffer);
    return gles != nullptr && gles->GetDataBuffer() != nullptr ? gles->GetHeldSize() : 0;
}

// Marks the data buffer as used by a draw. Null buffers and buffers without data are skipped, so
// the draw functions can pass their index buffer and every stream without testing them.
void RecordUse(GfxBuffer* buffer)
{
    const BufferGLES* gles = static_cast<const BufferGLES*>(buffer);
    if (gles != nullptr && gles->GetDataBuffer() != nullptr)
        gles->GetDataBuffer()->RecordRender();
}

// Used for the frame statistics only. Lists divide and drop an incomplete last primitive, so 7
// triangle vertices count as 2.
int PrimitiveCount(int topology, int count)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return count / 3;
    case kPrimitiveTriangleStrip:
        // Each vertex after the first two adds a triangle, so 5 vertices make 3. The clamp keeps a
        // strip of 0 or 1 vertices from counting as negative.
        return std::max(count - 2, 0);
    case kPrimitiveQuads:
        return count / 4 * 2;
    case kPrimitiveLines:
        return count / 2;
    case kPrimitiveLineStrip:
        return std::max(count - 1, 0);
    default:
        return count;
    }
}

// A write in progress: where it started and, without range mapping, the
// staging block it goes to.
struct BufferWriteGLES
{
    size_t offset = 0;
    size_t size = 0;
    // Set by BeginBufferWrite when it hands out a mapping; it tells EndBufferWrite whether to
    // flush and unmap or to upload the staging block.
    bool mapped = false;
    // Laid out from the start of the buffer and not from the write's offset, so the same offset
    // serves for both the block and the upload.
    dynamic_array<uint8_t> staging = dynamic_array<uint8_t>(kMemGfxDevice);
};

// Keyed by the buffer's address. An entry appears in BeginBufferWrite and stays until the buffer
// is deleted, or until EndBufferWrite has uploaded a static buffer, so the staging block of the
// other usages serves again for the next write.
std::unordered_map<const GfxBuffer*, BufferWriteGLES>& BufferWrites()
{
    static std::unordered_map<const GfxBuffer*, BufferWriteGLES> s_Writes;
    return s_Writes;
}

// The three usage tests split the buffers by how they may be written: BeginBufferWrite maps
// dynamic and stream buffers with different access flags, and EndBufferWrite drops the write
// record of static ones.
bool IsDynamicUsage(int usage)
{
    return usage == kDataBufferDynamicVertex || usage == kDataBufferDynamicIndex;
}

bool IsStreamUsage(int usage)
{
    return usage == kDataBufferStreamVertex || usage == kDataBufferStreamIndex;
}

bool IsStaticUsage(int usage)
{
    return usage == kDataBufferStaticVertex || usage == kDataBufferStaticIndex;
}
} // namespace

// --- Front face ---------------------------------------------------------------------------------

void GfxDeviceGLES::ApplyFrontFace()
{
    // The engine's front faces are clockwise.
    const bool flip = GetCachedState().userBackfaceMode != 0;
    // The two reversals cancel out. With neither or both set the comparison is true and front
    // faces stay clockwise; with exactly one set they become counter-clockwise.
    m_Api.GL().FrontFace(flip == (m_State.invertWinding != 0) ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if ((GetCachedState().userBackfaceMode != 0) == enable)
        return;
    // Stored first, because ApplyFrontFace reads the mode back from the cached state.
    StoreUserBackfaceMode(enable);
    ApplyFrontFace();
}

// The second input of ApplyFrontFace, kept apart from the user's backface mode so that either can
// change without losing the other. GL is called only when the value really changes.
void GfxDeviceGLES::SetInvertWinding(bool invert)
{
    if ((m_State.invertWinding != 0) == invert)
        return;
    m_State.invertWinding = invert ? 1 : 0;
    ApplyFrontFace();
}

// --- State objects ------------------------------------------------------------------------------

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendStateDesc& desc)
{
    // State objects come from the intern functions of m_State, here and in the three functions
    // below. The setters compare them by pointer, so setting the same object again costs no GL
    // call.
    return m_State.InternBlendState(desc);
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthStateDesc& desc)
{
    return m_State.InternDepthState(desc);
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilStateDesc& desc)
{
    return m_State.InternStencilState(desc);
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterStateDesc& desc)
{
    return m_State.InternRasterState(desc);
}

// Sends only the fields that differ from the state applied last. A null previous state means that
// nothing is known about GL, so both fields go out. The state itself must not be null;
// SetDepthState checks that for its callers.
void GfxDeviceGLES::ApplyDepthState(const DeviceDepthStateGLES* state)
{
    const DeviceDepthStateGLES* previous = m_State.depthState;
    if (state == previous)
        return;
    // Recorded before the GL calls; the comparisons below use the saved previous pointer, not this
    // field.
    m_State.depthState = state;
    if (previous == nullptr || previous->compareFunction != state->compareFunction)
        m_Api.GL().DepthFunc(state->compareFunction);
    if (previous == nullptr || previous->sourceState.depthWrite != state->sourceState.depthWrite)
        m_Api.GL().DepthMask(state->sourceState.depthWrite != 0 ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == nullptr)
        return;
    const RenderSurface* depth = CurrentFramebuffer().currentSetup.depth;
    // A depth surface without storage gets the default depth state in place of the one asked for.
    // With no depth surface at all the requested state is used unchanged.
    ApplyDepthState(depth != nullptr && !HasStorage(depth) ? m_State.defaultDepthState
                                                           : static_cast<const DeviceDepthStateGLES*>(state));
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value is not part of the state object, so the same state with a new reference
    // still has to be sent.
    if (state == nullptr || (state == m_State.stencilState && stencilRef == m_State.stencilRef))
        return;
    m_Api.SetStencilState(state, stencilRef);
    m_State.stencilState = static_cast<const DeviceStencilStateGLES*>(state);
    m_State.stencilRef = stencilRef;
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (state == nullptr)
        return;
    // Kept as requested, before the global bias and the cull override are worked in.
    // SetForceCullMode passes it through here again; starting from the adjusted state would add
    // the bias twice.
    m_RequestedRaster = static_cast<const DeviceRasterStateGLES*>(state);
    const DeviceRasterStateGLES* used = m_RequestedRaster;
    float bias = 0.0f;
    float slope = 0.0f;
    GetGlobalDepthBias(&bias, &slope);
    if (bias != 0.0f || slope != 0.0f)
    {
        GfxRasterStateDesc desc = used->sourceState;
        // The constant bias is a whole number in the description, so the fraction of the global
        // value is dropped: 1.5 adds 1 and 0.5 adds nothing. The slope below keeps its fraction.
        desc.depthBias += int32_t(bias);
        desc.slopeScaledDepthBias += slope;
        // The adjusted description becomes a state object of its own, so the caller's object stays
        // as it was and the pointer comparison further down still works.
        used = m_State.InternRasterState(desc);
    }
    const int cullOverride = GetCachedState().forceCullMode;
    if (cullOverride != kCullUnknown)
    {
        // Starts from the state chosen so far and not from the requested one, so that the global
        // bias survives the cull override.
        GfxRasterStateDesc desc = used->sourceState;
        desc.cullMode = cullOverride;
        used = m_State.InternRasterState(desc);
    }
    const DeviceRasterStateGLES* previous = m_State.rasterState;
    if (used == previous)
        return;
    m_State.rasterState = used;
    const GfxRasterStateDesc& next = used->sourceState;
    if (previous == nullptr || previous->sourceState.cullMode != next.cullMode)
        m_Api.SetCullMode(next.cullMode);
    if (previous == nullptr || previous->sourceState.depthBias != next.depthBias ||
        previous->sourceState.slopeScaledDepthBias != next.slopeScaledDepthBias)
    {
        // glPolygonOffset takes the slope factor first and the constant units second, the reverse
        // of the order in which the description names them.
        m_Api.GL().PolygonOffset(next.slopeScaledDepthBias, float(next.depthBias));
        // Either part alone is enough to need the offset; only when both are zero is the
        // capability turned off.
        if (next.depthBias != 0 || next.slopeScaledDepthBias != 0.0f)
            m_Api.Enable(kCapPolygonOffsetFill);
        else
            m_Api.Disable(kCapPolygonOffsetFill);
    }
}

void GfxDeviceGLES::SetForceCullMode(int cullMode)
{
    if (GetCachedState().forceCullMode == cullMode)
        return;
    StoreForceCullMode(cullMode);
    // Applies the new override at once by deriving the raster state again from the last requested
    // one. If none was set yet, the stored mode takes effect with the first SetRasterState.
    if (m_RequestedRaster != nullptr)
        SetRasterState(m_RequestedRaster);
}

namespace
{
// Sets the equation for one target, or for all of them when index is negative. An advanced or
// min/max equation that the capabilities lack is left out, and GL then keeps the equation it had;
// EquationsAlwaysSentGLES exists for that case.
void SetBlendEquationGLES(const EntryPointsGLES& gl, int index, const BlendTargetGLES& target)
{
    if ((target.equationKind & (kBlendEquationAdvanced | kBlendEquationMinMax)) != 0)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        if ((target.equationKind & kBlendEquationAdvanced) != 0)
        {
            // Advanced equations cover colour and alpha together and are not accepted by the
            // separate calls, so only the colour equation is passed.
            if (caps.hasBlendAdvanced)
                index < 0 ? gl.BlendEquation(target.colorEquation)
                          : gl.BlendEquationi(GLuint(index), target.colorEquation);
            return;
        }
        if (!caps.hasBlendMinMax)
            return;
    }
    if (index < 0)
        gl.BlendEquationSeparate(target.colorEquation, target.alphaEquation);
    else
        gl.BlendEquationSeparatei(GLuint(index), target.colorEquation, target.alphaEquation);
}

// The write mask is read from the source description, as the target records hold only the
// translated factors and equations.
uint8_t WriteMaskOf(const DeviceBlendStateGLES* state, int target)
{
    return state->sourceState.renderTargets[target].renderTargetWriteMask;
}

// A negative index uses the call that sets the mask of every draw buffer; otherwise only the given
// target changes.
void SetColorMaskGLES(const EntryPointsGLES& gl, int index, uint8_t mask)
{
    if (index < 0)
        gl.ColorMask(Bit(mask, kColorWriteR), Bit(mask, kColorWriteG), Bit(mask, kColorWriteB),
                     Bit(mask, kColorWriteA));
    else
        gl.ColorMaski(GLuint(index), Bit(mask, kColorWriteR), Bit(mask, kColorWriteG), Bit(mask, kColorWriteB),
                      Bit(mask, kColorWriteA));
}

// DeriveBlendStateWithWriteMask: the same blending with nothing written.
__attribute__((noinline)) const DeviceBlendStateGLES*
BlendStateWithoutColorWritesGLES(DeviceStateGLES& state, const DeviceBlendStateGLES* blend)
{
    // Works on a copy, so the caller's state object keeps its masks.
    GfxBlendStateDesc desc = blend->sourceState;
    for (GfxBlendTargetDesc& target : desc.renderTargets)
        target.renderTargetWriteMask = 0;
    return state.InternBlendState(desc);
}

// Everything but one blend for all targets on both sides: per target, with
// separate blending or after none.
__attribute__((noinline)) void ApplyBlendTargetsGLES(ApiLayerGLES& api, const DeviceBlendStateGLES* state,
                                                     const DeviceBlendStateGLES* previous, int targetCount)
{
    const EntryPointsGLES& gl = api.GL();
    const bool separate = (state->sourceState.flags & kBlendStateSeparateMRTBlend) != 0;
    // A null previous state counts as not separate and not blending. sameSeparate is false for it
    // too, and that is what keeps the mask comparisons below from reading through the null
    // pointer.
    const bool previousSeparate =
        previous != nullptr && (previous->sourceState.flags & kBlendStateSeparateMRTBlend) != 0;
    const bool sameSeparate = previous != nullptr && previousSeparate == separate;
    const bool previousBlends = previous != nullptr && previous->blendingNeeded != 0;

    if (state->blendingNeeded != 0)
    {
        if (!previousBlends)
            api.Enable(kCapBlend);
        // The previous factors and equations are usable for comparison only if that state blended
        // and used the same kind of call, for all targets or per target. Otherwise everything is
        // sent.
        const bool full = !previousBlends || previousSeparate != separate;
        // At least one target is handled even if the caller reports none, and never more than the
        // state's array holds. Without separate blending the one pass through the loop sets all
        // targets.
        const int count = separate ? std::clamp(targetCount, 1, kMaxSupportedRenderTargets) : 1;
        for (int i = 0; i < count; ++i)
        {
            const BlendTargetGLES& target = state->targets[i];
            const uint8_t mask = WriteMaskOf(state, i);
            const int index = separate ? i : -1;
            // The write mask is compared apart from the factors, because it is sent for states
            // that don't blend as well.
            if (!(sameSeparate && mask == WriteMaskOf(previous, i)))
                SetColorMaskGLES(gl, index, mask);
            // The order of the test matters: full is true whenever previous is null, so its
            // targets are not read then.
            if (full || !SameFactors(target, previous->targets[i]))
            {
                if (index < 0)
                    gl.BlendFuncSeparate(target.srcColor, target.dstColor, target.srcAlpha, target.dstAlpha);
                else
                    gl.BlendFuncSeparatei(GLuint(i), target.srcColor, target.dstColor, target.srcAlpha,
                                          target.dstAlpha);
            }
            if (full || !SameEquations(target, previous->targets[i]))
                SetBlendEquationGLES(gl, index, target);
        }
    }
    else
    {
        if (previousBlends)
            api.Disable(kCapBlend);
        const uint8_t mask = WriteMaskOf(state, 0);
        // With blending off only the mask still matters; factors and equations are left for the
        // state that switches blending on again, which then sends them in full on this path.
        if (!(sameSeparate && mask == WriteMaskOf(previous, 0)))
            SetColorMaskGLES(gl, -1, mask);
    }
}

__attribute__((noinline)) void SetBlendFactorsAndEquationGLES(const EntryPointsGLES& gl, const BlendTargetGLES& target)
{
    gl.BlendFuncSeparate(target.srcColor, target.dstColor, target.srcAlpha, target.dstAlpha);
    SetBlendEquationGLES(gl, -1, target);
}

// Whether GL holds a state's equations once it was applied: the advanced
// and min/max ones may be left out for the capabilities.
bool EquationsAlwaysSentGLES(const DeviceBlendStateGLES* state)
{
    // One blend for all targets is assumed by the caller, so the first target speaks for the
    // state.
    return (state->targets[0].equationKind & (kBlendEquationAdvanced | kBlendEquationMinMax)) == 0;
}

// Blending switched on after none, one blend for all targets on both sides
// and the same write mask. GL kept the factors and equations of the state
// that blended last when that one is known (held): only what differs goes.
__attribute__((noinline)) void StartBlendingGLES(ApiLayerGLES& api, const BlendTargetGLES& target,
                                                 const DeviceBlendStateGLES* held)
{
    // The caller has just seen that the state applied last does not blend, so the capability is
    // known to be off.
    api.EnableKnownOff(kCapBlend);
    const EntryPointsGLES& gl = api.GL();
    // Without a held state, or with one whose equation may have been left out, ~0u forces both
    // factors and equation to be sent. Otherwise a state that blends like the held one costs no
    // more than the enable.
    const uint32_t changed =
        held != nullptr && EquationsAlwaysSentGLES(held) ? BlendTargetChanges(target, held->targets[0]) : ~0u;
    if ((changed & kBlendFactorsChanged) != 0)
        gl.BlendFuncSeparate(target.srcColor, target.dstColor, target.srcAlpha, target.dstAlpha);
    if ((changed & kBlendEquationsChanged) != 0)
        SetBlendEquationGLES(gl, -1, target);
}

} // namespace

// The general path for any change of blend state: it sends the differences in blending, masks and
// alpha to coverage. The state must not be null. The target count matters only for separate
// blending.
void GfxDeviceGLES::ApplyBlendState(const DeviceBlendStateGLES* state, int targetCount)
{
    const DeviceBlendStateGLES* previous = m_State.blendState;
    if (state == previous)
        return;
    m_State.blendState = state;
    // The held state is dropped here because this path does not keep track of it. The next
    // StartBlendingGLES then sends everything, until ChangeBlendState has recorded a blending
    // state again.
    m_State.heldBlend = nullptr;
    // One blend for all targets before and after: the first target's values
    // compared packed, without the per-target walk.
    if (previous != nullptr &&
        ((state->sourceState.flags | previous->sourceState.flags) & kBlendStateSeparateMRTBlend) == 0)
    {
        const EntryPointsGLES& gl = m_Api.GL();
        const BlendTargetGLES& target = state->targets[0];
        const uint8_t mask = WriteMaskOf(state, 0);
        const bool maskChanged = mask != WriteMaskOf(previous, 0);
        const bool previousBlends = previous->blendingNeeded != 0;
        if (state->blendingNeeded != 0)
        {
            if (!previousBlends)
                m_Api.Enable(kCapBlend);
            if (maskChanged)
                SetColorMaskGLES(gl, -1, mask);
            // If the previous state did not blend, its factors never went to GL, so comparing with
            // them would skip calls that are needed; ~0u sends both parts.
            const uint32_t changed = previousBlends ? BlendTargetChanges(target, previous->targets[0]) : ~0u;
            if ((changed & kBlendFactorsChanged) != 0)
                gl.BlendFuncSeparate(target.srcColor, target.dstColor, target.srcAlpha, target.dstAlpha);
            if ((changed & kBlendEquationsChanged) != 0)
                SetBlendEquationGLES(gl, -1, target);
        }
        else
        {
            if (previousBlends)
                m_Api.Disable(kCapBlend);
            if (maskChanged)
                SetColorMaskGLES(gl, -1, mask);
        }
    }
    else
        ApplyBlendTargetsGLES(m_Api, state, previous, targetCount);
    // Set after either branch, since the blending comparisons above do not look at this flag.
    if ((state->sourceState.flags & kBlendStateAlphaToMask) != 0)
        m_Api.Enable(kCapSampleAlphaToCoverage);
    else
        m_Api.Disable(kCapSampleAlphaToCoverage);
}

// The common change, inline and ending in at most one GL call: one blend for
// all targets on both sides, the same write mask and alpha to coverage off on
// both. That flag is only ever set by ApplyBlendState and is off after every
// reset, with the default state, so off in the state applied last it is off
// in GL. Everything else goes through ApplyBlendState.
[[gnu::always_inline]] inline void GfxDeviceGLES::ChangeBlendState(const DeviceBlendStateGLES* used)
{
    const DeviceBlendStateGLES* previous = m_State.blendState;
    if (used == previous)
        return;
    // An equal changeClass is what admits a change to the short path below. A null previous state,
    // as there is before anything was applied, takes the full path.
    if (previous == nullptr || used->changeClass != previous->changeClass)
    {
        // The count is raised to 1 so that a setup without colour targets still gets its first
        // target's state.
        ApplyBlendState(used, std::max(CurrentFramebuffer().currentSetup.colorCount, 1));
        return;
    }
    m_State.blendState = used;
    const BlendTargetGLES& target = used->targets[0];
    if (used->blendingNeeded == 0)
    {
        if (previous->blendingNeeded != 0)
        {
            // Remembers whose factors and equations GL is left with. Say A blends, B does not and
            // C blends like A: going from A to B stores A here and disables blending, going from B
            // to C enables it and finds nothing else to send.
            m_State.heldBlend = previous;
            m_Api.DisableKnownOn(kCapBlend);
        }
        // From one state without blending to another there is nothing to send: the class says that
        // the mask is equal, and the factors have no effect.
        return;
    }
    if (previous->blendingNeeded == 0)
    {
        // The held state is used here and not the previous one, because the previous state did not
        // blend and its factors were not sent.
        StartBlendingGLES(m_Api, target, m_State.heldBlend);
        return;
    }
    // Both states blend, so GL holds the previous factors and equation and only the differing part
    // goes out: 1 sends the factors, 2 the equation, 3 both through one helper.
    const uint32_t changed = BlendTargetChanges(target, previous->targets[0]);
    if (changed == kBlendFactorsChanged)
        m_Api.GL().BlendFuncSeparate(target.srcColor, target.dstColor, target.srcAlpha, target.dstAlpha);
    else if (changed == kBlendEquationsChanged)
        SetBlendEquationGLES(m_Api.GL(), -1, target);
    else if (changed != 0)
        SetBlendFactorsAndEquationGLES(m_Api.GL(), target);
}

// A colour target without storage writes nothing: the same blending with no
// colour writes. Apart, so that the common path makes no call of its own.
void GfxDeviceGLES::SetBlendStateWithoutColorWrites(const DeviceBlendStateGLES* state)
{
    // Goes through ChangeBlendState like any other state, so m_State.blendState records the
    // derived state and later comparisons match what GL has.
    ChangeBlendState(BlendStateWithoutColorWritesGLES(m_State, state));
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr)
        return;
    const GfxRenderTargetSetup& current = CurrentFramebuffer().currentSetup;
    const DeviceBlendStateGLES* used = static_cast<const DeviceBlendStateGLES*>(state);
    // Only the first colour target is looked at. Without colour targets the pointer is null and
    // the requested state is used, as the null test below keeps it out of the storage branch.
    const RenderSurface* color0 = current.colorCount > 0 ? current.color[0] : nullptr;
    if (color0 != nullptr && !HasStorage(color0))
    {
        SetBlendStateWithoutColorWrites(used);
        return;
    }
    if (used->sourceState.renderTargets[0].renderTargetWriteMask == 0)
        used = m_State.noColorWriteBlendState;
    ChangeBlendState(used);
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    // The target's format alone decides the encoding here.
    m_State.sRGBWriteRequested = enable ? 1 : 0;
}

// False whatever was requested; the request is only stored in m_State.
bool GfxDeviceGLES::GetSRGBWrite()
{
    return false;
}

// Wireframe requests have no effect on this device, and GetWireframe answers false to agree with
// that.
void GfxDeviceGLES::SetWireframe(bool /*wire*/) {}

bool GfxDeviceGLES::GetWireframe() const
{
    return false;
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    // Only marks the matrix; BeforeDrawCall uploads it together with its inverse. Several changes
    // between two draws therefore cost one upload.
    m_State.builtinMatricesDirty = 1;
}

// --- Viewport and scissor -----------------------------------------------------------------------

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    // The rectangle is kept as the caller gave it, which is what GetViewport returns; the
    // framebuffer state gets its own copy to work from.
    m_Viewport = rect;
    SetViewportGLES(CurrentFramebuffer(), rect);
}

RectInt GfxDeviceGLES::GetViewport() const
{
    return m_Viewport;
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    // Setting a rectangle also turns the test on, so there is no separate call to enable it. The
    // flag in m_State keeps later rectangles from enabling it again.
    if (m_State.scissorEnabled == 0)
    {
        m_Api.Enable(kCapScissorTest);
        m_State.scissorEnabled = 1;
    }
    m_Scissor = rect;
    SetScissorGLES(CurrentFramebuffer(), rect);
}

void GfxDeviceGLES::DisableScissor()
{
    if (m_State.scissorEnabled == 0)
        return;
    // Only the test is switched off. m_Scissor stays, so GetScissorRect still returns the last
    // rectangle and callers must ask IsScissorEnabled whether it applies.
    m_Api.Disable(kCapScissorTest);
    m_State.scissorEnabled = 0;
}

bool GfxDeviceGLES::IsScissorEnabled() const
{
    return m_State.scissorEnabled != 0;
}

RectInt GfxDeviceGLES::GetScissorRect() const
{
    return m_Scissor;
}

// --- Clears -------------------------------------------------------------------------------------

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    FramebufferStateGLES& state = CurrentFramebuffer();
    const GfxRenderTargetSetup& current = state.currentSetup;
    RenderSurface* color0 = current.colorCount > 0 ? current.color[0] : nullptr;
    RenderSurface* depthSurface = current.depth;
    // A clear of the whole target replaces the bind-time clear of discarded contents.
    const RectInt& viewport = state.requestedViewport;
    if (GetGraphicsCaps().gles.clearsDiscardedAttachments && state.rebindPending && color0 != nullptr &&
        viewport.x == 0 && viewport.y == 0 && viewport.width == color0->width && viewport.height == color0->height)
    {
        color0->loadAction = 0;
        if (depthSurface != nullptr)
            depthSurface->loadAction = 0;
    }
    // A clear acts on the bound framebuffer, so a pending bind has to be carried out first. It
    // must also come after the load actions were changed above, since they belong to that bind.
    ApplyPendingFramebufferGLES(state);

    // Keeps only the clears whose surface exists and has storage, so that ClearBuffers does not
    // change write state for a buffer that isn't there.
    uint32_t flags = 0;
    if ((clearFlags & kGfxClearColor) != 0 && HasStorage(color0))
        flags |= kGfxClearColor;
    if ((clearFlags & kGfxClearDepth) != 0 && HasStorage(depthSurface))
        flags |= kGfxClearDepth;
    // Stencil lives in the depth surface, so its format must have stencil bits. The back buffer is
    // accepted without looking at a format.
    if ((clearFlags & kGfxClearStencil) != 0 && HasStorage(depthSurface) &&
        (depthSurface->backBuffer != 0 ||
         HasStencil(GraphicsFormat(static_cast<const RenderSurfaceGLES*>(depthSurface)->format))))
        flags |= kGfxClearStencil;
    ClearBuffers(flags, color, depth, stencil);
}

// glClear obeys the write masks, so each buffer to be cleared first gets a state that writes.
// These states go through the normal apply functions and stay in force afterwards; m_State knows
// them, so the next state set is compared with what GL really holds. Blend, depth and stencil
// state must already be set, as they are read here without a null test.
void GfxDeviceGLES::ClearBuffers(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    GLbitfield mask = 0;
    if ((clearFlags & kGfxClearColor) != 0)
    {
        GfxBlendStateDesc desc = m_State.blendState->sourceState;
        for (GfxBlendTargetDesc& target : desc.renderTargets)
            target.renderTargetWriteMask = kColorWriteAll;
        ApplyBlendState(m_State.InternBlendState(desc), 1);
        mask |= GL_COLOR_BUFFER_BIT;
        // With coverage sampling the coverage buffer is cleared along with the colour, as it
        // belongs to the same samples.
        if (GetGraphicsCaps().gles.hasCoverageSample)
            mask |= GL_COVERAGE_BUFFER_BIT_NV;
    }
    if ((clearFlags & kGfxClearDepth) != 0)
    {
        // Copies the current description and changes only the write flag, so the compare function
        // stays and ApplyDepthState sends at most the depth mask.
        GfxDepthStateDesc desc = m_State.depthState->sourceState;
        desc.depthWrite = 1;
        ApplyDepthState(m_State.InternDepthState(desc));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((clearFlags & kGfxClearStencil) != 0)
    {
        GfxStencilStateDesc desc = m_State.stencilState->sourceState;
        desc.writeMask = 0xFF;
        // The current reference value is passed back unchanged; it plays no part in the clear,
        // whose value is the stencil argument.
        SetStencilState(m_State.InternStencilState(desc), m_State.stencilRef);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    m_Api.Clear(mask, color, false, stencil, depth);
}

// --- Textures -----------------------------------------------------------------------------------

void GfxDeviceGLES::SetTextures(int /*stage*/, int count, const GfxTextureBinding* bindings)
{
    for (int i = 0; i < count; ++i)
    {
        if (bindings[i].textureUnit < 0 || bindings[i].textureUnit >= kDeviceTextureUnitsGLES)
        {
            if (!m_ReportedTextureUnit)
                LogReportFormat(kLogModeError, 0, "OpenGL ES: texture unit %d is out of range (0 to %d); ignored",
                                bindings[i].textureUnit, kDeviceTextureUnitsGLES - 1);
            m_ReportedTextureUnit = true;
            continue;
        }
        // Bindings are handed on one at a time, so one bad unit is left out and the others are
        // still bound.
        SetTexturesGLES(m_State, 1, &bindings[i]);
    }
}

// Settings may arrive before the texture has a GL name. The name and target are then created here
// and kept in the record, so that a later user of the same TextureID finds them.
void GfxDeviceGLES::SetTextureParams(TextureID texture, const GfxSamplerSettings& settings)
{
    const int dimension = settings.dimension;
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
        return;
    TextureRecordGLES* record = GetTextureRecord(texture);
    if (record->name == 0)
    {
        record->target = m_Api.Tables().textureTarget[dimension];
        record->name = m_Api.CreateTextureName();
    }
    // Sampling parameters are set through a target and not a name, so the texture has to be bound
    // before the next call; otherwise they would land on whatever was bound there.
    SetTextureAndSamplerGLES(m_State, record->name, record->target, 0, -1);
    m_Api.SetTextureSamplingParameters(record->target, settings, settings.colorSpace != 0);
}

// --- Programs -----------------------------------------------------------------------------------

void GfxDeviceGLES::SetShadersMainThread(const GpuProgram* const* /*programs*/,
                                         const GpuProgramParameters* const* /*parameters*/,
                                         const ShaderPropertySheet* /*properties*/,
                                         const ShaderPassContext* /*context*/)
{
    LogReport(kLogModeError, "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxDeviceGLES::SetShaders(const GpuProgram* const programs[kShaderStageCount],
                               const GpuProgramParameters* const parameters[kShaderStageCount],
                               const uint8_t* const values[kShaderStageCount])
{
    // One GL program carries every stage: the first stage given is it.
    int stage = kShaderStageVertex;
    while (stage < kShaderStageCount && programs[stage] == nullptr)
        ++stage;
    // With no program in any stage the loop runs to kShaderStageCount, which is past the end of
    // the array, hence the test.
    const GpuProgram* program = stage < kShaderStageCount ? programs[stage] : nullptr;
    if (program != nullptr && program->m_DeviceValue == kGpuProgramKindGLSL)
    {
        m_ActiveProgram = const_cast<GlslGpuProgramGLES*>(static_cast<const GlslGpuProgramGLES*>(program));
        // Parameters given for the stage take precedence over the program's own. Either may be
        // null, in which case no values are applied.
        m_ActiveProgramParams = parameters[stage] != nullptr ? parameters[stage] : m_ActiveProgram->GetParameters();
        const bool tessellation =
            m_ActiveProgram->IsStagePresent(kShaderStageHull) || m_ActiveProgram->IsStagePresent(kShaderStageDomain);
        // The program is made current before its values are applied, because the uniform calls act
        // on the current program.
        SetProgramGLES(m_State, m_ActiveProgram->GetProgram(), tessellation, m_ActiveProgram->GetPatchSize(),
                       m_ActiveProgram->GetClipDistanceMask());
        if (m_ActiveProgramParams != nullptr)
            m_ActiveProgram->ApplyGpuProgram(*m_ActiveProgramParams, values[stage]);
    }
    else
    {
        // No program, or one of another kind, leaves the device without an active program. Later
        // parameter and matrix uploads then do nothing, while GL's own program binding is not
        // touched here.
        m_ActiveProgram = nullptr;
        m_ActiveProgramParams = nullptr;
    }
    // Comes last in both branches, as it reads the parameters chosen above and clears the old
    // bindings when there are none.
    BindBuiltinMatrices();
}

// Works out once per program change where each built-in matrix goes, so that UploadBuiltinMatrix
// needs no search per draw. All bindings are reset first, so nothing from the previous program
// remains.
void GfxDeviceGLES::BindBuiltinMatrices()
{
    for (BuiltinMatrixBindingGLES& binding : m_BuiltinMatrices)
        binding = BuiltinMatrixBindingGLES();
    if (m_ActiveProgramParams == nullptr)
        return;
    for (int i = 0; i < kBuiltinMatrixCountGLES; ++i)
    {
        BuiltinMatrixBindingGLES& binding = m_BuiltinMatrices[i];
        const GpuProgramParameters::PerDrawMatrixSlot& slot = m_ActiveProgramParams->m_PerDrawMatrices[i];
        // Points into the active parameters and does not copy the slot, so the bindings must be
        // rebuilt before those parameters go away. DestroyGpuProgram does so.
        binding.parameter = &slot;
        binding.present = slot.bindIndex >= 0;
        // A negative bindIndex means that the program does not use the matrix; 0xFFFFFFFF means
        // that it is a plain uniform and needs no buffer lookup.
        if (!binding.present || slot.constantBuffer == 0xFFFFFFFFu)
            continue;
        // The word packs the buffer's name in the low half and its bind index in the high half:
        // 0x00020015 stands for name bits 0x15 at bind index 2. Only 16 bits of the name fit, so
        // just those are compared.
        const uint32_t nameBits = slot.constantBuffer & 0xFFFFu;
        const int32_t bindIndex = int32_t(slot.constantBuffer >> 16);
        for (const GpuProgramParameters::ConstantBuffer& buffer : m_ActiveProgramParams->m_ConstantBuffers)
        {
            if ((uint32_t(buffer.nameID) & 0xFFFFu) != nameBits || buffer.bindIndex != bindIndex)
                continue;
            binding.constantBuffer = m_State.constantBuffers.SetBinding(buffer.nameID, buffer.bindIndex, buffer.size);
            break;
        }
    }
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    // Needs SetShaders to have chosen a program first; without one there is nothing to collect
    // values for.
    if (m_ActiveProgram == nullptr || m_ActiveProgramParams == nullptr)
        return;
    const GpuProgramParameters& parameters = *m_ActiveProgramParams;
    if (parameters.m_Values.empty() && parameters.m_Textures.empty() && parameters.m_ConstantBuffers.empty() &&
        parameters.m_Buffers.empty())
        return;
    // The member buffer is emptied and filled anew each time instead of allocating one per call.
    // Its contents are used up before the function returns.
    m_ParameterBuffer.clear();
    parameters.PrepareValuesFromSheet(ShaderPropertySheetLookup(properties), m_ParameterBuffer);
    SetGpuProgramParameters(m_ParameterBuffer.data());
}

void GfxDeviceGLES::SetGpuProgramParameters(const uint8_t* values)
{
    if (m_ActiveProgram != nullptr && m_ActiveProgramParams != nullptr)
        m_ActiveProgram->ApplyGpuProgram(*m_ActiveProgramParams, values);
}

bool GfxDeviceGLES::IsShaderActive(int stage) const
{
    return m_ActiveProgram != nullptr && stage >= 0 && stage < kShaderStageCount &&
           m_ActiveProgram->IsStagePresent(stage);
}

void GfxDeviceGLES::DestroySubProgram(Tintwork::SubProgram* subProgram)
{
    // The variant's destructor hands its GPU program to DestroyGpuProgram.
    if (subProgram != nullptr)
        CORVA_DELETE(subProgram, kMemShader);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    if (program == m_ActiveProgram)
    {
        m_ActiveProgram = nullptr;
        m_ActiveProgramParams = nullptr;
        // Run with the parameters already null, this only resets the bindings, which would
        // otherwise point into the parameters of a destroyed program. It must happen before the
        // base class gets the program.
        BindBuiltinMatrices();
    }
    GfxDevice::DestroyGpuProgram(program);
}

void GfxDeviceGLES::SetConstantBufferData(int id, size_t size, const void* data)
{
    m_State.constantBuffers.AddBuffer(id, int(size), data);
}

// Sends one matrix to where BindBuiltinMatrices found its place: a constant buffer or a uniform. A
// matrix the program does not use is skipped, so callers can offer every matrix.
void GfxDeviceGLES::UploadBuiltinMatrix(int index, const Matrix4x4f& matrix)
{
    const BuiltinMatrixBindingGLES& binding = m_BuiltinMatrices[index];
    if (!binding.present)
        return;
    const GpuProgramParameters::PerDrawMatrixSlot& slot = *binding.parameter;
    if (binding.constantBuffer >= 0)
    {
        // Inside a constant buffer bindIndex is the position in the buffer, while in the calls
        // below it is a uniform location. 64 is the matrix in bytes, 16 floats of 4. The data
        // reaches GL with UpdateBuffers.
        m_State.constantBuffers.SetData(binding.constantBuffer, size_t(slot.bindIndex), matrix.GetPtr(), 64);
        return;
    }
    // Nonzero flags mark a matrix that the program declares as four vectors, which needs the
    // vector call; glUniformMatrix4fv would be an error for it. The 16 floats are the same either
    // way.
    if (slot.flags != 0)
        m_Api.GL().Uniform4fv(slot.bindIndex, 4, matrix.GetPtr());
    else
        m_Api.GL().UniformMatrix4fv(slot.bindIndex, 1, GL_FALSE, matrix.GetPtr());
    // The program's value store skips what it believes GL holds.
    if (m_ActiveProgram != nullptr)
        m_ActiveProgram->NoteBuiltinMatrixUploaded(index, slot.bindIndex, matrix.GetPtr());
}

// Brings GL up to date with everything that was put off until a draw: the pending framebuffer, the
// changed matrices, the constant buffers and the random write targets. Each draw function calls it
// once before it issues GL draws.
void GfxDeviceGLES::BeforeDrawCall()
{
    ApplyPendingFramebufferGLES(CurrentFramebuffer());
    GetWorldViewMatrix();
    const GfxCachedRenderState& cached = GetCachedState();
    // The world matrix has its own dirty flag, apart from the view and projection flags, because
    // it tends to change with each object while the camera stays.
    if (m_State.builtinMatricesDirty != 0)
    {
        UploadBuiltinMatrix(kBuiltinObjectToWorld, cached.worldMatrix);
        Matrix4x4f inverse;
        Matrix4x4f::InvertAffine(cached.worldMatrix, inverse);
        UploadBuiltinMatrix(kBuiltinWorldToObject, inverse);
        m_State.builtinMatricesDirty = 0;
    }
    const uint32_t changes = GetMatrixChangeFlags();
    if ((changes & kViewMatrixChanged) != 0)
    {
        UploadBuiltinMatrix(kBuiltinMatrixViewGLES, cached.builtinMatrices[kBuiltinMatrixView]);
        UploadBuiltinMatrix(kBuiltinMatrixInvViewGLES, cached.builtinMatrices[kBuiltinMatrixInverseView]);
    }
    if ((changes & kProjectionMatrixChanged) != 0)
        UploadBuiltinMatrix(kBuiltinMatrixProjectionGLES, cached.builtinMatrices[kBuiltinMatrixDeviceProjection]);
    // The product depends on both matrices, so a change of either one sends it again.
    if (changes != 0)
        UploadBuiltinMatrix(kBuiltinMatrixViewProjGLES, cached.builtinMatrices[kBuiltinMatrixViewProjection]);
    ClearMatrixChangeFlags();
    // Must follow the matrix uploads, as they may have written into these buffers; updated
    // earlier, the draw would use the old matrices.
    m_State.constantBuffers.UpdateBuffers();
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsRandomWrite) != 0)
    {
        // The targets are bound before the pending barriers are issued, and both come before the
        // draw that may read or write those resources.
        BindRandomWriteTargets();
        m_State.barriers.IssuePending(m_Api.GL());
    }
}

// --- Buffers ------------------------------------------------------------------------------------

GfxBuffer* GfxDeviceGLES::CreateVertexBuffer(const GfxBufferDescription& desc, const void* initialData,
                                             uint32_t /*flags*/)
{
    BufferGLES* buffer = CORVA_NEW(BufferGLES, kMemGfxDevice)(desc, initialData);
    // Registers the buffer with the device; DeleteBuffer undoes it with UnlinkBuffer before the
    // object is destroyed.
    LinkBuffer(buffer);
    if (initialData != nullptr)
        GetFrameStats().CountBufferUpload(desc.target, desc.size);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t /*flags*/)
{
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    if (gles == nullptr || data == nullptr)
        return;
    // Always replaces the whole buffer: data must hold as many bytes as the description says,
    // since no size is passed in.
    const size_t size = size_t(gles->GetDesc().size);
    // Makes sure that there is a data buffer of this size; GetDataBuffer is called only after it,
    // so the upload goes to the buffer chosen here.
    gles->EnsureDataBuffer(BufferGLES::kSlotData, size, gles->GetUsage());
    gles->GetDataBuffer()->Upload(0, size, data);
    GetFrameStats().CountBufferUpload(gles->GetDesc().target, size);
}

// Returns memory for the caller to fill and records the write for EndBufferWrite, which must
// follow before the data is used. The memory is a mapping of the GL buffer where ranges can be
// mapped, otherwise a staging block. The result is null for a null buffer and, with mapping, for
// usages that are neither dynamic nor stream.
void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    if (gles == nullptr)
        return nullptr;
    const size_t total = size_t(gles->GetDesc().size);
    // A size of 0 means the rest of the buffer: with 1024 bytes and offset 256 it becomes 768. An
    // offset at or past the end gives 0 instead of wrapping round.
    if (size == 0)
        size = total > offset ? total - offset : 0;
    BufferWriteGLES& write = BufferWrites()[buffer];
    write.offset = offset;
    write.size = size;
    write.mapped = false;
    if (GetGraphicsCaps().gles.hasMapBufferRange)
    {
        const int usage = gles->GetUsage();
        GLbitfield access = 0;
        if (IsDynamicUsage(usage))
        {
            gles->EnsureDataBuffer(BufferGLES::kSlotData, offset + size, usage);
            // Invalidating the buffer discards all its old contents, also outside the mapped
            // range, so a dynamic buffer must be written anew with each mapping. Unsynchronized
            // means that GL does not wait for draws still using the storage.
            access =
                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        }
        else if (IsStreamUsage(usage))
        {
            // Only a write at the start asks for a data buffer, sized for the whole. Writes at
            // later offsets go on in the same one, so what was written before them stays.
            if (offset == 0)
                gles->EnsureDataBuffer(BufferGLES::kSlotData, total, usage);
            // No invalidation here, as earlier parts of the stream must survive. Because the
            // mapping is unsynchronized, the caller must not write over a range that pending draws
            // still read.
            access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        }
        else
        {
            // The record made above is removed again, so an EndBufferWrite after the null result
            // finds nothing and returns.
            BufferWrites().erase(buffer);
            return nullptr;
        }
        write.mapped = true;
        return gles->GetDataBuffer()->Map(offset, size, access);
    }
    // The caller writes size bytes from the offset: the block holds them all.
    write.staging.resize(offset + size);
    return write.staging.data() + offset;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    const auto found = BufferWrites().find(buffer);
    if (found == BufferWrites().end())
        return;
    BufferWriteGLES& write = found->second;
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    // The caller may report fewer bytes than it asked for, and only those are sent; a larger
    // number is cut to the size handed out.
    const size_t written = std::min(bytesWritten, write.size);
    if (write.mapped)
    {
        // The flush offset counts from the start of the mapped range and not of the buffer, so it
        // is 0 whatever offset the write began at. With explicit flushing, bytes that are not
        // flushed before the unmap are undefined.
        gles->GetDataBuffer()->FlushMappedRange(0, written);
        gles->GetDataBuffer()->Unmap();
    }
    else
    {
        gles->EnsureDataBuffer(BufferGLES::kSlotData, write.offset + written, gles->GetUsage());
        gles->GetDataBuffer()->Upload(write.offset, written, write.staging.data() + write.offset);
        if (IsStaticUsage(gles->GetUsage()))
        {
            // Frees the staging block along with the record. The return is needed because write
            // refers into the erased entry and must not be touched after this.
            BufferWrites().erase(found);
            return;
        }
    }
    write.size = 0;
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Records are keyed by address, so one left behind would be taken for that of a later buffer
    // allocated at the same place.
    BufferWrites().erase(buffer);
    UnlinkBuffer(buffer);
    CORVA_DELETE(static_cast<BufferGLES*>(buffer), kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const ChannelInfoArray& channels)
{
    return m_VertexDeclarations.GetVertexDeclaration(channels);
}

// --- Draws --------------------------------------------------------------------------------------

void GfxDeviceGLES::SetupVertexAttributes(uint32_t channelMask, const VertexDeclarationGLES& declaration,
                                          const GfxVertexStream* streams, uint32_t baseVertex, int streamCount,
                                          uint32_t vertexCount)
{
    const int limit = GetGraphicsCaps().gles.maxVertexAttributes;
    const ChannelInfoArray& channels = declaration.GetChannels();
    uint32_t bound = 0;
    int attribute = 0;
    // Ends as soon as no higher channel is left in the mask, so the loop runs only up to the
    // highest channel in use.
    for (int channel = 0; channel < kShaderChannelCount && (channelMask >> channel) != 0; ++channel)
    {
        if ((channelMask & ShaderChannelBit(channel)) == 0)
            continue;
        // Every channel the program reads takes an index, bound or not.
        const int index = attribute++;
        const ChannelInfo& info = channels[channel];
        // A dimension of 0 means that the mesh lacks the channel. A stream equal to streamCount is
        // let through, as it stands for the default stream; anything above is skipped.
        if (info.dimension == 0 || int(info.stream) > streamCount)
            continue;
        GLuint buffer = 0;
        uint32_t stride = 0;
        if (int(info.stream) == streamCount)
        {
            // Not supplied: the device's stand-in stream.
            if (vertexCount == 0)
                continue;
            const bool normalOrTangent = channel == kShaderChannelNormal || channel == kShaderChannelTangent;
            const GfxDefaultVertexStream stream = GetDefaultVertexStream(
                normalOrTangent ? kDefaultStreamNormalTangentBytes : kDefaultStreamColor, int(vertexCount));
            buffer = NameOf(stream.buffer);
            stride = stream.stride;
        }
        else
        {
            const GfxVertexStream& stream = streams[info.stream];
            if (stream.buffer == nullptr)
                continue;
            buffer = NameOf(stream.buffer);
            stride = stream.stride;
        }
        if (index >= limit)
        {
            PrintfConsole("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", index,
                          limit);
            continue;
        }
        // The base vertex is folded into the byte offset: offset 12, base vertex 100 and stride 32
        // start at 12 + 3200 = 3212. The product is formed in pointer width.
        m_Api.EnableVertexArrayAttrib(index, buffer, info.format, info.dimension, stride,
                                      uintptr_t(info.offset) + uintptr_t(baseVertex) * stride);
        bound |= 1u << index;
    }
    // Turns off what an earlier draw may have left enabled, since GL could otherwise read from its
    // old buffer. Attribute 0 is left as it is, and the bound of 32 keeps the shift within the
    // mask.
    for (int index = 1; index < limit && index < 32; ++index)
        if ((bound & (1u << index)) == 0)
            m_Api.DisableVertexArrayAttrib(index);
}

// Checks one range against the bytes that its buffers hold now. The sums are made in 64 bits, so
// large values from a damaged mesh can't wrap round and pass.
bool GfxDeviceGLES::SubDrawFits(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                                const DrawBuffersRange& range) const
{
    if (indexBuffer != nullptr &&
        uint64_t(range.firstIndexByte) + uint64_t(range.indexCount) * sizeof(uint16_t) > SizeOf(indexBuffer))
        return false;
    // One past the last vertex, base vertex included. With base 10, first 0, count 4 and stride 32
    // a stream must hold 14 * 32 = 448 bytes. Streams without a buffer are not checked.
    const uint64_t vertexEnd = uint64_t(range.baseVertex) + range.firstVertex + range.vertexCount;
    for (int i = 0; i < streamCount; ++i)
        if (streams[i].buffer != nullptr && vertexEnd * streams[i].stride > SizeOf(streams[i].buffer))
            return false;
    return true;
}

void GfxDeviceGLES::DrawSubMeshes(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount,
                                  const VertexDeclarationGLES& declaration, uint32_t channelMask)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Decides who applies the base vertex: the draw call itself, with attributes set once by
    // DrawBuffers, or the attribute offsets, set up again in this loop.
    const bool baseVertexDraws = caps.gles.hasDrawBaseVertex;
    GfxDrawCounters& counters = GetFrameStats().GetDrawCounters();
    bool attributesSet = false;
    uint32_t attributesBase = 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        if (!SubDrawFits(indexBuffer, streams, streamCount, range))
        {
            // Corrupt mesh data: the driver would read past the buffers.
            if (!m_ReportedBadSubDraw)
                LogReportFormat(kLogModeError, 0,
                                "OpenGL ES: a sub-mesh draw lies outside its buffers (first index byte %u, %u "
                                "indices, base vertex %u, vertices %u to %u); skipped",
                                range.firstIndexByte, range.indexCount, range.baseVertex, range.firstVertex,
                                range.firstVertex + range.vertexCount);
            m_ReportedBadSubDraw = true;
            continue;
        }
        uint32_t baseVertex = range.baseVertex;
        if (!baseVertexDraws)
        {
            // Ranges that share a base vertex share the attribute setup, so it is redone only when
            // the base changes.
            if (!attributesSet || baseVertex != attributesBase)
            {
                SetupVertexAttributes(channelMask, declaration, streams, baseVertex, streamCount,
                                      range.firstVertex + range.vertexCount);
                attributesSet = true;
                attributesBase = baseVertex;
            }
            // The base is already in the attribute offsets; passing it to the draw as well would
            // add it twice.
            baseVertex = 0;
        }
        if (m_ActiveProgram != nullptr && m_ActiveProgram->IsStagePresent(kShaderStageGeometry) &&
            m_ActiveProgram->GetGeometryInputTopology() != range.topology)
            ReportLogEntryOnce("The given primitive topology does not match with the topology expected by the "
                               "geometry shader",
                               kLogModeError, 0);
        // Desktop core contexts size points from the shader only with this
        // enabled; ES always does, and has no such enum.
        const bool points = range.topology == kPrimitivePoints && caps.gles.isDesktop;
        if (points)
            m_Api.Enable(kCapProgramPointSize);
        // Quads arrive as triangle indices (two per quad).
        const int topology = range.topology == kPrimitiveQuads ? kPrimitiveTriangles : range.topology;
        // An instance count of 0 draws once, so ranges that don't use instancing can leave it at
        // 0.
        const int instances = std::max<int>(int(range.instanceCount), 1);
        if (indexBuffer != nullptr)
        {
            m_Api.BindElementArrayBuffer(NameOf(indexBuffer));
            // The start is a byte position in the index buffer, not an index number.
            m_Api.DrawElements(topology, range.firstIndexByte, int(range.indexCount), int(baseVertex), instances);
        }
        else
            m_Api.DrawArrays(topology, int(range.firstVertex + baseVertex), int(range.vertexCount), instances);
        // Turned off again right after the draw, so that the setting does not carry over to the
        // ranges and draws that follow.
        if (points)
            m_Api.Disable(kCapProgramPointSize);
        const int count = int(indexBuffer != nullptr ? range.indexCount : range.vertexCount);
        // Counted per range that was drawn; skipped ranges don't reach this, and DrawBuffers adds
        // one batch for the whole call.
        ++counters.drawCalls;
        counters.primitives += PrimitiveCount(range.topology, count) * instances;
        counters.vertices += int(range.vertexCount) * instances;
    }
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                uint32_t channelMask)
{
    if (declaration == nullptr)
        return;
    const VertexDeclarationGLES& gles = static_cast<const VertexDeclarationGLES&>(*declaration);
    if (GetGraphicsCaps().gles.hasDrawBaseVertex)
    {
        uint32_t vertexCount = 0;
        // The highest vertex any range reaches, for sizing the default stream: ranges 0 to 100 and
        // 50 to 250 give 250.
        for (int i = 0; i < rangeCount; ++i)
            vertexCount = std::max(vertexCount, ranges[i].firstVertex + ranges[i].vertexCount);
        // Set up once with base 0 for all ranges, as each draw then brings its own base vertex.
        SetupVertexAttributes(channelMask, gles, streams, 0, streamCount, vertexCount);
    }
    BeforeDrawCall();
    DrawSubMeshes(indexBuffer, streams, streamCount, ranges, rangeCount, gles, channelMask);
    ++GetFrameStats().GetDrawCounters().batches;
    // Uses are recorded after the draws were issued, for the index buffer, each stream and the
    // constant buffers.
    RecordUse(indexBuffer);
    for (int i = 0; i < streamCount; ++i)
        RecordUse(streams[i].buffer);
    m_State.constantBuffers.RecordRender();
    AfterDrawCall();
}

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                                        VertexDeclaration* declaration, GfxPrimitiveType topology,
                                        ComputeBufferID argumentsBuffer, uint32_t argumentsOffset, uint32_t channelMask)
{
    if (declaration == nullptr)
        return;
    // Five words with indices (count, instances, first index, base vertex, base instance), else four.
    DataBufferGLES* arguments = PrepareIndirectDraw(argumentsBuffer, argumentsOffset, indexBuffer != nullptr ? 20 : 16);
    // Without a usable arguments buffer nothing is drawn, and no attribute or matrix state is
    // touched by this function.
    if (arguments == nullptr)
        return;
    // The vertex count is known only to the GPU, so 0 is passed; channels without a supplied
    // stream then get no default stream and stay unbound.
    SetupVertexAttributes(channelMask, static_cast<const VertexDeclarationGLES&>(*declaration), streams, 0, streamCount,
                          0);
    BeforeDrawCall();
    if (indexBuffer != nullptr)
    {
        m_Api.BindElementArrayBuffer(NameOf(indexBuffer));
        m_Api.DrawElementsIndirect(topology, arguments->GetName(), argumentsOffset);
    }
    else
        m_Api.DrawArraysIndirect(topology, arguments->GetName(), argumentsOffset);
    RecordUse(indexBuffer);
    for (int i = 0; i < streamCount; ++i)
        RecordUse(streams[i].buffer);
    // The real counts lie in the arguments buffer, so the statistics get zeros for them.
    CountProceduralDraw(0, 0);
}

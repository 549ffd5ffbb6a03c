/*
 * Keeps a compute shader's platform variants and turns the one for the running device into kernels
 * that can be dispatched. CreateKernels picks the variant, lays its constant buffers out in one
 * byte block and makes one binding state per kernel; until it has run there is no kernel to set
 * values on or dispatch. The Set methods write into that block and those states, and
 * DispatchKernel hands both to the device, while loose uniforms go to the device at once.
 * m_DirtyMask links the two sides, with one bit per constant buffer whose bytes were written.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureModuleHooks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
bool IsOpenGLRenderer(int renderer)
{
    return renderer == kRendererOpenGLES20 || renderer == kRendererOpenGLES3x || renderer == kRendererOpenGLCore;
}

bool IsOpenGLESLevel(int level)
{
    return level >= 1 && level <= 4;
}

bool IsDesktopGLLevel(int level)
{
    return level >= 5 && level <= 12;
}

// The bytes a parameter occupies in its buffer.
int64_t ParamByteSize(const ComputeShaderParam& param)
{
    // A matrix takes 16 bytes per column and a non-matrix array 16 bytes per element, however
    // narrow the element is; a lone scalar or vector is packed at 4 bytes per component. A 4x4
    // matrix with arraySize 2 gives 4 * 16 * 2 = 128, an array of three floats gives 48, and a
    // single three-component vector gives 12.
    const int64_t elements = param.arraySize >= 1 ? param.arraySize : 1;
    if (param.rowCount > 1)
        return int64_t(param.columnCount) * 16 * elements;
    if (param.arraySize >= 1)
        return 16 * elements;
    return int64_t(param.columnCount) * 4;
}

// Linear search that returns the first entry of that name, or -1 when there is none, so later
// duplicates are not found through it.
template <class T> int FindByName(const dynamic_array<T>& entries, FastPropertyName name)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return static_cast<int>(i);
    return -1;
}
} // namespace

namespace
{
// Command buffers name compute shaders by instance ID.
std::map<int32_t, ComputeShader*>& LiveComputeShaders()
{
    // Built on first use, so the map exists before the first shader registers, even one
    // constructed during static initialisation.
    static std::map<int32_t, ComputeShader*> s_Live;
    return s_Live;
}
} // namespace

ComputeShader::ComputeShader(int32_t instanceID)
    : m_InstanceID(instanceID), m_Variants(kMemShader), m_ActiveVariant(-1), m_Kernels(kMemShader),
      m_ConstantBufferBlock(kMemShader), m_DirtyMask(0), m_ConstantBufferOffsets(kMemShader),
      m_ConstantBufferSizes(kMemShader), m_ConstantBufferHandles(kMemShader)
{
    // ID 0 stands for no ID and is left out of the map. A second shader with the same ID replaces
    // the first one's entry.
    if (instanceID != 0)
        LiveComputeShaders()[instanceID] = this;
}

ComputeShader::~ComputeShader()
{
    ReleaseKernels();
    auto found = LiveComputeShaders().find(m_InstanceID);
    // Another shader with the same ID may have taken over the entry since; it is erased just when
    // it still points here, or the newer shader would vanish from lookups.
    if (found != LiveComputeShaders().end() && found->second == this)
        LiveComputeShaders().erase(found);
}

ComputeShader* ComputeShader::FindByInstanceID(int32_t instanceID)
{
    auto found = LiveComputeShaders().find(instanceID);
    return found != LiveComputeShaders().end() ? found->second : nullptr;
}

ComputeShaderVariant* ComputeShader::FindOrCreateVariant(int32_t renderer, int32_t level)
{
    // For the running device the renderer comes from the device itself, and on OpenGL the caller's
    // level is replaced by the device's. For other renderers the level plays no part in the match.
    const bool forRunningDevice = renderer == kComputeRendererRunningDevice;
    if (forRunningDevice)
    {
        GfxDevice* device = GetGfxDevice();
        renderer = device != nullptr ? device->GetRenderer() : kRendererNull;
        if (IsOpenGLRenderer(renderer))
            level = GetGraphicsCaps().gles.level;
    }

    if (IsOpenGLRenderer(renderer))
    {
        const bool es = IsOpenGLESLevel(level);
        int fallback = -1;
        for (size_t i = 0; i < m_Variants.size(); ++i)
        {
            const ComputeShaderVariant& variant = m_Variants[i];
            if (variant.renderer != renderer)
                continue;
            if (variant.level == level)
                return &m_Variants[i];
            // A request for a named renderer needs an exact level. The running device may also
            // take a lower one: at level 3 with variants for 1, 2 and 4, the fallback moves from 1
            // to 2, and 4 is passed over because it lies above the device's level.
            if (!forRunningDevice || variant.level >= level)
                continue;
            // ES levels run from 1 to 4 and desktop levels from 5 to 12, so a desktop context at
            // level 7 must not fall back to an ES variant just because its number is lower.
            const bool sameFamily = es ? IsOpenGLESLevel(variant.level) : IsDesktopGLLevel(variant.level);
            if (sameFamily && (fallback < 0 || variant.level > m_Variants[fallback].level))
                fallback = static_cast<int>(i);
        }
        if (fallback >= 0)
            return &m_Variants[fallback];
    }
    else
    {
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.renderer == renderer)
                return &variant;
    }

    // A miss is not an error: the new variant has no kernels or constant buffers, so CreateKernels
    // ends with a kernel count of 0 for it.
    ComputeShaderVariant& added = m_Variants.emplace_back(kMemShader);
    added.renderer = renderer;
    added.level = level;
    return &added;
}

// The limits are the sizes of the fixed arrays in KernelState and of the local arrays in
// DispatchKernel, which are filled by these counts without another test. A count equal to its
// limit passes: 16 textures fit, 17 do not. The first table that is too long is reported and ends
// the check.
bool ComputeShader::CheckKernel(const ComputeShaderKernel& kernel, int kernelIndex) const
{
    struct Table
    {
        const char* what;
        size_t count;
        int limit;
    };
    const Table tables[] = {{"textures", kernel.textures.size(), kComputeMaxTextures},
                            {"samplers", kernel.samplers.size(), kComputeMaxSamplers},
                            {"buffers", kernel.buffers.size(), kComputeMaxBuffers},
                            {"random-write targets", kernel.randomWriteTargets.size(), kComputeMaxRandomWriteTargets},
                            {"constant buffers", kernel.constantBuffers.size(), kComputeMaxConstantBuffers}};
    for (const Table& table : tables)
    {
        if (table.count > static_cast<size_t>(table.limit))
        {
            LogReportFormat(kLogModeError, m_InstanceID, "Kernel at index (%i) binds %zu %s; at most %i fit",
                            kernelIndex, table.count, table.what, table.limit);
            return false;
        }
    }
    return true;
}

void ComputeShader::CreateKernels()
{
    // Starting from empty arrays lets this be called again; the old programs and constant buffers
    // are destroyed first, and the push_back calls below would otherwise append to the old layout.
    ReleaseKernels();
    ComputeShaderVariant* variant = FindOrCreateVariant(kComputeRendererRunningDevice, 0);
    // Kept as an index, since adding a variant later can move the array and leave a pointer
    // dangling.
    m_ActiveVariant = static_cast<int>(variant - m_Variants.data());
    GfxDevice* device = GetGfxDevice();

    const size_t bufferCount = variant->constantBuffers.size();
    // The limit of 32 also keeps the shift 1u << b, used for the dirty mask, within its 32 bits.
    bool variantFits = bufferCount <= static_cast<size_t>(kComputeMaxConstantBuffers);
    if (!variantFits)
        LogReportFormat(kLogModeError, m_InstanceID,
                        "The compute shader declares %zu constant buffers; at most %i fit, no kernel can run",
                        bufferCount, kComputeMaxConstantBuffers);

    // One block holds every constant buffer, one after another.
    uint64_t blockSize = 0;
    if (variantFits)
    {
        for (const ComputeShaderConstantBuffer& buffer : variant->constantBuffers)
        {
            // Tested before the cast below, which would turn a negative size into a huge unsigned
            // one.
            if (buffer.byteSize < 0)
            {
                LogReportFormat(kLogModeError, m_InstanceID, "Constant buffer (%s) has a negative size",
                                buffer.name.GetName());
                variantFits = false;
                break;
            }
            // Each offset is the sum of the sizes before it: sizes 64, 16 and 32 give offsets 0,
            // 64 and 80 and a block of 112 bytes. The sum is kept in 64 bits, so a total beyond 32
            // bits is noticed after the loop and offsets cut short by the cast are thrown away.
            m_ConstantBufferOffsets.push_back(static_cast<uint32_t>(blockSize));
            m_ConstantBufferSizes.push_back(static_cast<uint32_t>(buffer.byteSize));
            blockSize += static_cast<uint64_t>(buffer.byteSize);
        }
        if (blockSize > UINT32_MAX)
        {
            LogReport(kLogModeError, "The compute shader's constant buffers are too large", m_InstanceID);
            variantFits = false;
        }
    }
    if (!variantFits)
    {
        // Drops a half-built layout. With no offsets left, SetValueParam refuses a parameter of
        // these buffers instead of writing through a stale offset.
        m_ConstantBufferOffsets.clear();
        m_ConstantBufferSizes.clear();
    }
    else
    {
        // The block was emptied by ReleaseKernels, so the resize fills all of it with zeros and a
        // parameter that is never set reads as 0. The handle array gets its full length even
        // without a device, so it stays parallel to the sizes.
        m_ConstantBufferBlock.resize(static_cast<size_t>(blockSize), uint8_t(0));
        m_ConstantBufferHandles.resize(m_ConstantBufferSizes.size(), ComputeConstantBufferHandle());
        if (device != nullptr && !m_ConstantBufferSizes.empty())
            device->CreateComputeConstantBuffers(static_cast<int>(m_ConstantBufferSizes.size()),
                                                 m_ConstantBufferSizes.data(), m_ConstantBufferHandles.data());
    }

    for (size_t k = 0; k < variant->kernels.size(); ++k)
    {
        const ComputeShaderKernel& kernel = variant->kernels[k];
        // A kernel that does not fit still gets a state, so that kernel indices keep matching the
        // variant's kernel array. Its program handle stays invalid, which is what DispatchKernel
        // tests.
        KernelState& state = m_Kernels.emplace_back(kMemShader);
        // -1 marks a constant buffer the kernel does not bind; 0 cannot serve for that, because it
        // is a valid bind point.
        std::fill(std::begin(state.constantBufferBindings), std::end(state.constantBufferBindings), -1);
        std::fill(std::begin(state.textureValues), std::end(state.textureValues), 0);
        if (!variantFits || !CheckKernel(kernel, static_cast<int>(k)))
            continue;
        state.fits = true;
        for (const ComputeShaderResource& binding : kernel.constantBuffers)
        {
            // Turns the kernel's list into a table indexed by the variant's buffers. A kernel that
            // binds the variant's second buffer at point 0 gets constantBufferBindings[1] = 0. A
            // name the variant does not declare is skipped.
            const int buffer = FindByName(variant->constantBuffers, binding.name);
            if (buffer >= 0)
                state.constantBufferBindings[buffer] = binding.bindPoint;
        }
        state.uniforms = kernel.uniforms;
        if (device != nullptr)
            state.program = device->CreateComputeProgram(kernel.code.data(), kernel.code.size());
    }
}

void ComputeShader::ReleaseKernels()
{
    GfxDevice* device = GetGfxDevice();
    // The device objects go before the arrays are cleared, as those arrays hold the handles needed
    // to destroy them. Without a device the handles are just dropped.
    if (device != nullptr)
    {
        for (KernelState& state : m_Kernels)
            if (state.program.IsValid())
                device->DestroyComputeProgram(state.program);
        if (!m_ConstantBufferHandles.empty())
            device->DestroyComputeConstantBuffers(static_cast<int>(m_ConstantBufferHandles.size()),
                                                  m_ConstantBufferHandles.data());
    }
    m_Kernels.clear();
    m_ConstantBufferBlock.clear();
    m_ConstantBufferOffsets.clear();
    m_ConstantBufferSizes.clear();
    m_ConstantBufferHandles.clear();
    m_DirtyMask = 0;
    // With no active variant SetValueParam sees no constant buffers, and the kernel count of 0
    // makes the calls that take a kernel index refuse it before ActiveKernel could index with -1.
    m_ActiveVariant = -1;
}

// Constant buffers are searched first and the first one that holds the name takes the value; loose
// uniforms are tried when none does. True means the value was not refused: a name found nowhere
// also returns true.
bool ComputeShader::SetValueParam(FastPropertyName name, int byteCount, const void* data)
{
    const size_t given = byteCount > 0 ? static_cast<size_t>(byteCount) : 0;
    const size_t bufferCount = m_ActiveVariant >= 0 ? m_Variants[m_ActiveVariant].constantBuffers.size() : 0;
    for (size_t b = 0; b < bufferCount; ++b)
    {
        const ComputeShaderConstantBuffer& buffer = m_Variants[m_ActiveVariant].constantBuffers[b];
        const int p = FindByName(buffer.params, name);
        if (p < 0)
            continue;
        const ComputeShaderParam& param = buffer.params[p];
        // Copies the smaller of the parameter's size and the bytes given. Sixteen bytes for a
        // three-component vector write 12, so its neighbour is left alone; 4 bytes write 4 and
        // leave the rest as it was. A negative size from the asset counts as 0.
        const size_t bytes = std::min(static_cast<size_t>(std::max<int64_t>(ParamByteSize(param), 0)), given);
        // The offsets come from asset data: the value must lie inside its buffer and the block.
        const bool inBlock =
            b < m_ConstantBufferOffsets.size() && param.offset >= 0 &&
            uint64_t(param.offset) + bytes <= uint64_t(buffer.byteSize) &&
            uint64_t(m_ConstantBufferOffsets[b]) + param.offset + bytes <= m_ConstantBufferBlock.size();
        if (!inBlock)
        {
            LogReportFormat(kLogModeError, m_InstanceID,
                            "Parameter (%s) at offset %i does not fit its constant buffer (%s); not set",
                            name.GetName(), param.offset, buffer.name.GetName());
            return false;
        }
        if (bytes != 0)
            std::memcpy(m_ConstantBufferBlock.data() + m_ConstantBufferOffsets[b] + param.offset, data, bytes);
        // The device is not touched here; the bit tells a later dispatch that this buffer's bytes
        // are new.
        m_DirtyMask |= 1u << b;
        return true;
    }

    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return true;
    // Several kernels may hold a uniform of this name, each in its own program, so the search does
    // not stop at the first. Kernels that did not fit have an empty list and are passed over.
    for (KernelState& state : m_Kernels)
        for (const ComputeUniformParam& uniform : state.uniforms)
            if (uniform.nameID == name.index)
                device->SetComputeUniform(state.program, uniform, given, data);
    return true;
}

bool ComputeShader::SetTextureParam(int kernelIndex, FastPropertyName name, TextureID texture, int extraValue)
{
    if (kernelIndex < 0 || kernelIndex >= GetKernelCount())
        return false;
    if (texture.IsValid())
    {
        // The hook is optional. When it is set and answers true for the texture, the call succeeds
        // without binding anything.
        bool (*queryTextureFlag)(TextureID) = GetTextureModuleHooks().queryTextureFlag;
        if (queryTextureFlag != nullptr && queryTextureFlag(texture))
            return true;
    }
    KernelState& state = m_Kernels[kernelIndex];
    // Must come before the loops below: such a kernel may list more entries than the state's
    // arrays hold. The call still reports success, and the kernel is refused at dispatch.
    if (!state.fits)
        return true;
    const ComputeShaderKernel& kernel = ActiveKernel(kernelIndex);
    for (size_t i = 0; i < kernel.textures.size(); ++i)
    {
        if (kernel.textures[i].name != name)
            continue;
        // The same extra value has two uses: here it is what the dispatch passes on as the
        // texture's dimension, and for a random-write target below it is the mip level. Every
        // texture entry of the name is set, but just the first target.
        state.textures[i] = texture;
        state.textureValues[i] = extraValue;
    }
    const int target = FindByName(kernel.randomWriteTargets, name);
    if (target >= 0)
    {
        RandomWriteTarget& write = state.randomWriteTargets[target];
        write.texture = texture;
        write.mipLevel = extraValue;
        // SetBufferParam clears this bit again, so the last of the two calls decides whether the
        // target is a texture or a buffer. The other handle stays stored beside it.
        write.kind |= kComputeRandomWriteTexture;
    }
    return true;
}

bool ComputeShader::SetBufferParam(int kernelIndex, FastPropertyName name, ComputeBufferID buffer)
{
    if (kernelIndex < 0 || kernelIndex >= GetKernelCount())
    {
        LogReportFormat(kLogModeError, m_InstanceID, "Kernel index (%i) out of range", kernelIndex);
        return false;
    }
    KernelState& state = m_Kernels[kernelIndex];
    if (!state.fits)
        return true;
    const ComputeShaderKernel& kernel = ActiveKernel(kernelIndex);
    // A name may be both a plain buffer and a random-write target, so both tables are searched. A
    // name in neither is no error.
    const int entry = FindByName(kernel.buffers, name);
    if (entry >= 0)
        state.buffers[entry] = buffer;
    const int target = FindByName(kernel.randomWriteTargets, name);
    if (target >= 0)
    {
        RandomWriteTarget& write = state.randomWriteTargets[target];
        write.buffer = buffer;
        write.kind &= ~kComputeRandomWriteTexture;
    }
    return true;
}

bool ComputeShader::Dispatch(int kernelIndex, int x, int y, int z)
{
    return DispatchKernel(kernelIndex, false, x, y, z, ComputeBufferID(), 0);
}

bool ComputeShader::DispatchIndirect(int kernelIndex, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    // The group counts are passed as zeros because an indirect dispatch takes them from the
    // argument buffer; NotifyComputeDispatch receives those zeros too.
    return DispatchKernel(kernelIndex, true, 0, 0, 0, arguments, argumentsOffset);
}

bool ComputeShader::DispatchKernel(int kernelIndex, bool indirect, int x, int y, int z, ComputeBufferID arguments,
                                   uint32_t argumentsOffset)
{
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsCompute) == 0)
    {
        LogReport(kLogModeError, "Platform does not support compute shaders", m_InstanceID);
        return false;
    }
    if (kernelIndex < 0 || kernelIndex >= GetKernelCount())
    {
        LogReportFormat(kLogModeError, m_InstanceID, "Kernel index (%i) out of range", kernelIndex);
        return false;
    }
    KernelState& state = m_Kernels[kernelIndex];
    GfxDevice* device = GetGfxDevice();
    // A kernel whose bindings did not fit has no program and stops here, so the loops below run on
    // counts that CheckKernel has held to the array sizes.
    if (!state.program.IsValid() || device == nullptr)
    {
        LogReportFormat(kLogModeError, m_InstanceID, "Kernel at index (%i) is invalid", kernelIndex);
        return false;
    }
    const ComputeShaderKernel& kernel = ActiveKernel(kernelIndex);

    device->SetComputeProgram(state.program);
    // Runs before the dirty bits are cleared at the end, and gets the whole block with the mask
    // and this kernel's bind points.
    device->UpdateComputeConstantBuffers(static_cast<int>(m_ConstantBufferHandles.size()),
                                         m_ConstantBufferHandles.data(), m_DirtyMask, m_ConstantBufferBlock.size(),
                                         m_ConstantBufferBlock.data(), m_ConstantBufferSizes.data(),
                                         m_ConstantBufferOffsets.data(), state.constantBufferBindings);

    // The kernel's resources with the values set on it, as parallel arrays.
    TextureID textureIDs[kComputeMaxTextures];
    int32_t textureDimensions[kComputeMaxTextures];
    int32_t textureBindPoints[kComputeMaxTextures];
    const int textureCount = static_cast<int>(kernel.textures.size());
    for (int i = 0; i < textureCount; ++i)
    {
        textureIDs[i] = state.textures[i];
        textureDimensions[i] = state.textureValues[i];
        textureBindPoints[i] = kernel.textures[i].bindPoint;
    }
    uint32_t samplers[kComputeMaxSamplers];
    const int samplerCount = static_cast<int>(kernel.samplers.size());
    for (int i = 0; i < samplerCount; ++i)
        samplers[i] = static_cast<uint32_t>(kernel.samplers[i].bindPoint);
    // Closes up the gaps in the binding table. Bindings of -1, 3, -1, 0 become two entries: point
    // 3 with buffer 1's handle and size, then point 0 with buffer 3's.
    int32_t bufferBindPoints[kComputeMaxConstantBuffers];
    uint32_t bufferSizes[kComputeMaxConstantBuffers];
    ComputeConstantBufferHandle bufferHandles[kComputeMaxConstantBuffers];
    int boundBufferCount = 0;
    for (size_t b = 0; b < m_ConstantBufferHandles.size(); ++b)
    {
        if (state.constantBufferBindings[b] < 0)
            continue;
        bufferBindPoints[boundBufferCount] = state.constantBufferBindings[b];
        bufferSizes[boundBufferCount] = m_ConstantBufferSizes[b];
        bufferHandles[boundBufferCount] = m_ConstantBufferHandles[b];
        ++boundBufferCount;
    }
    // Plain buffers, then the random-write targets.
    constexpr int kMaxBufferBindings = kComputeMaxBuffers + kComputeMaxRandomWriteTargets;
    // Both tables share one set of arrays, up to 16 + 16 = 32 entries. With two plain buffers and
    // one target, the target lands at index 2. Plain buffers carry kind 0, no texture and mip
    // level 0.
    int32_t bindPoints[kMaxBufferBindings];
    uint32_t kinds[kMaxBufferBindings];
    TextureID targetTextures[kMaxBufferBindings];
    int32_t mipLevels[kMaxBufferBindings];
    ComputeBufferID buffers[kMaxBufferBindings];
    int bindingCount = 0;
    for (size_t i = 0; i < kernel.buffers.size(); ++i, ++bindingCount)
    {
        bindPoints[bindingCount] = kernel.buffers[i].bindPoint;
        kinds[bindingCount] = 0;
        targetTextures[bindingCount] = TextureID();
        mipLevels[bindingCount] = 0;
        buffers[bindingCount] = state.buffers[i];
    }
    for (size_t i = 0; i < kernel.randomWriteTargets.size(); ++i, ++bindingCount)
    {
        const RandomWriteTarget& target = state.randomWriteTargets[i];
        bindPoints[bindingCount] = kernel.randomWriteTargets[i].bindPoint;
        kinds[bindingCount] = target.kind;
        targetTextures[bindingCount] = target.texture;
        mipLevels[bindingCount] = target.mipLevel;
        buffers[bindingCount] = target.buffer;
    }
    // The counts matter: entries past them in the integer arrays were never initialised.
    device->UpdateComputeResources(
        ComputeTextureBindings{textureCount, textureIDs, textureDimensions, textureBindPoints},
        ComputeSamplerBindings{samplerCount, samplers},
        ComputeConstantBufferBindings{boundBufferCount, bufferBindPoints, bufferSizes, bufferHandles},
        ComputeBufferBindings{bindingCount, bindPoints, kinds, targetTextures, mipLevels, buffers});

    device->NotifyComputeDispatch(m_InstanceID, kernelIndex, x, y, z);
    if (indirect)
        device->DispatchComputeProgramIndirect(state.program, arguments, argumentsOffset);
    else
        device->DispatchComputeProgram(state.program, x, y, z);

    // Clears the bits of the buffers this kernel binds. With buffers 0 and 2 dirty and a kernel
    // that binds 0 and 1, bit 2 stays set for a later dispatch of a kernel that uses it.
    for (size_t b = 0; b < m_ConstantBufferHandles.size(); ++b)
        if (state.constantBufferBindings[b] >= 0)
            m_DirtyMask &= ~(1u << b);
    return true;
}

void ComputeBuffer::CopyCount(const ComputeBuffer* source, const ComputeBuffer* destination,
                              uint32_t destinationOffsetBytes)
{
    // A null buffer, or one without a device buffer or a valid handle, makes the call do nothing
    // and report nothing.
    if (source == nullptr || source->m_DeviceBuffer == nullptr || destination == nullptr ||
        destination->m_DeviceBuffer == nullptr)
        return;
    const ComputeBufferID sourceHandle = source->m_DeviceBuffer->GetDesc().computeBufferID;
    const ComputeBufferID destinationHandle = destination->m_DeviceBuffer->GetDesc().computeBufferID;
    if (!sourceHandle.IsValid() || !destinationHandle.IsValid())
        return;
    if (destinationOffsetBytes % 4 != 0)
        LogReport(kLogModeWarning, "dstOffsetBytes must be a multiple of 4");
    // One of the two flags on the source is enough: the mask is 2 | 4 = 6, so type flags of 1 give
    // 0 and return without a copy. The destination's type is not tested.
    if ((source->m_TypeFlags & (kComputeBufferAppend | kComputeBufferCounter)) == 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->CopyComputeBufferCount(sourceHandle, destinationHandle, destinationOffsetBytes);
}

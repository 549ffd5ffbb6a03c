#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

// What one kernel binds at most, and a variant's constant buffers (one dirty bit each).
constexpr int kComputeMaxTextures = 16;
constexpr int kComputeMaxSamplers = 16;
constexpr int kComputeMaxBuffers = 16;
constexpr int kComputeMaxRandomWriteTargets = 16;
constexpr int kComputeMaxConstantBuffers = 32;

// The renderer code that stands for the running device.
constexpr int kComputeRendererRunningDevice = 23;

// The top bit of a random-write target's kind flag: the target is a texture.
constexpr uint32_t kComputeRandomWriteTexture = 0x80000000u;

// A named binding of a kernel: a texture, sampler, buffer or random-write target.
struct ComputeShaderResource
{
    FastPropertyName name;
    int32_t bindPoint = 0;
};

// A value inside a constant buffer.
struct ComputeShaderParam
{
    FastPropertyName name;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 1;
    int32_t columnCount = 1;
};

struct ComputeShaderConstantBuffer
{
    explicit ComputeShaderConstantBuffer(MemLabel label = kMemShader) : params(label) {}

    FastPropertyName name;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> params;
};

// A kernel as compiled for one platform: its program code, its bindings and,
// for devices without constant buffers, its loose uniforms.
struct ComputeShaderKernel
{
    explicit ComputeShaderKernel(MemLabel label = kMemShader)
        : code(label), textures(label), samplers(label), buffers(label), randomWriteTargets(label),
          constantBuffers(label), uniforms(label)
    {
    }

    FastPropertyName name;
    dynamic_array<uint8_t> code;
    dynamic_array<ComputeShaderResource> textures;
    dynamic_array<ComputeShaderResource> samplers;
    dynamic_array<ComputeShaderResource> buffers;
    dynamic_array<ComputeShaderResource> randomWriteTargets;
    // By constant-buffer name: where the kernel binds it.
    dynamic_array<ComputeShaderResource> constantBuffers;
    dynamic_array<ComputeUniformParam> uniforms;
};

struct ComputeShaderVariant
{
    explicit ComputeShaderVariant(MemLabel label = kMemShader) : kernels(label), constantBuffers(label) {}

    int32_t renderer = 0;
    int32_t level = 0;
    dynamic_array<ComputeShaderKernel> kernels;
    dynamic_array<ComputeShaderConstantBuffer> constantBuffers;
};

// The engine object behind a compute shader: its platform variants and, for
// the running device's variant, one binding state per kernel and the bytes of
// its constant buffers. Kernel and constant-buffer counts and offsets come
// from asset data and are checked before they index anything.
class ComputeShader
{
public:
    explicit ComputeShader(int32_t instanceID);
    ~ComputeShader();
    ComputeShader(const ComputeShader&) = delete;
    ComputeShader& operator=(const ComputeShader&) = delete;

    int32_t GetInstanceID() const { return m_InstanceID; }
    // The live compute shader of an instance ID (the last made when two
    // share one); null for 0 and for none. Main thread.
    static ComputeShader* FindByInstanceID(int32_t instanceID);

    // The variant for a renderer and context level: an exact match, for the
    // running device the best lower level of the same OpenGL family, else a
    // new empty one. The pointer lives until the next variant is added.
    ComputeShaderVariant* FindOrCreateVariant(int32_t renderer, int32_t level);
    // Makes the running device's kernels: their programs, their binding state
    // and the constant buffers. A kernel whose bindings do not fit the tables
    // (or every kernel, when the variant has too many constant buffers) stays
    // invalid and is reported.
    void CreateKernels();
    int GetKernelCount() const { return static_cast<int>(m_Kernels.size()); }

    // Writes a value into its constant buffer, or hands it to the kernels'
    // loose uniforms of that name. False, with an error, when the parameter
    // lies outside its buffer.
    bool SetValueParam(FastPropertyName name, int byteCount, const void* data);
    bool SetTextureParam(int kernelIndex, FastPropertyName name, TextureID texture, int extraValue);
    bool SetBufferParam(int kernelIndex, FastPropertyName name, ComputeBufferID buffer);
    bool Dispatch(int kernelIndex, int x, int y, int z);
    bool DispatchIndirect(int kernelIndex, ComputeBufferID arguments, uint32_t argumentsOffset);

    // The running state, for the device's dispatch and for tests.
    struct RandomWriteTarget
    {
        uint32_t kind = 0;
        ComputeBufferID buffer;
        TextureID texture;
        int32_t mipLevel = 0;
    };
    struct KernelState
    {
        explicit KernelState(MemLabel label) : uniforms(label) {}

        ComputeProgramHandle program;
        // Whether the kernel's bindings fit the tables below; one that does not stays invalid.
        bool fits = false;
        // Per constant buffer of the variant: where the kernel binds it, -1 when it does not.
        int32_t constantBufferBindings[kComputeMaxConstantBuffers];
        TextureID textures[kComputeMaxTextures];
        int32_t textureValues[kComputeMaxTextures];
        ComputeBufferID buffers[kComputeMaxBuffers];
        RandomWriteTarget randomWriteTargets[kComputeMaxRandomWriteTargets];
        dynamic_array<ComputeUniformParam> uniforms;
    };
    const KernelState& GetKernelState(int kernelIndex) const { return m_Kernels[kernelIndex]; }
    const dynamic_array<uint8_t>& GetConstantBufferBlock() const { return m_ConstantBufferBlock; }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }

private:
    bool DispatchKernel(int kernelIndex, bool indirect, int x, int y, int z, ComputeBufferID arguments,
                        uint32_t argumentsOffset);
    bool CheckKernel(const ComputeShaderKernel& kernel, int kernelIndex) const;
    const ComputeShaderKernel& ActiveKernel(int kernelIndex) const
    {
        return m_Variants[m_ActiveVariant].kernels[kernelIndex];
    }
    void ReleaseKernels();

    int32_t m_InstanceID;
    dynamic_array<ComputeShaderVariant> m_Variants;
    // The running device's variant, whose kernels m_Kernels stand for.
    int m_ActiveVariant;
    dynamic_array<KernelState> m_Kernels;
    dynamic_array<uint8_t> m_ConstantBufferBlock;
    uint32_t m_DirtyMask;
    dynamic_array<uint32_t> m_ConstantBufferOffsets;
    dynamic_array<uint32_t> m_ConstantBufferSizes;
    dynamic_array<ComputeConstantBufferHandle> m_ConstantBufferHandles;
};

// Type flags of a compute buffer that carry a counter.
constexpr uint32_t kComputeBufferAppend = 2;
constexpr uint32_t kComputeBufferCounter = 4;

// A compute buffer: its type flags and its device buffer (whose description
// carries the device handle).
class ComputeBuffer
{
public:
    ComputeBuffer(uint32_t typeFlags, GfxBuffer* deviceBuffer) : m_TypeFlags(typeFlags), m_DeviceBuffer(deviceBuffer) {}

    uint32_t GetTypeFlags() const { return m_TypeFlags; }
    GfxBuffer* GetDeviceBuffer() const { return m_DeviceBuffer; }

    // Copies the source's counter into the destination at a byte offset;
    // only append and counter buffers have one.
    static void CopyCount(const ComputeBuffer* source, const ComputeBuffer* destination,
                          uint32_t destinationOffsetBytes);

private:
    uint32_t m_TypeFlags;
    GfxBuffer* m_DeviceBuffer;
};

#pragma once

// A Metal vertex or fragment program: one function of a library compiled
// when the program is made, from the source the serialized shader carries
// (the layer's dialect, Platform/Metal/MTLLibrary.h). At each SetShaders the
// program writes its parameter values into the draw's constant buffers in
// the device's constant stream, converted to the types the shader reads,
// and binds its textures and compute buffers.

#include "Platform/Metal/MTLLibrary.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <cstddef>
#include <cstdint>

class GfxDeviceMetal;

// The program types the Metal device makes: 23 a vertex program, any other a
// fragment one.
constexpr int32_t kMetalVertexProgramType = 23;
constexpr int32_t kMetalFragmentProgramType = 24;

// A program blob: u32 source offset (little-endian), the entry point's name
// ended by a NUL before that offset, then the source up to the blob's end.
enum MetalProgramBlobResult
{
    kMetalProgramBlobValid,
    // The source offset is not below the size: a program without a function.
    kMetalProgramBlobNoSource,
    // Shorter than its header, or a name not ended before the source.
    kMetalProgramBlobMalformed,
};
struct MetalProgramBlob
{
    const char* entryName = nullptr;
    const char* source = nullptr;
    size_t sourceLength = 0;
};
MetalProgramBlobResult ParseMetalProgramBlob(const uint8_t* data, size_t size, MetalProgramBlob& blob);

// A compute program's blob: the kernel's text, then its threadgroup size as
// three 32-bit counts (x, y, z). False for a blob too short to hold them.
bool ParseMetalComputeBlob(const uint8_t* data, size_t size, size_t& textLength, uint32_t threads[3]);

// The half-precision bits of a float: sign kept, the dropped bits rounded
// half up in magnitude (so 65520 and above become infinity), NaN a NaN.
uint16_t FloatToHalfMetal(float value);
// count source floats stored as the data type reads them (0 float, 1 int,
// 2 bool, 3 half, 4 short; others as int); the bytes written.
size_t ConvertValuesMetal(int32_t type, const float* source, uint32_t count, uint8_t* destination);
size_t ValueBytesMetal(int32_t type, uint32_t count);

// Walks one value list of a values buffer (entries up to the 0xFFFF end),
// writing each value at its offset in the constant buffer at target (of
// targetSize bytes; null writes nothing); a value that would end past the
// buffer is not written. Returns the position after the list's end, or null
// for an entry that names no parameter of the list.
const uint8_t* WriteValueListMetal(const dynamic_array<GpuProgramParameters::ValueParameter>& parameters,
                                   int32_t floats, int32_t vectors, const uint8_t* values, uint8_t* target,
                                   uint32_t targetSize);

// A library of the source, compiled with the fast-math setting on the live
// device. Errors and warnings are printed with the source line by line; a
// library that comes with warnings is used.
metal::StrongRef<metal::MTLLibrary> CompileMetalLibrary(const char* source, size_t length, bool fastMath);

class GpuProgramMetal : public GpuProgram
{
public:
    GpuProgramMetal() = default;
    ~GpuProgramMetal() override = default;

    // Stage 1 for type 23, else 2, then the function; failure marks the
    // program failed.
    bool CreateFromSource(int32_t programType, const char* entryName, const char* source, size_t length);
    // For the built-in shaders: the stage given; failure is the caller's.
    bool CreateWithStage(int32_t stage, const char* source, size_t length, const char* entryName);
    bool CreateFunction(const char* source, size_t length, const char* entryName);
    // The library's function of the name, replacing the program's; prints
    // "Metal: Failed to get shader entry point '%s'\n" when it has none.
    bool GetEntryPoint(metal::MTLLibrary* library, const char* name);

    // The values into the stage's constant buffers in the device's stream,
    // then its textures and compute buffers bound.
    void ApplyGpuProgram(GfxDeviceMetal& device, const GpuProgramParameters& parameters, const uint8_t* values) const;

    metal::MTLFunction* GetFunction() const { return m_Function; }
    metal::NSString* GetName() const { return m_Name; }
    void SetName(metal::NSString* name) { m_Name = metal::StrongRef<metal::NSString>::Retain(name); }
    int32_t GetStageMetal() const { return m_StageMetal; }

private:
    metal::StrongRef<metal::NSString> m_Name;
    metal::StrongRef<metal::MTLFunction> m_Function;
    int32_t m_StageMetal = 0;
};

// The factory of the Metal types (installed with the device): a program from
// the blob, or one without a function (failed) for a blob that does not read.
GpuProgram* CreateGpuProgramMetal(int32_t programType, const dynamic_array<uint8_t>& code,
                                  GpuProgramCreationRecord& record);

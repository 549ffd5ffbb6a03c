#pragma once

// Shader libraries in the layer's dialect: GLSL ES 3.10 text after a header
// of lines that name what Metal would have from its own language, one item a
// line, all before the first other line:
//   #pragma metal entry <name> vertex|fragment|kernel
//   #pragma metal buffer <name> <index> <size> [<member>=<offset> ...]
//   #pragma metal texture <name> <texture index> <sampler index>
//   #pragma metal input <name> <location>
// Names are at most kMetalMaxNameLength bytes of letters, digits and '_';
// numbers are decimal; indices are Metal's (buffers below 31, textures below
// 32, samplers below 16, input locations below 16). The text after the
// header (without a #version line: the layer writes one) is compiled once
// per entry point, with VERTEX, FRAGMENT or COMPUTE defined and the entry's
// name as main. A kernel's storage blocks and images name their header
// index as their binding in the text (layout(std430, binding = N),
// layout(rgba8, binding = N)): OpenGL ES cannot rebind them.

#include "Platform/Metal/NSError.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

namespace metal
{
enum MTLFunctionType : NSUInteger
{
    MTLFunctionTypeVertex = 1,
    MTLFunctionTypeFragment = 2,
    MTLFunctionTypeKernel = 3,
};

struct MTLSize;

constexpr size_t kMetalMaxNameLength = 63;
// Items a header may have of each kind.
constexpr size_t kMetalMaxHeaderItems = 64;

struct MetalShaderEntry
{
    core::string name;
    MTLFunctionType type = MTLFunctionTypeVertex;
};

struct MetalShaderMember
{
    core::string name;
    uint32_t offset = 0;
};

struct MetalShaderBuffer
{
    core::string name;
    uint32_t index = 0;
    uint32_t size = 0;
    dynamic_array<MetalShaderMember> members{kMemGfxDevice};
};

struct MetalShaderTexture
{
    core::string name;
    uint32_t textureIndex = 0;
    uint32_t samplerIndex = 0;
};

struct MetalShaderInput
{
    core::string name;
    uint32_t location = 0;
};

struct MetalShaderHeader
{
    dynamic_array<MetalShaderEntry> entries{kMemGfxDevice};
    dynamic_array<MetalShaderBuffer> buffers{kMemGfxDevice};
    dynamic_array<MetalShaderTexture> textures{kMemGfxDevice};
    dynamic_array<MetalShaderInput> inputs{kMemGfxDevice};
    // Where the GLSL text starts, and its line number there (1-based).
    size_t bodyOffset = 0;
    uint32_t bodyLine = 1;
};

// Reads the header of length bytes of text (no NUL needed). False, with
// the line's number and what is wrong in error, for a malformed or
// out-of-range item, a repeated entry name, or a header without entries.
bool ParseMetalShaderHeader(const char* text, size_t length, MetalShaderHeader& header, core::string& error);

class MTLCompileOptions final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    // GLSL ES has no switch for it; kept for what asks.
    bool fastMathEnabled() const { return m_FastMath; }
    void setFastMathEnabled(bool enabled) { m_FastMath = enabled; }

    MTLCompileOptions() = default;

protected:
    ~MTLCompileOptions() override = default;

private:
    bool m_FastMath = true;
};

class MTLLibrary;

// One entry point: its compiled GL shader, shared by the device's contexts.
class MTLFunction final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    NSString* name() const { return m_Name; }
    MTLFunctionType functionType() const { return m_Type; }

    // The layer's own.
    uint32_t Shader() const { return m_Shader; }
    MTLLibrary* Library() const { return m_Library; }
    const MetalShaderHeader& Header() const;

    MTLFunction(MTLLibrary* library, NSString* name, MTLFunctionType type, uint32_t shader);

protected:
    ~MTLFunction() override = default;

private:
    StrongRef<MTLLibrary> m_Library;
    StrongRef<NSString> m_Name;
    MTLFunctionType m_Type;
    uint32_t m_Shader;
};

class MTLDevice;

class MTLLibrary final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    // Nil for a name the header does not list (or nil).
    StrongRef<MTLFunction> newFunctionWithName(NSString* name);

    // The layer's own.
    const MetalShaderHeader& Header() const { return m_Header; }
    // The fast-math setting it was compiled with.
    bool FastMath() const { return m_FastMath; }
    // A GL compute shader of the library's kernel with that threadgroup
    // size; 0, with the reason in log, when it does not compile. The
    // caller deletes it.
    uint32_t CompileKernel(const MTLFunction& function, const MTLSize& threads, core::string& log) const;

    MTLLibrary(MTLDevice* device, MetalShaderHeader header, dynamic_array<uint32_t> shaders, bool fastMath);

protected:
    ~MTLLibrary() override;

private:
    StrongRef<MTLDevice> m_Device;
    MetalShaderHeader m_Header;
    // One GL shader per entry, in the header's order; 0 for a kernel.
    dynamic_array<uint32_t> m_Shaders = dynamic_array<uint32_t>(kMemGfxDevice);
    bool m_FastMath;
    // The text after the header, kept when a kernel needs it compiled again.
    core::string m_KernelBody;

    friend StrongRef<MTLLibrary> NewMetalLibrary(MTLDevice* device, NSString* source, const MTLCompileOptions* options,
                                                 StrongRef<NSError>* error);
};

// Compiles the text for the device (MTLDevice::newLibraryWithSource). A
// kernel is compiled at one thread a group for its errors only, since GL
// fixes the threadgroup size in the shader: its pipeline compiles it again
// for each size it dispatches (MTLLibrary::CompileKernel). A
// header that does not read gives nil and an error with the reason; a GL
// compile that fails gives nil and an error with GL's log; one that warns
// gives the library and an error with the log.
StrongRef<MTLLibrary> NewMetalLibrary(MTLDevice* device, NSString* source, const MTLCompileOptions* options,
                                      StrongRef<NSError>* error);
} // namespace metal

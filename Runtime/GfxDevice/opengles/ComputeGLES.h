#pragma once

// Compute on the OpenGL ES device: the compute-program record, the binding
// codes of compute buffers and the uniform setters of compute programs.

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"

#include <cstdint>

struct EntryPointsGLES;

// Binding codes of a compute buffer: the largest signed value binds nothing;
// bit 31 views the buffer as a buffer texture sampled at the unit in the low
// 16 bits, bit 30 the same view at the image unit in the low 30 bits; any
// other code is the shader-storage binding.
constexpr int32_t kComputeBindNothingGLES = 0x7FFFFFFF;
constexpr uint32_t kComputeBindSamplerGLES = 0x80000000u;
constexpr uint32_t kComputeBindImageGLES = 0x40000000u;
// The graphics format of buffer-texture views: one 32-bit float a texel.
constexpr int kBufferViewFormatGLES = 49;

// A storage block's counter: the "<block>_counter" atomic counter of the program.
struct ComputeCounterBindingGLES
{
    int32_t storageBinding = -1;
    int32_t binding = -1;
    int32_t offset = -1;
};

struct ComputeProgramGLES
{
    GLuint program = 0;
    // GL_COMPUTE_WORK_GROUP_SIZE, once reflected.
    GLint threadGroupSize[3] = {0, 0, 0};
    dynamic_array<ComputeCounterBindingGLES> counters{kMemGfxDevice};

    // The counter that goes with a storage binding; binding -1 when none.
    ComputeCounterBindingGLES FindCounter(int32_t storageBinding) const;
};

// One of the 21 glProgramUniform wrappers: (program, location, count, data).
typedef void (*ProgramUniformCallGLES)(const EntryPointsGLES& gl, GLuint program, GLint location, GLsizei count,
                                       const void* data);
// The wrapper for a uniform shape: type 0 float (one row: 1 to 4 columns;
// matrices of 2 to 4 columns and rows), 1 int and other values unsigned (one
// row of 1 to 4 columns); null when none fits.
ProgramUniformCallGLES FindProgramUniformCallGLES(int type, int rows, int columns);

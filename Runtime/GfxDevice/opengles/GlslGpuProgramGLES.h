#pragma once

// One linked GL program built from one GLSL text carrying every stage of a
// shader pass: construction splits, patches, compiles and links it, binds
// the vertex attributes by a fixed name table and reflects its uniforms,
// blocks, samplers, images, counters and storage blocks into its parameters.
// Applying it uploads prepared values, skipping plain values that have not
// changed. Main thread only (the thread that owns the GL context).

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderSourceUtilities.h"
#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class ApiLayerGLES;
class ConstantBuffersGLES;
struct DeviceStateGLES;

// The program kind the device checks before treating a program as GLSL.
constexpr int32_t kGpuProgramKindGLSL = 6;

// Value types of reflected parameters.
constexpr int32_t kGlslValueFloat = 0;
constexpr int32_t kGlslValueInt = 1;
constexpr int32_t kGlslValueBool = 2;
constexpr int32_t kGlslValueUInt = 5;

// A value parameter flag: a matrix stored as an array of column vectors
// (the "hlslcc_mtx" uniforms). It shares its bit with the per-draw slot flag.
constexpr uint8_t kGlslFlagMatrixAsVectors = GpuProgramParameters::kFlagPerDrawSlot;

// What creation is given and answers.
struct GlslProgramCreationGLES
{
    // For messages; null prints "<unknown>".
    const char* shaderName = nullptr;
    // Receives the program's parameters; null: the program keeps its own.
    GpuProgramParameters* parameters = nullptr;
    // The vertex channels the program reads.
    uint32_t channelMask = 0;
    // Sorted; every non-built-in parameter name is added.
    dynamic_array<int32_t>* propertyNames = nullptr;
};

// Where a block member's elements and matrix columns lie (from the driver,
// so that the block's own layout decides): by parameter, for each constant
// buffer, in the parameters' final order.
struct BlockMemberStrideGLES
{
    int32_t constantBuffer;
    int32_t offset;
    int32_t arrayStride;
    int32_t matrixStride;
};

// The value type, rows and columns of a GL uniform type (matrices: rows
// and columns as GL_FLOAT_MATcxr names them); false for samplers, images
// and counters.
bool DescribeValueTypeGLES(GLenum type, int32_t& valueType, int& rows, int& columns);
bool IsImageTypeGLES(GLenum type);

class GlslGpuProgramGLES : public GpuProgram
{
public:
    // An empty text makes a supported empty program without GL objects.
    GlslGpuProgramGLES(int32_t programType, const char* text, size_t length, GlslProgramCreationGLES& creation);
    ~GlslGpuProgramGLES() override;

    bool Create(const char* text, size_t length, uint32_t& channelMask);
    bool CompileAndLink(const core::string& vertex, const core::string& fragment, const core::string& geometry,
                        const core::string& hull, const core::string& domain, uint32_t& channelMask);
    bool FillParameters(GLuint program, GpuProgramParameters& parameters, dynamic_array<int32_t>* propertyNames);
    // Makes the program current and uploads the prepared value block.
    void ApplyGpuProgram(const GpuProgramParameters& parameters, const uint8_t* values);
    // The device uploaded a built-in matrix (a per-draw slot of the
    // parameters) at location itself: the value store follows, so that the
    // next apply compares against what the program now holds.
    // Inline: the device asks at every draw that sets the world matrices.
    void NoteBuiltinMatrixUploaded(int perDrawSlot, GLint location, const float* matrix)
    {
        if (perDrawSlot < 0 || perDrawSlot >= kBuiltinPerDrawMatrixCount)
            return;
        const BuiltinStoreSlot& slot = m_BuiltinStore[perDrawSlot];
        if (slot.location >= 0 && slot.location == location)
            std::memcpy(m_ValueLayout.values.data() + slot.storeOffset, matrix, 64);
    }

    GLuint GetProgram() const { return m_Program; }
    // By engine stage (ShaderStage).
    GLuint GetShader(int stage) const { return m_Shaders[stage]; }
    bool IsStagePresent(int stage) const { return m_StagePresent[stage] != 0; }
    int GetGeometryInputTopology() const { return m_GeometryInputTopology; }
    int GetPatchSize() const { return m_PatchSize; }
    uint32_t GetClipDistanceMask() const { return m_ClipDistanceMask; }
    const ParameterValueLayout& GetValueLayout() const { return m_ValueLayout; }
    // The parameters creation filled.
    const GpuProgramParameters* GetParameters() const { return m_Parameters; }

private:
    bool HasTessellation() const
    {
        return m_StagePresent[kShaderStageHull] != 0 || m_StagePresent[kShaderStageDomain] != 0;
    }

    // One value of the program's own list as the apply treats it: the kinds
    // with one element and a slot in the store are compared there first.
    enum PlainValueKind : uint32_t
    {
        kPlainValueOther = 0,
        kPlainValueFloat4 = 1,
        kPlainValueMatrix4 = 2,
        kPlainValueMatrix4AsVectors = 3,
    };
    struct PlainValue
    {
        uint32_t storeOffset;
        uint32_t kind;
    };
    void ClassifyPlainValues();
    const uint8_t* ApplyPlainValues(const GpuProgramParameters::ValueParameter* parameters, const uint8_t* cursor);

    ParameterValueLayout m_ValueLayout;
    dynamic_array<PlainValue> m_PlainValues{kMemGfxDevice};
    // By per-draw slot: the location and store offset of the 4 x 4 value the
    // slot shares with the list, or a location of -1.
    struct BuiltinStoreSlot
    {
        GLint location = -1;
        uint32_t storeOffset = 0;
    };
    BuiltinStoreSlot m_BuiltinStore[kBuiltinPerDrawMatrixCount];
    dynamic_array<BlockMemberStrideGLES> m_MemberStrides{kMemGfxDevice};
    // Index of each constant buffer's first entry in m_MemberStrides.
    dynamic_array<uint32_t> m_MemberStrideStarts = dynamic_array<uint32_t>(kMemGfxDevice);
    GLuint m_Shaders[kShaderStageCount] = {};
    uint8_t m_StagePresent[kShaderStageCount] = {};
    GLuint m_Program = 0;
    int32_t m_GeometryInputTopology = 0;
    int32_t m_PatchSize = 0;
    uint32_t m_ClipDistanceMask = 0;
    // Owned; built from the linked program.
    GpuProgramParameters* m_Parameters = nullptr;
};

// Support functions of the programs.
bool BindAttributeLocationsGLES(const core::string& vertexText, GLuint program, uint32_t& channelMask);
GLuint CompileFragmentShaderGLES(const core::string& fragmentText);
// False (reported) for a program the device cannot bind: a uniform block at
// or past the capabilities' binding count.
bool FillUniformParametersGLES(GLuint program, GpuProgramParameters& parameters, dynamic_array<int32_t>* propertyNames,
                               dynamic_array<BlockMemberStrideGLES>* memberStrides);

// The upload family. A value list is read from the cursor up to its end
// mark; the answer is the position after it, or null for a block whose
// parameter index does not exist (nothing after it can be read).
const uint8_t* ApplyValueParametersGLES(const dynamic_array<GpuProgramParameters::ValueParameter>& list,
                                        const uint8_t* cursor, ParameterValueLayout* store, uint32_t storeBase,
                                        ConstantBuffersGLES* buffers, int bufferIndex,
                                        const BlockMemberStrideGLES* strides);
void SetScalarUniformsGLES(const GpuProgramParameters::ValueParameter& parameter, int count, const uint8_t* data,
                           float* storeSlot, ConstantBuffersGLES* buffers, int bufferIndex,
                           const BlockMemberStrideGLES* stride);
void SetVectorUniformsGLES(const GpuProgramParameters::ValueParameter& parameter, int count, const uint8_t* data,
                           float* storeSlot, ConstantBuffersGLES* buffers, int bufferIndex,
                           const BlockMemberStrideGLES* stride);
void SetMatrixUniformsGLES(const GpuProgramParameters::ValueParameter& parameter, int count, const uint8_t* data,
                           ConstantBuffersGLES* buffers, int bufferIndex, const BlockMemberStrideGLES* stride);
// Buffer entries up to their end mark; answers the position after it.
const uint8_t* ApplyBufferParametersGLES(const GpuProgramParameters& parameters, const uint8_t* cursor);

// The program factory of the GLSL types (2 to 8); ApiLayerGLES::Init
// installs it.
GpuProgram* CreateGlslGpuProgramGLES(int32_t programType, const dynamic_array<uint8_t>& code,
                                     GpuProgramCreationRecord& record);

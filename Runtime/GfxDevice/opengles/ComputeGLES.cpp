// Compute on the OpenGL ES device: compute programs and their reflection,
// constant buffers, loose uniforms, the resources of a dispatch, dispatches
// and the procedural draws (no vertex buffers, or arguments a dispatch wrote).

#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceBindingsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/ComputeShader.h"

#include <algorithm>
#include <cstring>

namespace
{
// Compute support is a capability bit, so it is asked for at each entry. Without it
// CreateComputeProgram and CreateComputeConstantBuffers hand back empty handles and the dispatches
// return before reaching GL.
bool HasCompute()
{
    return (GetGraphicsCaps().shaderCaps & kShaderCapsCompute) != 0;
}

// The handle holds an untyped pointer that CreateComputeProgram fills with a ComputeProgramGLES,
// so the cast is valid only for handles made there. DestroyComputeProgram nulls it, which is why
// callers test the result.
ComputeProgramGLES* ProgramOf(const ComputeProgramHandle& handle)
{
    return static_cast<ComputeProgramGLES*>(handle.object);
}

// Slot names a member of the entry-point table at compile time, so each instantiation is an
// ordinary function of type ProgramUniformCallGLES and fits in a constant table. The GL pointer
// itself is read from gl at each call, so the tables do not depend on when the entry points are
// loaded.
template <void (*const EntryPointsGLES::*Slot)(GLuint, GLint, GLsizei, const GLfloat*)>
void CallFloat(const EntryPointsGLES& gl, GLuint program, GLint location, GLsizei count, const void* data)
{
    (gl.*Slot)(program, location, count, static_cast<const GLfloat*>(data));
}

// The cast converts nothing: the caller's bytes must already be 32-bit signed integers.
template <void (*const EntryPointsGLES::*Slot)(GLuint, GLint, GLsizei, const GLint*)>
void CallInt(const EntryPointsGLES& gl, GLuint program, GLint location, GLsizei count, const void* data)
{
    (gl.*Slot)(program, location, count, static_cast<const GLint*>(data));
}

template <void (*const EntryPointsGLES::*Slot)(GLuint, GLint, GLsizei, const GLuint*)>
void CallUInt(const EntryPointsGLES& gl, GLuint program, GLint location, GLsizei count, const void* data)
{
    (gl.*Slot)(program, location, count, static_cast<const GLuint*>(data));
}

// GL_FALSE means no transposition, so the data must be stored column after column: 2 columns of 3
// rows are two runs of three floats. The count is in matrices, not in floats.
template <void (*const EntryPointsGLES::*Slot)(GLuint, GLint, GLsizei, GLboolean, const GLfloat*)>
void CallMatrix(const EntryPointsGLES& gl, GLuint program, GLint location, GLsizei count, const void* data)
{
    (gl.*Slot)(program, location, count, GL_FALSE, static_cast<const GLfloat*>(data));
}

// Floats of one row by columns; matrices by [columns - 2][rows - 2].
const ProgramUniformCallGLES kFloatCalls[4] = {
    CallFloat<&EntryPointsGLES::ProgramUniform1fv>, CallFloat<&EntryPointsGLES::ProgramUniform2fv>,
    CallFloat<&EntryPointsGLES::ProgramUniform3fv>, CallFloat<&EntryPointsGLES::ProgramUniform4fv>};
// GL spells a matrix type columns first, so Matrix2x3 has 2 columns and 3 rows and sits at [0][1].
// Swapped indexes would still find an entry, but the one for the transposed shape.
const ProgramUniformCallGLES kMatrixCalls[3][3] = {
    {CallMatrix<&EntryPointsGLES::ProgramUniformMatrix2fv>, CallMatrix<&EntryPointsGLES::ProgramUniformMatrix2x3fv>,
     CallMatrix<&EntryPointsGLES::ProgramUniformMatrix2x4fv>},
    {CallMatrix<&EntryPointsGLES::ProgramUniformMatrix3x2fv>, CallMatrix<&EntryPointsGLES::ProgramUniformMatrix3fv>,
     CallMatrix<&EntryPointsGLES::ProgramUniformMatrix3x4fv>},
    {CallMatrix<&EntryPointsGLES::ProgramUniformMatrix4x2fv>, CallMatrix<&EntryPointsGLES::ProgramUniformMatrix4x3fv>,
     CallMatrix<&EntryPointsGLES::ProgramUniformMatrix4fv>}};
// Indexed by columns - 1. There are no integer matrices in GLSL ES, so one row of calls is enough.
const ProgramUniformCallGLES kIntCalls[4] = {
    CallInt<&EntryPointsGLES::ProgramUniform1iv>, CallInt<&EntryPointsGLES::ProgramUniform2iv>,
    CallInt<&EntryPointsGLES::ProgramUniform3iv>, CallInt<&EntryPointsGLES::ProgramUniform4iv>};
// Kept apart from the signed calls because GL rejects a signed setter on an unsigned uniform.
const ProgramUniformCallGLES kUIntCalls[4] = {
    CallUInt<&EntryPointsGLES::ProgramUniform1uiv>, CallUInt<&EntryPointsGLES::ProgramUniform2uiv>,
    CallUInt<&EntryPointsGLES::ProgramUniform3uiv>, CallUInt<&EntryPointsGLES::ProgramUniform4uiv>};

// The terminator is included, so at most 255 characters of a GL name are kept and a longer name is
// entered in its cut form.
constexpr size_t kNameLength = 256;

// The resource names of a program interface, with one integer property.
template <class Visit> void ForEachResource(const EntryPointsGLES& gl, GLuint program, GLenum interface, Visit visit)
{
    // Starts at zero so that a query that fails leaves nothing to visit.
    GLint count = 0;
    gl.GetProgramInterfaceiv(program, interface, GL_ACTIVE_RESOURCES, &count);
    char name[kNameLength];
    for (GLint i = 0; i < count; ++i)
    {
        GLsizei length = 0;
        // Emptied first, so a query that writes nothing gives an empty name rather than the one
        // from the previous round.
        name[0] = '\0';
        gl.GetProgramResourceName(program, interface, GLuint(i), GLsizei(sizeof(name)), &length, name);
        // The reported length is clamped to 0 to 255 before it is used as an index, so the
        // terminator lands inside the array whatever the driver returns.
        name[std::clamp<GLsizei>(length, 0, GLsizei(sizeof(name) - 1))] = '\0';
        visit(GLuint(i), name);
    }
}

// Asks for one property and takes one value. A query that writes nothing leaves -1, the same value
// the counter bindings use for none.
GLint ResourceInteger(const EntryPointsGLES& gl, GLuint program, GLenum interface, GLuint index, GLenum property)
{
    GLint value = -1;
    gl.GetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &value);
    return value;
}

// Reduces a name to the integer that the reflection tables store and compare, so lookups here
// compare integers and not text.
int32_t NameID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

// A table entry by name: refreshed when updating and present, else appended.
void RecordResource(dynamic_array<ComputeShaderResource>& table, const char* name, int32_t binding, bool update)
{
    const int32_t id = NameID(name);
    // On an update only the bind point of a match changes; its place in the table and whatever
    // else the entry holds survive. Without an update no duplicate is looked for, which relies on
    // the caller having cleared the tables.
    if (update)
        for (ComputeShaderResource& entry : table)
            if (entry.name.index == id)
            {
                entry.bindPoint = binding;
                return;
            }
    ComputeShaderResource& entry = table.push_back();
    entry.name.index = id;
    entry.bindPoint = binding;
}

// The plain-uniform type code of ComputeUniformParam: 0 float, 1 int, 2 unsigned.
int32_t UniformTypeCode(int32_t valueType)
{
    // Whatever is neither float nor unsigned is set through the integer calls. The codes must stay
    // in step with the type argument of FindProgramUniformCallGLES.
    if (valueType == kGlslValueFloat)
        return 0;
    return valueType == kGlslValueUInt ? 2 : 1;
}

// Strips the "[0]" GL gives the first element of an array.
void TrimArraySuffix(char* name)
{
    // Only a suffix at the very end is cut, in place: "lights[0]" becomes "lights", while
    // "lights[0].color" keeps its index. A name that is nothing but "[0]" is left alone, so the
    // result is not emptied.
    const size_t length = std::strlen(name);
    if (length > 3 && std::strcmp(name + length - 3, "[0]") == 0)
        name[length - 3] = '\0';
}

// Each axis is tested by itself and must be at least 1. A limit of 0 counts as unknown and lets
// every positive count through; with a limit of 65535, a count of 65536 on that axis is refused.
bool ValidGroupCount(const GLint limits[3], int x, int y, int z)
{
    const int counts[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        if (counts[i] <= 0 || (limits[i] > 0 && counts[i] > limits[i]))
            return false;
    return true;
}
} // namespace

// The first match wins. When none matches, the default record has -1 in all its fields, so the
// caller can pass binding and offset on without a test of its own.
ComputeCounterBindingGLES ComputeProgramGLES::FindCounter(int32_t storageBinding) const
{
    for (const ComputeCounterBindingGLES& counter : counters)
        if (counter.storageBinding == storageBinding)
            return counter;
    return ComputeCounterBindingGLES();
}

// The ranges are checked before anything else because rows and columns become table indexes. For
// example type 0 with 4 rows and 3 columns picks kMatrixCalls[1][2], the Matrix3x4 setter.
ProgramUniformCallGLES FindProgramUniformCallGLES(int type, int rows, int columns)
{
    if (columns < 1 || columns > 4 || rows < 1 || rows > 4)
        return nullptr;
    if (type == 0)
    {
        if (rows == 1)
            return kFloatCalls[columns - 1];
        // Several rows in a single column have no GL matrix type, and columns - 2 would index
        // before the table.
        return columns >= 2 ? kMatrixCalls[columns - 2][rows - 2] : nullptr;
    }
    if (rows != 1)
        return nullptr;
    return type == 1 ? kIntCalls[columns - 1] : kUIntCalls[columns - 1];
}

// --- Programs -----------------------------------------------------------------------------------

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size)
{
    // Every failure below returns this handle without a record.
    ComputeProgramHandle handle;
    if (!HasCompute() || code == nullptr || size == 0)
        return handle;
    // Asset bytes: the text ends at its first NUL or at the size.
    const size_t length = std::find(code, code + size, uint8_t(0)) - code;
    // The asset bytes need not end in a NUL, so the bounded copy supplies the terminator that
    // c_str must have.
    const core::string source(reinterpret_cast<const char*>(code), length, kMemTempAlloc);
    GLuint shader = m_Api.CreateShader(kShaderTypeCompute, source.c_str());
    if (!m_Api.CheckShader(shader))
        return handle;
    GLuint program = m_Api.CreateComputeProgram(shader);
    // The shader object is needed only for the link, so it is deleted whether or not the link
    // succeeded; a linked program keeps its executable without it.
    m_Api.DeleteShader(shader);
    if (!m_Api.CheckProgram(program))
    {
        LogReport(kLogModeError, "ERROR: Unable to link compute shader!");
        m_Api.DeleteProgram(program);
        return handle;
    }
    // The record takes over the GL program name, and both live until DestroyComputeProgram.
    // Reflection data is still empty here and is filled by ResolveComputeProgramResources.
    ComputeProgramGLES* record = CORVA_NEW(ComputeProgramGLES, kMemGfxDevice)();
    record->program = program;
    handle.object = record;
    return handle;
}

// The handle is taken by reference so that it can be nulled, which makes a second call with the
// same handle return early. Other copies of the handle are not reached and must not be used
// afterwards.
void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    ComputeProgramGLES* record = ProgramOf(handle);
    if (record == nullptr)
        return;
    // m_ComputeProgram is a borrowed pointer that UpdateComputeResources follows, so it has to be
    // dropped before the record is deleted.
    if (m_ComputeProgram == record)
        m_ComputeProgram = nullptr;
    m_Api.DeleteProgram(record->program);
    CORVA_DELETE(record, kMemGfxDevice);
    handle.object = nullptr;
}

// The untyped arguments must be one ComputeShaderKernel, an array of ComputeShaderConstantBuffer
// and an array of ComputeUniformParam, in that order. Three passes fill them, and their order
// matters: uniform blocks come first because block members look up their buffer by name, and
// storage blocks come last because they pick up the counters gathered among the uniforms. An
// update refreshes bind points in place instead of starting the kernel's tables again.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle& handle, void* kernelTables,
                                                   void* constantBufferList, void* uniformList, bool update)
{
    ComputeProgramGLES* record = ProgramOf(handle);
    if (record == nullptr || kernelTables == nullptr || constantBufferList == nullptr || uniformList == nullptr)
        return;
    ComputeShaderKernel& kernel = *static_cast<ComputeShaderKernel*>(kernelTables);
    dynamic_array<ComputeShaderConstantBuffer>& constantBuffers =
        *static_cast<dynamic_array<ComputeShaderConstantBuffer>*>(constantBufferList);
    dynamic_array<ComputeUniformParam>& uniforms = *static_cast<dynamic_array<ComputeUniformParam>*>(uniformList);
    if (!update)
    {
        kernel.textures.clear();
        kernel.samplers.clear();
        kernel.buffers.clear();
        kernel.randomWriteTargets.clear();
        kernel.constantBuffers.clear();
    }
    // Uniforms and counters are rebuilt even on an update, because the code below appends to both
    // without looking for an earlier entry. The constant-buffer list is not cleared in either
    // case.
    uniforms.clear();
    record->counters.clear();

    const EntryPointsGLES& gl = m_Api.GL();
    const GLuint program = record->program;
    SetProgramGLES(m_State, program, false, 0, 0);

    // Uniform blocks: each bound at the binding of its index, which the dispatch binds.
    GLint blocks = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    char name[kNameLength];
    for (GLint b = 0; b < blocks; ++b)
    {
        GLsizei length = 0;
        name[0] = '\0';
        gl.GetActiveUniformBlockName(program, GLuint(b), GLsizei(sizeof(name)), &length, name);
        name[std::clamp<GLsizei>(length, 0, GLsizei(sizeof(name) - 1))] = '\0';
        gl.UniformBlockBinding(program, GLuint(b), GLuint(b));
        const int32_t id = NameID(name);
        // The list may already hold this block, for example from another kernel of the same
        // shader. It is then not added twice, and the size recorded first stays.
        const bool known = std::any_of(constantBuffers.begin(), constantBuffers.end(),
                                       [&](const ComputeShaderConstantBuffer& cb) { return cb.name.index == id; });
        if (!known)
        {
            GLint dataSize = 0;
            gl.GetActiveUniformBlockiv(program, GLuint(b), GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
            ComputeShaderConstantBuffer& buffer = constantBuffers.emplace_back(kMemShader);
            buffer.name.index = id;
            buffer.byteSize = dataSize;
        }
        RecordResource(kernel.constantBuffers, name, b, update);
    }

    // Plain uniforms, block members, samplers, images and counters.
    dynamic_array<ComputeShaderResource> images(kMemTempAlloc);
    // Atomic counters are set aside here because the block each belongs to is only known in the
    // storage-block pass at the end.
    struct Counter
    {
        core::string name;
        int32_t binding;
        int32_t offset;
    };
    dynamic_array<Counter> counters(kMemTempAlloc);
    int textureUnit = 0;
    GLint active = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
    for (GLint u = 0; u < active; ++u)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        name[0] = '\0';
        gl.GetActiveUniform(program, GLuint(u), GLsizei(sizeof(name)), &length, &arraySize, &type, name);
        name[std::clamp<GLsizei>(length, 0, GLsizei(sizeof(name) - 1))] = '\0';
        // The prefix is reserved for GLSL built-ins, which the application cannot set.
        if (std::strncmp(name, "gl_", 3) == 0)
            continue;
        TrimArraySuffix(name);
        const GLuint index = GLuint(u);
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            GLint offset = 0;
            gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            // The binding takes two steps: the uniform gives the index of its counter buffer, and
            // that buffer gives the binding. The two numbers differ in general: the only counter
            // buffer has index 0 even when the shader declares binding 3.
            const GLint buffer = ResourceInteger(gl, program, GL_UNIFORM, index, GL_ATOMIC_COUNTER_BUFFER_INDEX);
            const GLint binding =
                buffer >= 0 ? ResourceInteger(gl, program, GL_ATOMIC_COUNTER_BUFFER, GLuint(buffer), GL_BUFFER_BINDING)
                            : -1;
            counters.push_back(Counter{core::string(name, kMemTempAlloc), binding, offset});
            continue;
        }
        // Members of uniform blocks have no location and give -1 here; they leave the loop before
        // the value is used.
        const GLint location = gl.GetUniformLocation(program, name);
        if (m_Api.Tables().GetSamplerDimension(type) >= 0)
        {
            // Samplers get texture units in the order GL lists them, so three samplers get 0, 1
            // and 2. The unit is written into the program and into the table together, and the two
            // must agree for a texture bound at the table's bind point to reach its sampler.
            const GLint unit = textureUnit++;
            gl.ProgramUniform1iv(program, location, 1, &unit);
            RecordResource(kernel.textures, name, unit, update);
            continue;
        }
        if (IsImageTypeGLES(type))
        {
            // In OpenGL ES the unit of an image is fixed by the shader's layout qualifier and
            // cannot be set through a uniform call, so it is read here where the sampler's unit is
            // assigned.
            GLint unit = 0;
            gl.GetUniformiv(program, location, &unit);
            RecordResource(kernel.randomWriteTargets, name, unit, update);
            ComputeShaderResource& seen = images.push_back();
            seen.name.index = NameID(name);
            continue;
        }
        int32_t valueType = 0;
        int rows = 0;
        int columns = 0;
        if (!DescribeValueTypeGLES(type, valueType, rows, columns))
            continue;
        // A block index of -1 marks a uniform outside any block, which is set by location. The
        // others are reached by their offset within a buffer.
        GLint block = -1;
        gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        if (block >= 0)
        {
            // A member of a block that was just listed by name.
            GLsizei blockLength = 0;
            // The block is matched by name because its index holds for this program only, while
            // the list can carry buffers found in another.
            char blockName[kNameLength];
            blockName[0] = '\0';
            gl.GetActiveUniformBlockName(program, GLuint(block), GLsizei(sizeof(blockName)), &blockLength, blockName);
            blockName[std::clamp<GLsizei>(blockLength, 0, GLsizei(sizeof(blockName) - 1))] = '\0';
            const int32_t blockID = NameID(blockName);
            for (ComputeShaderConstantBuffer& buffer : constantBuffers)
            {
                if (buffer.name.index != blockID)
                    continue;
                const int32_t memberID = NameID(name);
                // A member already listed is left as it is, so reflecting a second program with
                // the same block adds no duplicates.
                if (std::any_of(buffer.params.begin(), buffer.params.end(),
                                [&](const ComputeShaderParam& p) { return p.name.index == memberID; }))
                    break;
                GLint offset = 0;
                gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
                ComputeShaderParam& param = buffer.params.push_back();
                param.name.index = memberID;
                param.offset = offset;
                // GL reports 1 for a uniform that is no array, which is stored as 0 here. An array
                // of one element is therefore also stored as 0, and an array of 4 as 4.
                param.arraySize = arraySize > 1 ? arraySize : 0;
                param.rowCount = rows;
                param.columnCount = columns;
                break;
            }
            continue;
        }
        ComputeUniformParam& uniform = uniforms.push_back();
        uniform.nameID = NameID(name);
        uniform.type = UniformTypeCode(valueType);
        uniform.location = location;
        // Unlike block members, plain uniforms store at least 1, and SetComputeUniform multiplies
        // by this number to find how much data it needs.
        uniform.arraySize = std::max<GLint>(arraySize, 1);
        uniform.rows = rows;
        uniform.columns = columns;
    }
    if (update)
    {
        // Images the program no longer has leave the table.
        dynamic_array<ComputeShaderResource>& targets = kernel.randomWriteTargets;
        // The images list holds the names met in the uniform loop, so it has to be complete before
        // this runs. If the table holds A and B and the program now has only B, A is erased and B
        // keeps its refreshed unit.
        targets.erase(std::remove_if(targets.begin(), targets.end(),
                                     [&](const ComputeShaderResource& entry)
                                     {
                                         return std::none_of(images.begin(), images.end(),
                                                             [&](const ComputeShaderResource& seen)
                                                             { return seen.name.index == entry.name.index; });
                                     }),
                      targets.end());
    }

    // Storage blocks with their bindings; a "<block>_counter" counter travels with its block.
    ForEachResource(
        gl, program, GL_SHADER_STORAGE_BLOCK,
        [&](GLuint index, const char* blockName)
        {
            // The block's index in the interface is not its binding, so the binding the shader
            // declared is queried.
            const GLint binding = ResourceInteger(gl, program, GL_SHADER_STORAGE_BLOCK, index, GL_BUFFER_BINDING);
            RecordResource(kernel.buffers, blockName, binding, update);
            core::string counterName(blockName, kMemTempAlloc);
            counterName += "_counter";
            // A block "Particles" at binding 2 with a counter "Particles_counter" at binding 0 and
            // offset 4 is stored as {2, 0, 4}. A block without such a counter adds nothing, and
            // FindCounter then answers -1.
            for (const Counter& counter : counters)
                if (counter.name == counterName)
                    record->counters.push_back(ComputeCounterBindingGLES{binding, counter.binding, counter.offset});
        });
    // GL writes three integers for this query, one per axis, so the target must have room for all
    // three.
    gl.GetProgramiv(program, GL_COMPUTE_WORK_GROUP_SIZE, record->threadGroupSize);
}

// --- Constant buffers ---------------------------------------------------------------------------

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                                 ComputeConstantBufferHandle* outHandles)
{
    if (outHandles == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        // Each output is reset first, so a slot that gets no buffer holds an empty handle instead
        // of what the caller left in it.
        outHandles[i] = ComputeConstantBufferHandle();
        if (!HasCompute() || sizes == nullptr)
            continue;
        // The handle carries a map key and not a pointer, so UpdateComputeConstantBuffers can
        // exchange the buffer behind it while copies of the handle stay valid.
        const uintptr_t id = ++m_NextComputeConstantBuffer;
        // At least 16 bytes are requested, so a size of 0 or 4 still yields a buffer that can be
        // bound.
        m_ComputeConstantBuffers[id] =
            GetBufferManagerGLES().AcquireBuffer(std::max<size_t>(sizes[i], 16), kDataBufferUniform, false);
        outHandles[i].object = reinterpret_cast<void*>(id);
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles)
{
    if (handles == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        // An empty or already destroyed handle is not found in the map and is merely reset, so
        // destroying it again releases nothing twice.
        const auto found = m_ComputeConstantBuffers.find(reinterpret_cast<uintptr_t>(handles[i].object));
        if (found != m_ComputeConstantBuffers.end())
        {
            found->second->Release();
            m_ComputeConstantBuffers.erase(found);
        }
        handles[i] = ComputeConstantBufferHandle();
    }
}

// The pointer is for immediate use: the next update may release this buffer and put another one
// behind the same handle. An unknown handle gives null.
DataBufferGLES* GfxDeviceGLES::FindComputeConstantBuffer(ComputeConstantBufferHandle handle) const
{
    const auto found = m_ComputeConstantBuffers.find(reinterpret_cast<uintptr_t>(handle.object));
    return found != m_ComputeConstantBuffers.end() ? found->second : nullptr;
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, const ComputeConstantBufferHandle* constantBuffers,
                                                 uint32_t dirtyMask, size_t dataSize, const uint8_t* data,
                                                 const uint32_t* sizes, const uint32_t* offsets,
                                                 const int32_t* bindIndices)
{
    if (constantBuffers == nullptr || bindIndices == nullptr)
        return;
    // The arrays run in parallel, one entry per buffer. Changed contents are uploaded first, then
    // the buffer is bound whether it was dirty or not, since another kernel may have left a
    // different one at that binding. A negative index means the kernel does not use it.
    for (int i = 0; i < count; ++i)
    {
        if (bindIndices[i] < 0)
            continue;
        const auto found = m_ComputeConstantBuffers.find(reinterpret_cast<uintptr_t>(constantBuffers[i].object));
        if (found == m_ComputeConstantBuffers.end())
            continue;
        // A reference to the map's slot, so a replacement below is what later lookups through the
        // same handle find.
        DataBufferGLES*& buffer = found->second;
        // The mask has 32 bits, and shifting by 32 or more is undefined, so the test on i has to
        // come first.
        const bool dirty = i < 32 && (dirtyMask & (1u << i)) != 0;
        // The sum is taken in 64 bits: in 32 bits an offset of 0xFFFFFFF0 plus 32 would wrap to 16
        // and pass. A range that does not fit is not uploaded, and the buffer is bound with the
        // contents it had.
        if (dirty && data != nullptr && sizes != nullptr && offsets != nullptr &&
            uint64_t(offsets[i]) + sizes[i] <= dataSize)
        {
            if (buffer->IsInUse() || buffer->GetSize() < sizes[i])
            {
                // The GPU may still read the old bytes: a fresh buffer takes the new ones.
                const size_t size = std::max<size_t>(buffer->GetSize(), sizes[i]);
                // The requested size never shrinks: a 256-byte buffer that is busy when 64 bytes
                // arrive is replaced by one of at least 256, so a later full update still fits.
                buffer->Release();
                buffer = GetBufferManagerGLES().AcquireBuffer(size, kDataBufferUniform, false);
            }
            if (sizes[i] != 0)
                buffer->Upload(0, sizes[i], data + offsets[i]);
        }
        m_Api.BindUniformBuffer(bindIndices[i], buffer->GetName());
        // Notes the use so that the next update can tell the GPU may still be reading this buffer
        // and takes a fresh one.
        buffer->RecordRender();
    }
}

// Gives up the compute buffers the device holds. Constant-buffer handles still held elsewhere find
// nothing in the cleared map afterwards.
void GfxDeviceGLES::ReleaseComputeResources()
{
    for (auto& entry : m_ComputeConstantBuffers)
        entry.second->Release();
    m_ComputeConstantBuffers.clear();
    if (m_CounterStaging != nullptr)
        m_CounterStaging->Release();
    m_CounterStaging = nullptr;
    // The slots are only emptied; nothing they point to is released here.
    std::fill(std::begin(m_CounterSlots), std::end(m_CounterSlots), nullptr);
}

// --- Uniforms -----------------------------------------------------------------------------------

void GfxDeviceGLES::SetComputeUniform(const ComputeProgramHandle& handle, const ComputeUniformParam& uniform,
                                      size_t byteCount, const void* data)
{
    const ComputeProgramGLES* record = ProgramOf(handle);
    if (record == nullptr || data == nullptr)
        return;
    // The description comes from asset data: a shape no wrapper takes is refused.
    const ProgramUniformCallGLES call = FindProgramUniformCallGLES(uniform.type, uniform.rows, uniform.columns);
    if (call == nullptr || uniform.arraySize < 0)
    {
        LogReportFormat(kLogModeError, 0,
                        "ComputeShader: uniform of type %i with %i rows, %i columns and array size %i cannot be set",
                        uniform.type, uniform.rows, uniform.columns, uniform.arraySize);
        return;
    }
    // Array sizes 0 and 1 both mean a single value, so the element count below cannot become zero.
    const int arraySize = std::max(uniform.arraySize, 1);
    // Counted in 32-bit components: two matrices of 3 columns and 4 rows need 24 elements, or 96
    // bytes. The product is 64-bit because a large array size from the asset could overflow an
    // int.
    const int64_t expected = int64_t(uniform.columns) * uniform.rows * arraySize;
    // Bytes beyond the last whole component are ignored, so 18 bytes count as 4 elements.
    const int64_t given = int64_t(byteCount / 4);
    // Too much data is only a warning, since GL reads no more than arraySize values. Too little
    // has to stop here, because GL would read past the end of the caller's data.
    if (given > expected)
        LogReportFormat(kLogModeWarning, 0,
                        "ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The "
                        "excess data is being discarded.",
                        int(given), int(expected));
    else if (given < expected)
    {
        LogReportFormat(kLogModeError, 0,
                        "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not "
                        "set uniform.",
                        int(given), int(expected));
        return;
    }
    // The program is named in the call, so it need not be current and the bound program does not
    // change.
    call(m_Api.GL(), record->program, uniform.location, arraySize, data);
}

// --- Resources and dispatch ---------------------------------------------------------------------

void GfxDeviceGLES::SetComputeProgram(ComputeProgramHandle& program)
{
    // Remembered so that UpdateComputeResources can find the counters paired with storage
    // bindings, so it has to be set before that call. The dispatches do not read it; they take
    // their own handle.
    m_ComputeProgram = ProgramOf(program);
}

void GfxDeviceGLES::UpdateComputeResources(const ComputeTextureBindings& textures,
                                           const ComputeSamplerBindings& samplers,
                                           const ComputeConstantBufferBindings& /*constantBuffers*/,
                                           const ComputeBufferBindings& buffers)
{
    // Constant buffers were bound by UpdateComputeConstantBuffers.
    for (int i = 0; i < textures.count; ++i)
    {
        const TextureRecordGLES* record = FindTextureRecordGLES(textures.textureIDs[i]);
        if (record == nullptr || record->name == 0 || textures.bindPoints == nullptr)
            continue;
        // The barrier is only noted here, and only if the texture was written. The dispatch issues
        // what is pending in one go, so several textures do not cost a barrier each.
        m_State.barriers.MarkIfWritten(record->lastWritten, GL_TEXTURE_FETCH_BARRIER_BIT);
        // A missing sampler entry gives -1, and so does a key outside the sampler table when it is
        // passed on, so no key beyond kSamplerObjectCountGLES - 1 gets through.
        const int key = samplers.samplers != nullptr && i < samplers.count ? int(samplers.samplers[i]) : -1;
        SetTextureAndSamplerGLES(m_State, record->name, record->target, textures.bindPoints[i],
                                 key >= 0 && key < kSamplerObjectCountGLES ? key : -1);
    }
    for (int i = 0; i < buffers.count; ++i)
    {
        // Without bind points the buffer gets the code that binds nothing, not binding 0, which
        // could displace another buffer.
        const int32_t binding = buffers.bindPoints != nullptr ? buffers.bindPoints[i] : kComputeBindNothingGLES;
        const uint32_t kind = buffers.kinds != nullptr ? buffers.kinds[i] : 0;
        if ((kind & kComputeRandomWriteTexture) != 0)
        {
            // The mask clears bit 31 and leaves the image unit: a code of 0x80000002 gives unit 2.
            // Without mip levels the top level is bound.
            if (buffers.textureIDs != nullptr)
                BindRandomWriteImageGLES(m_State, buffers.textureIDs[i], int(uint32_t(binding) & 0x7FFFFFFFu),
                                         buffers.mipLevels != nullptr ? buffers.mipLevels[i] : 0);
            continue;
        }
        if (buffers.buffers == nullptr)
            continue;
        // GLSL storage blocks can all be written: each counts as written.
        const ComputeCounterBindingGLES counter =
            m_ComputeProgram != nullptr ? m_ComputeProgram->FindCounter(binding) : ComputeCounterBindingGLES();
        // A buffer with no paired counter passes -1 for both the counter binding and its offset.
        BindComputeBuffer(buffers.buffers[i], binding, counter.binding, counter.offset, true, true);
    }
}

// Makes the program current through the state cache. A false result means nothing was changed and
// the caller must not dispatch.
bool GfxDeviceGLES::PrepareDispatch(ComputeProgramHandle& handle)
{
    const ComputeProgramGLES* record = ProgramOf(handle);
    if (record == nullptr || !HasCompute())
        return false;
    SetProgramGLES(m_State, record->program, false, 0, 0);
    return true;
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle& program, int x, int y, int z)
{
    if (ProgramOf(program) == nullptr || !HasCompute())
        return;
    // The limits are asked for once, at the first dispatch; a zero on the x axis stands for not
    // asked yet.
    if (m_MaxWorkGroupCount[0] == 0)
        for (GLuint i = 0; i < 3; ++i)
            m_Api.GL().GetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, i, &m_MaxWorkGroupCount[i]);
    // Group counts come from scripts: the driver would refuse them anyway.
    if (!ValidGroupCount(m_MaxWorkGroupCount, x, y, z))
    {
        LogReportFormat(kLogModeError, 0,
                        "ComputeShader: thread group count (%d, %d, %d) must be at least 1 and at most (%d, %d, %d)", x,
                        y, z, m_MaxWorkGroupCount[0], m_MaxWorkGroupCount[1], m_MaxWorkGroupCount[2]);
        return;
    }
    // The result can be ignored because both conditions it reports were tested at the top.
    PrepareDispatch(program);
    // The mask has to be set before pending barriers are issued, and both before the dispatch, so
    // that it sees what earlier dispatches wrote.
    m_State.barriers.SetRelevant(kBarrierMaskDispatchGLES);
    m_State.barriers.IssuePending(m_Api.GL());
    m_Api.DispatchCompute(GLuint(x), GLuint(y), GLuint(z));
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgramHandle& program, ComputeBufferID arguments,
                                                   uint32_t offset)
{
    ComputeBufferGLES* record = GetBufferRegistryGLES().Find(arguments);
    DataBufferGLES* data = record != nullptr && record->buffer != nullptr ? record->buffer->GetDataBuffer() : nullptr;
    // The 12 bytes are three 32-bit group counts. They are read by the GPU, so ValidGroupCount is
    // not applied to them. The program is prepared last, so a refused argument buffer leaves the
    // current program alone.
    if (data == nullptr || !ArgumentsFit(*record, offset, 12) || !PrepareDispatch(program))
        return;
    // The dispatch mask has no command bit: arguments a dispatch wrote need it now.
    m_State.barriers.IssueIfWritten(m_Api.GL(), record->lastWritten, GL_COMMAND_BARRIER_BIT);
    m_State.barriers.SetRelevant(kBarrierMaskDispatchGLES);
    m_State.barriers.IssuePending(m_Api.GL());
    m_Api.DispatchComputeIndirect(data->GetName(), GLintptr(offset));
    data->RecordRender();
}

// GL wants the offset to be a multiple of 4, and the sum is 64-bit so that it cannot wrap. In a
// buffer of 32 bytes, 12 bytes fit at offset 20 but not at 24, where they would end at 36. The
// record's buffer must not be null; the callers test it before.
bool GfxDeviceGLES::ArgumentsFit(const ComputeBufferGLES& record, uint32_t offset, uint32_t bytes) const
{
    const uint64_t size = record.buffer->GetDesc().size;
    if (offset % 4 == 0 && uint64_t(offset) + bytes <= size)
        return true;
    LogReportFormat(kLogModeError, 0,
                    "OpenGL ES: indirect arguments of %u bytes at offset %u do not fit the argument buffer of %llu "
                    "bytes",
                    bytes, offset, static_cast<unsigned long long>(size));
    return false;
}

// --- Procedural draws ---------------------------------------------------------------------------

DataBufferGLES* GfxDeviceGLES::PrepareIndirectDraw(ComputeBufferID arguments, uint32_t offset, uint32_t bytes)
{
    ComputeBufferGLES* record = GetBufferRegistryGLES().Find(arguments);
    DataBufferGLES* data = record != nullptr && record->buffer != nullptr ? record->buffer->GetDataBuffer() : nullptr;
    if (data == nullptr || !ArgumentsFit(*record, offset, bytes))
        return nullptr;
    // Here the command barrier is only marked, while the indirect dispatch issues its own at once.
    // Both indirect draws call this before BeforeDrawCall, so the mark and the mask are in place
    // by then.
    m_State.barriers.MarkIfWritten(record->lastWritten, GL_COMMAND_BARRIER_BIT);
    m_State.barriers.SetRelevant(kBarrierMaskIndirectDrawGLES);
    data->RecordRender();
    return data;
}

void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // No vertices means no draw and no count in the statistics, whereas an instance count of 0 or
    // less is drawn as one instance.
    if (vertexCount <= 0)
        return;
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, vertexCount, std::max(instanceCount, 1));
    CountProceduralDraw(vertexCount, std::max(instanceCount, 1));
}

void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    // Count, instances, first vertex and base instance.
    DataBufferGLES* data = PrepareIndirectDraw(arguments, offset, 16);
    if (data == nullptr)
        return;
    BeforeDrawCall();
    m_Api.DrawArraysIndirect(topology, data->GetName(), offset);
    // The real counts lie in GPU memory, so the draw is counted as a call and a batch with no
    // vertices.
    CountProceduralDraw(0, 0);
}

void GfxDeviceGLES::DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, uint32_t indexCount,
                                          uint32_t instanceCount, uint32_t firstIndex)
{
    // The cast is unchecked: the index buffer must be one that this device made.
    const BufferGLES* gles = static_cast<const BufferGLES*>(indexBuffer);
    if (gles == nullptr || gles->GetDataBuffer() == nullptr || indexCount == 0)
        return;
    // 16-bit indices: the range must lie in the buffer.
    if ((uint64_t(firstIndex) + indexCount) * 2 > gles->GetHeldSize())
    {
        // The test is done in 64 bits and in bytes. A buffer of 600 bytes holds 300 indices, so 12
        // indices from index 290 would end at byte 604 and are refused.
        LogReportFormat(kLogModeError, 0, "OpenGL ES: %u indices from index %u lie outside the index buffer",
                        indexCount, firstIndex);
        return;
    }
    BeforeDrawCall();
    // Bound after BeforeDrawCall, so that nothing set up there can replace the index buffer before
    // the draw.
    m_Api.BindElementArrayBuffer(gles->GetDataBuffer()->GetName());
    const int instances = std::max<int>(int(instanceCount), 1);
    // GL takes the start as a byte offset into the bound buffer: first index 6 becomes 12.
    m_Api.DrawElements(topology, uintptr_t(firstIndex) * 2, int(indexCount), 0, instances);
    gles->GetDataBuffer()->RecordRender();
    CountProceduralDraw(int(indexCount), instances);
}

void GfxDeviceGLES::DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                  ComputeBufferID arguments, uint32_t offset)
{
    const BufferGLES* gles = static_cast<const BufferGLES*>(indexBuffer);
    if (gles == nullptr || gles->GetDataBuffer() == nullptr)
        return;
    // Count, instances, first index, base vertex and base instance.
    DataBufferGLES* data = PrepareIndirectDraw(arguments, offset, 20);
    if (data == nullptr)
        return;
    BeforeDrawCall();
    m_Api.BindElementArrayBuffer(gles->GetDataBuffer()->GetName());
    // The first index and count come from the arguments, which the CPU does not read, so the range
    // test of DrawProceduralIndexed has no counterpart here.
    m_Api.DrawElementsIndirect(topology, data->GetName(), offset);
    gles->GetDataBuffer()->RecordRender();
    CountProceduralDraw(0, 0);
}

// The common end of the four procedural draws. It must follow the GL call, once for each
// BeforeDrawCall, because it also runs AfterDrawCall.
void GfxDeviceGLES::CountProceduralDraw(int count, int instances)
{
    GfxDrawCounters& counters = GetFrameStats().GetDrawCounters();
    ++counters.drawCalls;
    ++counters.batches;
    // Instances multiply the count: 6 vertices in 10 instances add 60. For indexed draws the count
    // is that of the indices.
    counters.vertices += count * instances;
    // The constant buffers are marked as used only once the draw that reads them has been
    // submitted.
    m_State.constantBuffers.RecordRender();
    AfterDrawCall();
}

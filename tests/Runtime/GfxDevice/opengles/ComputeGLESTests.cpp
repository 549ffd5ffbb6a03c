// Compute on the OpenGL ES device on Mesa (ES 3.2): programs and their
// reflection, loose uniforms, constant buffers, compute-buffer bindings and
// counters, dispatches, procedural and indirect draws, random-write buffers
// and images, read back from buffers and pixels; barriers as GL traces.

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"

#include <numeric>
#include <vector>

namespace glestest
{
namespace
{
constexpr uint32_t kPlainComputeTarget = 1u << 2;
// Given to the buffers whose counters are set and counted below; MakeComputeBuffer uses the plain
// target by default.
constexpr uint32_t kCounterComputeTarget = 1u << 5;

// Each group covers 4 by 2 invocations and a row is 8 words wide, so 2 by 2 groups fill 8 by 4 =
// 32 words with no overlap. Invocation (7, 1) writes 7 * 100 + 1 = 701 into word 1 * 8 + 7 = 15.
// More than two groups across would run into the next row.
const char kWriteIDs[] = R"(#version 310 es
layout(local_size_x = 4, local_size_y = 2, local_size_z = 1) in;
layout(std430, binding = 1) buffer Out { uint values[]; };
void main()
{
    uint i = gl_GlobalInvocationID.y * 8u + gl_GlobalInvocationID.x;
    values[i] = gl_GlobalInvocationID.x * 100u + gl_GlobalInvocationID.y;
}
)";

// Writes four words of arguments from a uniform-free shader.
const char kWriteArguments[] = R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Args { uint args[]; };
void main()
{
    args[0] = 2u; args[1] = 2u; args[2] = 1u; args[3] = 0u;
}
)";

// The words follow GL's layout for indirect array draws: vertex count 3, one instance, first
// vertex 0, and a last word that must be zero in ES.
const char kWriteDrawArguments[] = R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Args { uint args[]; };
void main()
{
    args[0] = 3u; args[1] = 1u; args[2] = 0u; args[3] = 0u;
}
)";

// One group has four invocations, so each single-group dispatch raises the counter by 4. The
// counter lies at byte 8, which is the third 4-byte slot. Taking slot % 4u keeps the write inside
// a 16-byte buffer however high the count starts: 100 lands in word 0.
const char kCount[] = R"(#version 310 es
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Data { uint values[]; };
layout(binding = 0, offset = 8) uniform atomic_uint Data_counter;
void main()
{
    uint slot = atomicCounterIncrement(Data_counter);
    values[slot % 4u] = slot;
}
)";

// Holds one or more of each resource kind that reflection reports, and main uses them all because
// a linker may drop what is unused. Reading cells[2], the highest element, keeps the array at its
// full size of 3. Items has a counter named after it and Log has none, which gives the counter
// lookup a hit and a miss.
const char kReflected[] = R"(#version 310 es
layout(local_size_x = 4, local_size_y = 2, local_size_z = 3) in;
uniform float scale;
uniform ivec2 cells[3];
layout(std140) uniform Settings { vec4 tint; float gain; };
uniform highp sampler2D source;
layout(rgba8, binding = 3) writeonly uniform highp image2D target;
layout(std430, binding = 2) buffer Items { uint items[]; };
layout(std430, binding = 5) buffer Log { uint log[]; };
layout(binding = 1, offset = 4) uniform atomic_uint Items_counter;
void main()
{
    uint n = atomicCounterIncrement(Items_counter);
    items[n] = uint(scale * tint.x * gain) + uint(cells[2].x);
    log[0] = uint(texture(source, vec2(0.5)).x);
    imageStore(target, ivec2(0), vec4(1.0));
}
)";

// Every shape of loose uniform, each read so that it stays active.
const char kUniforms[] = R"(#version 310 es
layout(local_size_x = 1) in;
uniform float f1; uniform vec2 f2; uniform vec3 f3; uniform vec4 f4;
uniform mat2 m22; uniform mat2x3 m23; uniform mat2x4 m24;
uniform mat3x2 m32; uniform mat3 m33; uniform mat3x4 m34;
uniform mat4x2 m42; uniform mat4x3 m43; uniform mat4 m44;
uniform int i1; uniform ivec2 i2; uniform ivec3 i3; uniform ivec4 i4;
uniform uint u1; uniform uvec2 u2; uniform uvec3 u3; uniform uvec4 u4;
layout(std430, binding = 0) buffer Out { float sum; };
void main()
{
    sum = f1 + f2.x + f3.x + f4.x + m22[0][0] + m23[0][0] + m24[0][0] + m32[0][0] + m33[0][0] + m34[0][0] +
          m42[0][0] + m43[0][0] + m44[0][0] + float(i1 + i2.x + i3.x + i4.x) + float(u1 + u2.x + u3.x + u4.x);
}
)";

// A full-screen triangle made from gl_VertexID, coloured by a storage buffer.
const char kStorageColor[] = R"(#version 310 es
#ifdef VERTEX
void main()
{
    gl_Position = vec4(float((gl_VertexID & 2) * 2 - 1), float((gl_VertexID & 1) * 4 - 1), 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
layout(std430, binding = 0) readonly buffer Colors { vec4 color; };
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = color;
}
#endif
)";

// Vertex ids 0, 1 and 2 become (-1, -1), (-1, 3) and (3, -1), a triangle that covers the whole
// viewport without any vertex buffer. Equal ids give a degenerate triangle that draws nothing.
const char kGreenTriangle[] = R"(#version 310 es
#ifdef VERTEX
void main()
{
    gl_Position = vec4(float((gl_VertexID & 2) * 2 - 1), float((gl_VertexID & 1) * 4 - 1), 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = vec4(0.0, 1.0, 0.0, 1.0);
}
#endif
)";

// Stores its fragment's position into random-write image 2, drawing nothing.
const char kImageStore[] = R"(#version 310 es
#ifdef VERTEX
void main()
{
    gl_Position = vec4(float((gl_VertexID & 2) * 2 - 1), float((gl_VertexID & 1) * 4 - 1), 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
layout(rgba8, binding = 2) writeonly uniform highp image2D target;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    if (p.x < 8 && p.y < 8)
        imageStore(target, p, vec4(float(p.x) / 8.0, float(p.y) / 8.0, 1.0, 1.0));
    out_Color = vec4(0.0);
}
#endif
)";

// Traced arguments are doubles, so the bits are converted to match. Comparing against the result
// demands exactly these bits, not merely that they are included.
GLCall BarrierCall(GLbitfield bits)
{
    return Call("glMemoryBarrier", {double(bits)});
}

// A typical test compiles a program, makes buffers under ids of its choice, binds one with
// BindStorage, dispatches, and compares ReadWords with computed values. The GL trace is usually
// cleared just before the step under test, so counts and indexes refer to that step. Programs from
// Compile and buffers from MakeComputeBuffer are released in TearDown; what a test creates in
// another way it releases itself.
class ComputeGLESTest : public MesaDeviceLevel4Test
{
protected:
    void TearDown() override
    {
        // The device can be null when set-up stopped early; the lists are still emptied below.
        if (m_Device != nullptr)
        {
            // Compile records its handle even when compilation failed, so an invalid handle can
            // reach this call.
            for (ComputeProgramHandle& program : m_ComputePrograms)
                m_Device->DestroyComputeProgram(program);
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
        }
        // The buffer pointers are dead after the deletes, so the lists are emptied before the base
        // class takes the device down.
        m_ComputePrograms.clear();
        m_Buffers.clear();
        MesaDeviceLevel4Test::TearDown();
    }

    BarrierStateGLES& Barriers() { return m_Device->GetDeviceState().barriers; }

    ComputeProgramHandle Compile(const char* source)
    {
        // The length leaves out the terminating zero.
        ComputeProgramHandle program =
            m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
        // This cannot be an ASSERT: those return without a value, and this function returns a
        // handle. Callers go on with an invalid handle after a failure.
        EXPECT_TRUE(program.IsValid());
        m_ComputePrograms.push_back(program);
        return program;
    }

    // The id is the key by which the registry, Record and the device calls find the buffer, so a
    // test gives each of its buffers a different one. No initial data is passed; a test that needs
    // known contents uploads or dispatches them.
    ComputeBufferID MakeComputeBuffer(uint32_t id, size_t size, uint32_t target = kPlainComputeTarget)
    {
        GfxBufferDescription desc;
        desc.size = size;
        desc.target = target;
        desc.computeBufferID = ComputeBufferID(id);
        m_Buffers.push_back(m_Device->CreateVertexBuffer(desc, nullptr, 0));
        return ComputeBufferID(id);
    }
    // The id must be registered, since the result of Find is dereferenced unchecked. Tests with
    // unknown ids go through the device calls instead.
    ComputeBufferGLES& Record(ComputeBufferID id) { return *GetBufferRegistryGLES().Find(id); }
    // Looks the name up afresh on each call, because a write can replace the GL buffer behind the
    // same id. A name kept from earlier may therefore be out of date.
    GLuint NameOf(ComputeBufferID id) { return Record(id).buffer->GetDataBuffer()->GetName(); }

    // The resources of one storage buffer at a binding, as the compute shader hands them over.
    void BindStorage(ComputeProgramHandle& program, ComputeBufferID buffer, int32_t binding)
    {
        const int32_t bindPoints[] = {binding};
        const uint32_t kinds[] = {0};
        const TextureID textures[] = {TextureID()};
        const int32_t mips[] = {0};
        const ComputeBufferID buffers[] = {buffer};
        // The resource update takes no program argument, so the program it serves has to be made
        // current first.
        m_Device->SetComputeProgram(program);
        m_Device->UpdateComputeResources(ComputeTextureBindings{}, ComputeSamplerBindings{},
                                         ComputeConstantBufferBindings{},
                                         ComputeBufferBindings{1, bindPoints, kinds, textures, mips, buffers});
    }

    std::vector<uint32_t> ReadWords(ComputeBufferID buffer, size_t count)
    {
        // The filler makes a read that never happened visible as 0xDEADBEEF instead of a plausible
        // zero.
        std::vector<uint32_t> words(count, 0xDEADBEEFu);
        // The count must be above zero: a size of 0 at offset 0 asks for the whole buffer, which
        // an empty vector could not hold.
        m_Device->GetComputeBufferData(buffer, words.data(), count * 4, 0);
        return words;
    }

    // Where each call of the names stands in the trace.
    size_t IndexOf(const char* name, size_t from = 0) const
    {
        for (size_t i = from; i < m_Tracer.calls.size(); ++i)
            if (m_Tracer.calls[i].name == name)
                return i;
        // A missing call sorts after any real index, so ASSERT_LT(barrier, dispatch) also fails
        // when there was no barrier. The later call needs its own check against SIZE_MAX, since a
        // missing one would let that comparison pass.
        return SIZE_MAX;
    }

    // Handles and buffers listed here belong to the fixture; a test must not destroy them as well.
    std::vector<ComputeProgramHandle> m_ComputePrograms;
    std::vector<GfxBuffer*> m_Buffers;
};

// --- Programs ----------------------------------------------------------------------------------

TEST_F(ComputeGLESTest, FailedCompilesGiveTheLogAndFailedLinksTheirErrorBothNull)
{
    {
        // Each block has its own capture, so text logged by one failure cannot satisfy the check
        // of the other.
        LogCapture log;
        const char broken[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() { undefined_call(); }\n";
        ComputeProgramHandle program =
            m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(broken), sizeof(broken));
        EXPECT_FALSE(program.IsValid());
        // Looks for the undeclared function's name, which shows that the compiler's own message
        // reaches the log.
        EXPECT_NE(std::string::npos, log.Text().find("undefined_call")) << log.Text();
    }
    {
        // No work-group size: compiles, refused at link.
        LogCapture log;
        const char unsized[] = "#version 310 es\nvoid main() {}\n";
        ComputeProgramHandle program =
            m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(unsized), sizeof(unsized) - 1);
        EXPECT_FALSE(program.IsValid());
        EXPECT_NE(std::string::npos, log.Text().find("ERROR: Unable to link compute shader!")) << log.Text();
    }
    // Without compute (level 2) nothing is made, constant buffers get zero ids.
    StartDevice(2);
    // The same source compiles on the fixture's usual device in other tests, so here it is the
    // device level that causes the refusal.
    ComputeProgramHandle program =
        m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kWriteIDs), sizeof(kWriteIDs));
    EXPECT_FALSE(program.IsValid());
    const uint32_t sizes[] = {16};
    // Starts from a made-up non-null value, so the null found afterwards must have been written by
    // the call.
    ComputeConstantBufferHandle handle{reinterpret_cast<void*>(uintptr_t(77))};
    m_Device->CreateComputeConstantBuffers(1, sizes, &handle);
    EXPECT_EQ(nullptr, handle.object);
    EXPECT_EQ(0u, CountCalls("glMemoryBarrier"));
}

// Resolves one program from scratch and then a second one into the same lists, to show both the
// full reflection and what an update keeps, adds and drops.
TEST_F(ComputeGLESTest, ReflectionListsUniformsBlocksSamplersImagesStorageAndTheGroupSize)
{
    ComputeProgramHandle program = Compile(kReflected);
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderConstantBuffer> constantBuffers(kMemShader);
    dynamic_array<ComputeUniformParam> uniforms(kMemShader);
    // The last argument is false to fill the lists from this program; the later call passes true
    // to update them.
    m_Device->ResolveComputeProgramResources(program, &kernel, &constantBuffers, &uniforms, false);

    // Reflection stores names as property indexes, so expected names are turned into indexes the
    // same way.
    const auto id = [](const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    };
    const GLuint glProgram = static_cast<ComputeProgramGLES*>(program.object)->program;
    // Only scale and cells count as loose uniforms. The members of Settings belong to the constant
    // buffer, and the sampler, image and counter are not listed here either.
    ASSERT_EQ(2u, uniforms.size());
    // Matched by name, so the order in which GL lists the uniforms does not matter.
    for (const ComputeUniformParam& uniform : uniforms)
    {
        if (uniform.nameID == id("scale"))
        {
            // Type 0 is float and type 1 is signed integer, as scale and cells show.
            EXPECT_EQ(0, uniform.type);
            EXPECT_EQ(1, uniform.arraySize);
            EXPECT_EQ(1, uniform.columns);
            EXPECT_EQ(Mesa().GetUniformLocation(glProgram, "scale"), uniform.location);
        }
        else
        {
            EXPECT_EQ(id("cells"), uniform.nameID);
            EXPECT_EQ(1, uniform.type);
            EXPECT_EQ(3, uniform.arraySize);
            // A vector counts as one row with a column per component, so ivec2 is 1 by 2. The
            // array length is kept apart in arraySize.
            EXPECT_EQ(1, uniform.rows);
            EXPECT_EQ(2, uniform.columns);
            EXPECT_EQ(Mesa().GetUniformLocation(glProgram, "cells"), uniform.location);
        }
    }
    ASSERT_EQ(1u, constantBuffers.size());
    EXPECT_EQ(id("Settings"), constantBuffers[0].name.index);
    // The vec4 takes 16 bytes and the float 4; std140 rounds the 20 up to the next multiple of 16,
    // giving 32.
    EXPECT_EQ(32, constantBuffers[0].byteSize);
    ASSERT_EQ(2u, constantBuffers[0].params.size());
    ASSERT_EQ(1u, kernel.constantBuffers.size());
    EXPECT_EQ(0, kernel.constantBuffers[0].bindPoint);
    ASSERT_EQ(1u, kernel.textures.size());
    EXPECT_EQ(id("source"), kernel.textures[0].name.index);
    ASSERT_EQ(1u, kernel.randomWriteTargets.size());
    EXPECT_EQ(3, kernel.randomWriteTargets[0].bindPoint);
    ASSERT_EQ(2u, kernel.buffers.size());
    // Sorted before comparing, so the test does not depend on the order of the storage blocks.
    std::vector<int> bindings = {kernel.buffers[0].bindPoint, kernel.buffers[1].bindPoint};
    std::sort(bindings.begin(), bindings.end());
    EXPECT_EQ(std::vector<int>({2, 5}), bindings);
    const ComputeProgramGLES& record = *static_cast<ComputeProgramGLES*>(program.object);
    EXPECT_EQ(4, record.threadGroupSize[0]);
    EXPECT_EQ(2, record.threadGroupSize[1]);
    EXPECT_EQ(3, record.threadGroupSize[2]);
    // The counter travels with its storage block.
    const ComputeCounterBindingGLES counter = record.FindCounter(2);
    EXPECT_EQ(1, counter.binding);
    EXPECT_EQ(4, counter.offset);
    // Log at binding 5 has no counter, and -1 says so.
    EXPECT_EQ(-1, record.FindCounter(5).binding);

    // Updated from a program without the image: the image entry goes, the others stay.
    ComputeProgramHandle plain = Compile(kWriteIDs);
    // kWriteIDs declares a single storage block, at binding 1. The update adds it beside 2 and 5,
    // keeps the sampler entry, and empties the image and uniform lists.
    m_Device->ResolveComputeProgramResources(plain, &kernel, &constantBuffers, &uniforms, true);
    EXPECT_TRUE(kernel.randomWriteTargets.empty());
    EXPECT_EQ(1u, kernel.textures.size());
    EXPECT_TRUE(uniforms.empty());
    std::vector<int> updated;
    for (const ComputeShaderResource& buffer : kernel.buffers)
        updated.push_back(buffer.bindPoint);
    std::sort(updated.begin(), updated.end());
    EXPECT_EQ(std::vector<int>({1, 2, 5}), updated);
}

// --- Uniforms ----------------------------------------------------------------------------------

TEST_F(ComputeGLESTest, EveryUniformShapeIsSetThroughItsWrapperAndReadsBack)
{
    ComputeProgramHandle program = Compile(kUniforms);
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderConstantBuffer> constantBuffers(kMemShader);
    dynamic_array<ComputeUniformParam> uniforms(kMemShader);
    m_Device->ResolveComputeProgramResources(program, &kernel, &constantBuffers, &uniforms, false);
    // There are 13 float shapes (four vectors or scalars and nine matrices), four signed and four
    // unsigned ones: 13 + 4 + 4 = 21.
    ASSERT_EQ(21u, uniforms.size());

    const GLuint glProgram = static_cast<ComputeProgramGLES*>(program.object)->program;
    // Fetched by name and cast by hand, so the parameter lists written here must match GL's
    // exactly.
    auto getFloats = reinterpret_cast<void (*)(GLuint, GLint, GLfloat*)>(LookupProcGLES("glGetUniformfv"));
    auto getUInts = reinterpret_cast<void (*)(GLuint, GLint, GLuint*)>(LookupProcGLES("glGetUniformuiv"));
    ASSERT_NE(nullptr, getFloats);
    ASSERT_NE(nullptr, getUInts);
    std::set<std::pair<int, int>> floatShapes;
    for (const ComputeUniformParam& uniform : uniforms)
    {
        // A mat2x3 has 2 columns of 3 rows, so 6 values; a vec4 has 1 row of 4 columns, so 4.
        const int count = uniform.rows * uniform.columns;
        // Names the shape in any failure message, since one loop body serves all 21 uniforms.
        SCOPED_TRACE(testing::Message() << "type " << uniform.type << " " << uniform.columns << "x" << uniform.rows);
        ASSERT_NE(nullptr, FindProgramUniformCallGLES(uniform.type, uniform.rows, uniform.columns));
        if (uniform.type == 0)
        {
            floatShapes.insert({uniform.columns, uniform.rows});
            std::vector<float> values(static_cast<size_t>(count));
            // Rising values (1.5, 2.5, 3.5 and so on) expose swapped or missing elements, and each
            // is exact in a float, so plain equality is enough.
            std::iota(values.begin(), values.end(), 1.5f);
            m_Device->SetComputeUniform(program, uniform, values.size() * 4, values.data());
            // GL writes as many values as the uniform has, up to 16 for a mat4. The vector is
            // sized for that and cut down to count before the comparison.
            std::vector<float> read(16, -1.0f);
            getFloats(glProgram, uniform.location, read.data());
            read.resize(size_t(count));
            EXPECT_EQ(values, read);
        }
        else
        {
            // Signed values read as their bits through the unsigned query.
            std::vector<uint32_t> values(static_cast<size_t>(count));
            std::iota(values.begin(), values.end(), 7u);
            m_Device->SetComputeUniform(program, uniform, values.size() * 4, values.data());
            // Four words are enough here, because the integer uniforms go no further than four
            // components.
            std::vector<uint32_t> read(4, 0);
            getUInts(glProgram, uniform.location, read.data());
            read.resize(size_t(count));
            EXPECT_EQ(values, read);
        }
    }
    // A set drops duplicates, so 13 also proves that no two float uniforms were reported with the
    // same shape.
    EXPECT_EQ(13u, floatShapes.size());
}

TEST_F(ComputeGLESTest, UniformsWithExcessDataWarnAndSetWithTooLittleErrorAndSetNothing)
{
    ComputeProgramHandle program = Compile(kUniforms);
    const GLuint glProgram = static_cast<ComputeProgramGLES*>(program.object)->program;
    // Filled in by hand instead of by reflection, so that single fields can be turned into shapes
    // a real program would not report.
    ComputeUniformParam vec4;
    vec4.type = 0;
    vec4.location = Mesa().GetUniformLocation(glProgram, "f4");
    vec4.arraySize = 1;
    vec4.columns = 4;
    vec4.rows = 1;
    auto getFloats = reinterpret_cast<void (*)(GLuint, GLint, GLfloat*)>(LookupProcGLES("glGetUniformfv"));
    const float five[5] = {1, 2, 3, 4, 5};
    {
        LogCapture log;
        // 20 bytes are 5 floats for a 4-component uniform: the first four are stored and the fifth
        // is dropped.
        m_Device->SetComputeUniform(program, vec4, 20, five);
        EXPECT_NE(std::string::npos,
                  log.Text().find("ComputeShader: Trying to set uniform with 5 elements whereas only 4 were "
                                  "expected. The excess data is being discarded."))
            << log.Text();
    }
    float read[4] = {};
    getFloats(glProgram, vec4.location, read);
    EXPECT_EQ(std::vector<float>({1, 2, 3, 4}), std::vector<float>(read, read + 4));

    const float three[3] = {9, 9, 9};
    const struct
    {
        // The first row gives 12 / 4 = 3 elements where 1 * 4 * 1 = 4 are needed. The others fail
        // on shape: two rows with one column, an integer matrix, five rows, and a negative array
        // size.
        int type, rows, columns, arraySize;
        size_t bytes;
        const char* text;
    } refused[] = {
        {0, 1, 4, 1, 12,
         "ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform."},
        // Shapes no wrapper takes come from asset data.
        {0, 2, 1, 1, 12, "cannot be set"},
        {1, 2, 2, 1, 16, "cannot be set"},
        {0, 5, 1, 1, 20, "cannot be set"},
        {0, 1, 4, -2, 16, "cannot be set"},
    };
    for (const auto& r : refused)
    {
        // Copied from the valid description, so the location stays good and the changed fields
        // alone cause the refusal.
        ComputeUniformParam uniform = vec4;
        uniform.type = r.type;
        uniform.rows = r.rows;
        uniform.columns = r.columns;
        uniform.arraySize = r.arraySize;
        LogCapture log;
        m_Tracer.calls.clear();
        m_Device->SetComputeUniform(program, uniform, r.bytes, three);
        EXPECT_NE(std::string::npos, log.Text().find(r.text)) << log.Text();
        // The refusal has to come before GL is touched, so not even a state change may be traced.
        EXPECT_TRUE(m_Tracer.calls.empty()) << r.rows << "x" << r.columns;
    }
    // The four values set earlier are still there and none of the nines got through.
    getFloats(glProgram, vec4.location, read);
    EXPECT_EQ(std::vector<float>({1, 2, 3, 4}), std::vector<float>(read, read + 4));
}

// --- Constant buffers --------------------------------------------------------------------------

TEST_F(ComputeGLESTest, ConstantBuffersBindAtTheirBindingAndADirtyBufferInUseIsSwapped)
{
    const uint32_t sizes[] = {16, 32};
    ComputeConstantBufferHandle handles[2];
    m_Device->CreateComputeConstantBuffers(2, sizes, handles);
    ASSERT_NE(nullptr, handles[0].object);
    ASSERT_NE(handles[0].object, handles[1].object);
    std::vector<uint8_t> block(48);
    std::iota(block.begin(), block.end(), uint8_t(1));
    // Both buffers are cut from one 48-byte block: the first takes bytes 0 to 15, the second bytes
    // 16 to 47.
    const uint32_t offsets[] = {0, 16};
    const int32_t bindings[] = {3, -1};
    m_Tracer.calls.clear();
    // Bit i of the mask marks buffer i as changed, so 0x3 uploads both. Later calls pass 0x1 for
    // the first alone and 0 for neither.
    m_Device->UpdateComputeConstantBuffers(2, handles, 0x3, block.size(), block.data(), sizes, offsets, bindings);
    DataBufferGLES* first = m_Device->FindComputeConstantBuffer(handles[0]);
    ASSERT_NE(nullptr, first);
    const GLuint firstName = first->GetName();
    // The negative binding is skipped: one uniform binding, at 3.
    const std::vector<GLCall> binds = CallsNamed("glBindBufferBase");
    ASSERT_EQ(1u, binds.size());
    EXPECT_EQ(std::vector<double>({GL_UNIFORM_BUFFER, 3, double(firstName)}), binds[0].args);

    // Still in use by this frame's dispatch: a dirty update takes a fresh buffer.
    ASSERT_TRUE(first->IsInUse());
    // 0xAB is 171, above the 1 to 48 in the first block, so an overwrite of the old buffer would
    // show in the comparison below.
    std::vector<uint8_t> changed(48, 0xAB);
    m_Device->UpdateComputeConstantBuffers(2, handles, 0x1, changed.size(), changed.data(), sizes, offsets, bindings);
    // Looked up again, because the handle stays the same while the data buffer behind it changes.
    const GLuint secondName = m_Device->FindComputeConstantBuffer(handles[0])->GetName();
    EXPECT_NE(firstName, secondName);
    // The old buffer keeps the bytes the GPU may still read.
    Mesa().BindBuffer(GL_COPY_READ_BUFFER, firstName);
    // Mapped straight through GL, since the device no longer reaches the old buffer through the
    // handle.
    const void* mapped = Mesa().MapBufferRange(GL_COPY_READ_BUFFER, 0, 16, GL_MAP_READ_BIT);
    ASSERT_NE(nullptr, mapped);
    EXPECT_EQ(0, std::memcmp(mapped, block.data(), 16));
    Mesa().UnmapBuffer(GL_COPY_READ_BUFFER);
    // The direct bind above went past the device's cached state, so the cache is dropped before
    // the device is used again.
    m_Device->InvalidateState();

    // Not dirty: bound again without an upload.
    m_Tracer.calls.clear();
    m_Device->UpdateComputeConstantBuffers(2, handles, 0, changed.size(), changed.data(), sizes, offsets, bindings);
    // An upload could take either form, so both calls are counted.
    EXPECT_EQ(0u, CountCalls("glBufferSubData") + CountCalls("glBufferData"));
    m_Device->DestroyComputeConstantBuffers(2, handles);
    EXPECT_EQ(nullptr, handles[0].object);
    // The handle value serves as a key and is not followed as a pointer, so value 1 with no
    // constant buffer left gives null.
    EXPECT_EQ(nullptr,
              m_Device->FindComputeConstantBuffer(ComputeConstantBufferHandle{reinterpret_cast<void*>(uintptr_t(1))}));
}

// --- Dispatch ----------------------------------------------------------------------------------

TEST_F(ComputeGLESTest, ADispatchWritesItsInvocationIDsIntoAStorageBuffer)
{
    ComputeProgramHandle program = Compile(kWriteIDs);
    // 2 by 2 groups of 4 by 2 invocations make 32 invocations, each with a word of its own.
    const ComputeBufferID out = MakeComputeBuffer(61, 32 * 4);
    BindStorage(program, out, 1);
    // Storage is stamped as written when it is bound, before the dispatch has run.
    EXPECT_EQ(Barriers().WriteStamp(), Record(out).lastWritten);
    m_Tracer.calls.clear();
    m_Device->DispatchComputeProgram(program, 2, 2, 1);
    EXPECT_EQ(1u, CountCalls("glDispatchCompute"));
    // Nothing written before it: no barrier, and the dispatch mask stands.
    EXPECT_EQ(0u, CountCalls("glMemoryBarrier"));
    EXPECT_EQ(kBarrierMaskDispatchGLES, Barriers().GetRelevant());

    // Mirrors the shader: the invocation at x = 7, y = 3 fills word 31 with 703.
    std::vector<uint32_t> expected(32);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            expected[y * 8 + x] = x * 100 + y;
    EXPECT_EQ(expected, ReadWords(out, 32));
}

TEST_F(ComputeGLESTest, GroupCountsOfZeroOrPastTheLimitAreRefusedBeforeAnyGLCall)
{
    ComputeProgramHandle program = Compile(kWriteIDs);
    // Index 1 asks for the limit in y. It is read from the driver, so that limit + 1 in the table
    // below is just out of range on whatever machine runs the test.
    const GLint limit = []
    {
        GLint value = 0;
        Mesa().GetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, 1, &value);
        return value;
    }();
    ASSERT_GT(limit, 0);
    // Covers zero, a negative count and one past the limit, with the bad value in x, z and y
    // respectively.
    const int counts[][3] = {{0, 1, 1}, {1, 1, -3}, {1, limit + 1, 1}};
    for (const auto& c : counts)
    {
        LogCapture log;
        // Uses counts within the limits, so the same program is refused afterwards for its counts
        // alone. Its calls are cleared from the trace.
        m_Device->DispatchComputeProgram(program, 1, 1, 1);
        m_Tracer.calls.clear();
        m_Device->DispatchComputeProgram(program, c[0], c[1], c[2]);
        EXPECT_TRUE(m_Tracer.calls.empty()) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NE(std::string::npos, log.Text().find("thread group count")) << log.Text();
    }
    // No program: nothing.
    ComputeProgramHandle none;
    m_Tracer.calls.clear();
    m_Device->DispatchComputeProgram(none, 1, 1, 1);
    EXPECT_TRUE(m_Tracer.calls.empty());
}

// A first dispatch writes the group counts that a second one takes from the buffer. The result is
// right only if the arguments are visible in time, and the trace shows the barrier that ensures
// it.
TEST_F(ComputeGLESTest, IndirectDispatchReadsArgumentsADispatchWroteAfterTheCommandBarrier)
{
    ComputeProgramHandle writer = Compile(kWriteArguments);
    ComputeProgramHandle program = Compile(kWriteIDs);
    const ComputeBufferID arguments = MakeComputeBuffer(62, 16);
    const ComputeBufferID out = MakeComputeBuffer(63, 32 * 4);
    BindStorage(writer, arguments, 0);
    m_Device->DispatchComputeProgram(writer, 1, 1, 1);

    // Bound before the trace is cleared, so the trace begins with the indirect dispatch itself.
    BindStorage(program, out, 1);
    m_Tracer.calls.clear();
    m_Device->DispatchComputeProgramIndirect(program, arguments, 0);
    const size_t barrier = IndexOf("glMemoryBarrier");
    const size_t dispatch = IndexOf("glDispatchComputeIndirect");
    ASSERT_NE(SIZE_MAX, dispatch);
    ASSERT_LT(barrier, dispatch);
    EXPECT_EQ(BarrierCall(GL_COMMAND_BARRIER_BIT), m_Tracer.calls[barrier]);
    EXPECT_EQ(std::vector<uint32_t>({2, 2, 1, 0}), ReadWords(arguments, 4));
    // Word 15 belongs to x = 7, y = 1, thus 7 * 100 + 1. It lies in the second group across, so it
    // also shows that the count of 2 was read.
    EXPECT_EQ(701u, ReadWords(out, 32)[8 + 7]);

    // The same arguments take the command barrier at most once more; unknown ids do nothing.
    m_Tracer.calls.clear();
    for (int i = 0; i < 3; ++i)
        m_Device->DispatchComputeProgramIndirect(program, arguments, 0);
    EXPECT_EQ(3u, CountCalls("glDispatchComputeIndirect"));
    // One glMemoryBarrier call can carry several bits, so the command bit is tested in each call
    // rather than the calls being counted.
    size_t commandBarriers = 0;
    for (const GLCall& call : CallsNamed("glMemoryBarrier"))
        commandBarriers += (GLbitfield(call.args[0]) & GL_COMMAND_BARRIER_BIT) != 0 ? 1 : 0;
    EXPECT_LE(commandBarriers, 1u);
    m_Tracer.calls.clear();
    m_Device->DispatchComputeProgramIndirect(program, ComputeBufferID(999), 0);
    LogCapture log;
    // An indirect dispatch reads three words, 12 bytes. From offset 8 that ends at 20, past the
    // 16-byte buffer, so it is refused with one log line. The unknown id before it was used
    // outside this capture.
    m_Device->DispatchComputeProgramIndirect(program, arguments, 8);
    EXPECT_TRUE(m_Tracer.calls.empty());
    EXPECT_EQ(1u, log.lines.size());
}

// --- Buffer bindings ---------------------------------------------------------------------------

TEST_F(ComputeGLESTest, BindingCodesSelectStorageSamplerOrImageThroughOneFloatBufferView)
{
    const ComputeBufferID buffer = MakeComputeBuffer(64, 64);
    const GLuint name = NameOf(buffer);
    m_Tracer.calls.clear();
    // The two -1 arguments mean that no counter comes with the buffer; the two flags after them
    // are read and write.
    m_Device->BindComputeBuffer(buffer, kComputeBindNothingGLES, -1, -1, true, false);
    EXPECT_TRUE(m_Tracer.calls.empty());

    m_Device->BindComputeBuffer(buffer, 5, -1, -1, true, false);
    EXPECT_EQ(std::vector<GLCall>({Call("glBindBufferBase", {GL_SHADER_STORAGE_BUFFER, 5, double(name)})}),
              m_Tracer.calls);
    // A binding for reading leaves the stamp at 0, so later uses need no barrier on its account.
    EXPECT_EQ(0u, Record(buffer).lastWritten);

    m_Tracer.calls.clear();
    m_Device->BindComputeBuffer(buffer, int32_t(0x80000000u | 3u), -1, -1, true, false);
    // The view is made by the first binding that needs a texture and is then kept in the record.
    // The storage binding above did without one.
    const TextureID view = Record(buffer).bufferViewTexture;
    ASSERT_TRUE(view.IsValid());
    const std::vector<GLCall> attach = CallsNamed("glTexBuffer");
    ASSERT_EQ(1u, attach.size());
    EXPECT_EQ(std::vector<double>({GL_TEXTURE_BUFFER, GL_R32F, double(name)}), attach[0].args);
    const GLuint viewName = static_cast<GLuint>(uintptr_t(m_Device->GetNativeTexturePointer(view)));
    EXPECT_EQ(viewName, m_Device->GetApi().GetBoundTexture(3));
    EXPECT_EQ(GLenum(GL_TEXTURE_BUFFER), m_Device->GetApi().GetBoundTextureTarget(3));

    m_Tracer.calls.clear();
    m_Device->BindComputeBuffer(buffer, int32_t(0x40000000u | 2u), -1, -1, false, true);
    // The image binding reuses the view made for the sampler, so nothing is attached again.
    EXPECT_EQ(0u, CountCalls("glTexBuffer"));
    const std::vector<GLCall> image = CallsNamed("glBindImageTexture");
    ASSERT_EQ(1u, image.size());
    // In glBindImageTexture argument 0 is the unit, 1 the texture and 6 the format.
    EXPECT_EQ(2.0, image[0].args[0]);
    EXPECT_EQ(double(viewName), image[0].args[1]);
    EXPECT_EQ(double(GL_R32F), image[0].args[6]);
    // The write flag stamps counter + 1.
    EXPECT_EQ(Barriers().WriteStamp(), Record(buffer).lastWritten);
    EXPECT_EQ(view, Record(buffer).bufferViewTexture);
    // A write that swaps the GL buffer under the view: attached again, once.
    BufferGLES& gles = *Record(buffer).buffer;
    // Marks the GL buffer as used by the GPU, so asking for a data buffer to write takes another
    // one. The assertion below confirms that the name changed.
    gles.GetDataBuffer()->RecordRender();
    gles.EnsureDataBuffer(BufferGLES::kSlotData, 64, gles.GetUsage());
    ASSERT_NE(name, NameOf(buffer));
    m_Tracer.calls.clear();
    // The first pass finds the view on the old buffer and attaches the new one; the second finds
    // it up to date.
    for (int i = 0; i < 2; ++i)
        m_Device->BindComputeBuffer(buffer, int32_t(0x80000000u | 3u), -1, -1, true, false);
    ASSERT_EQ(1u, CountCalls("glTexBuffer"));
    EXPECT_EQ(double(NameOf(buffer)), CallsNamed("glTexBuffer")[0].args[2]);
    // Unknown ids do nothing.
    m_Tracer.calls.clear();
    m_Device->BindComputeBuffer(ComputeBufferID(998), 1, 0, 0, true, true);
    EXPECT_TRUE(m_Tracer.calls.empty());
}

// --- Counters ----------------------------------------------------------------------------------

TEST_F(ComputeGLESTest, TwoCounterBuffersAlternatingInOneSlotKeepTheirOwnCounts)
{
    ComputeProgramHandle program = Compile(kCount);
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderConstantBuffer> constantBuffers(kMemShader);
    dynamic_array<ComputeUniformParam> uniforms(kMemShader);
    m_Device->ResolveComputeProgramResources(program, &kernel, &constantBuffers, &uniforms, false);
    const ComputeBufferID a = MakeComputeBuffer(65, 16, kCounterComputeTarget);
    const ComputeBufferID b = MakeComputeBuffer(66, 16, kCounterComputeTarget);
    const ComputeBufferID counts = MakeComputeBuffer(67, 16);
    // No counter bound yet: no staging buffer, no copy.
    m_Tracer.calls.clear();
    m_Device->CopyComputeBufferCount(a, counts, 0);
    EXPECT_TRUE(m_Tracer.calls.empty());
    EXPECT_EQ(nullptr, m_Device->GetCounterStagingBuffer());

    // Set while neither buffer has a slot; the values are kept and take effect when the buffers
    // are bound.
    m_Device->SetComputeBufferCounterValue(a, 10);
    m_Device->SetComputeBufferCounterValue(b, 100);
    // Buffer a is dispatched three times and b twice, four increments each time.
    for (ComputeBufferID buffer : {a, b, a, b, a})
    {
        BindStorage(program, buffer, 0);
        m_Device->DispatchComputeProgram(program, 1, 1, 1);
    }
    ASSERT_NE(nullptr, m_Device->GetCounterStagingBuffer());
    EXPECT_EQ(kCounterStagingBytesGLES, int(m_Device->GetCounterStagingBuffer()->GetSize()));
    // Offset 8: slot 2, held by the last one bound.
    EXPECT_EQ(2, Record(a).bindingSlot);
    // Having lost the slot, b keeps its count elsewhere, and the copy below must still find it.
    EXPECT_EQ(-1, Record(b).bindingSlot);
    m_Device->CopyComputeBufferCount(a, counts, 0);
    m_Device->CopyComputeBufferCount(b, counts, 4);
    const std::vector<uint32_t> copied = ReadWords(counts, 4);
    // a: 10 + 3 * 4 = 22. b: 100 + 2 * 4 = 108.
    EXPECT_EQ(22u, copied[0]);
    EXPECT_EQ(108u, copied[1]);

    // Setting a bound counter writes its slot too.
    m_Device->SetComputeBufferCounterValue(a, 40);
    BindStorage(program, a, 0);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    m_Device->CopyComputeBufferCount(a, counts, 8);
    // 40 plus four increments; offset 8 is word 2.
    EXPECT_EQ(44u, ReadWords(counts, 4)[2]);
    // Only counter copies of 4 bytes move counts.
    for (const GLCall& call : CallsNamed("glCopyBufferSubData"))
        EXPECT_EQ(4.0, call.args.back());
    // A destination offset past the end is refused.
    LogCapture log;
    m_Tracer.calls.clear();
    // The count takes 4 bytes, and 14 + 4 = 18 goes past the 16-byte destination.
    m_Device->CopyComputeBufferCount(a, counts, 14);
    EXPECT_TRUE(m_Tracer.calls.empty());
    EXPECT_EQ(1u, log.lines.size());
}

TEST_F(ComputeGLESTest, ACounterOffsetPastTheStagingBufferIsRefusedOnceAndTheBufferStillBinds)
{
    const ComputeBufferID buffer = MakeComputeBuffer(68, 16, kCounterComputeTarget);
    LogCapture log;
    for (int i = 0; i < 2; ++i)
    {
        m_Tracer.calls.clear();
        // Counter offset 1024 is the first one out of range: a 4-byte counter at 1020 still fits,
        // as the end of this test shows.
        m_Device->BindComputeBuffer(buffer, 0, 0, 1024, true, true);
        // Bound as storage (once: the layer caches the binding), never as a counter.
        EXPECT_EQ(m_Device->GetApi().GetBoundIndexedBuffer(kBufferShaderStorage, 0), NameOf(buffer));
        // The first pass must bind exactly once and the second not at all. The subtraction is
        // unsigned, so a missing bind in the first pass wraps to a huge number and fails too.
        EXPECT_EQ(0u, CountCalls("glBindBufferBase") - (i == 0 ? 1u : 0u)) << m_Tracer.calls.size();
    }
    // Two refused calls leave one log line: the message is not repeated.
    EXPECT_EQ(1u, log.lines.size());
    EXPECT_EQ(nullptr, m_Device->GetCounterStagingBuffer());
    EXPECT_EQ(-1, Record(buffer).counterBinding);
    // The last slot works.
    m_Device->BindComputeBuffer(buffer, 0, 0, 1020, true, true);
    // Slots are 4 bytes wide, so offset 1020 is slot 255.
    EXPECT_EQ(255, Record(buffer).bindingSlot);
}

// --- Barriers across dispatches, draws and uploads ---------------------------------------------

TEST_F(ComputeGLESTest, StorageWrittenByADispatchAndReadByDrawsGetsItsBarrierBeforeTheFirstDraw)
{
    const char writeColor[] = R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Colors { vec4 color; };
void main() { color = vec4(1.0, 0.0, 1.0, 1.0); }
)";
    ComputeProgramHandle writer = Compile(writeColor);
    const ComputeBufferID colors = MakeComputeBuffer(69, 16);
    BindStorage(writer, colors, 0);
    m_Device->DispatchComputeProgram(writer, 1, 1, 1);

    GlslGpuProgramGLES* draw = MakeProgram(kStorageColor);
    ASSERT_EQ(1u, draw->GetParameters()->m_Buffers.size());
    // The prepared values: no plain values or textures, buffer 0 with the compute buffer's id.
    std::vector<uint32_t> words(draw->GetParameters()->m_ConstantBuffers.size() + 1, 0xFFFFu);
    // The 69 is the id given to colors above and has to change together with it.
    for (uint32_t word : {0u, 0u, 69u, 0xFFFFFFFFu, 0u})
        words.push_back(word);
    std::vector<uint8_t> values(words.size() * 4);
    std::memcpy(values.data(), words.data(), values.size());
    StartFrame();
    std::vector<size_t> storageBarriers;
    m_Tracer.calls.clear();
    for (int i = 0; i < 3; ++i)
    {
        // The three arrays share one index per shader stage: the first entry stays empty and the
        // program, its parameters and its prepared values sit in the second.
        const GpuProgram* programs[kShaderStageCount] = {nullptr, draw};
        const GpuProgramParameters* parameters[kShaderStageCount] = {nullptr, draw->GetParameters()};
        const uint8_t* prepared[kShaderStageCount] = {nullptr, values.data()};
        m_Device->SetShaders(programs, parameters, prepared);
        if (i == 0)
        {
            // Setting the shaders only notes the needed barrier; the draw that follows issues it.
            EXPECT_EQ(GLbitfield(GL_SHADER_STORAGE_BARRIER_BIT), Barriers().GetPending());
        }
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        // The trace is not cleared between passes, so each count is a running total since before
        // the first draw.
        size_t count = 0;
        for (const GLCall& call : CallsNamed("glMemoryBarrier"))
            count += (GLbitfield(call.args[0]) & GL_SHADER_STORAGE_BARRIER_BIT) != 0 ? 1 : 0;
        storageBarriers.push_back(count);
    }
    EXPECT_EQ(1u, storageBarriers[0]);
    // Two over three draws is the upper bound, so the barrier is not repeated for each draw.
    EXPECT_LE(storageBarriers[2], 2u);
    EXPECT_LT(IndexOf("glMemoryBarrier"), IndexOf("glDrawArrays"));
    EXPECT_EQ(kBarrierMaskDrawGLES, Barriers().GetRelevant());
    // The shader wrote (1, 0, 1, 1), which reads back as opaque magenta.
    Image expected(size_t(kSurfaceSize) * kSurfaceSize, Pixel{255, 0, 255, 255});
    EXPECT_TRUE(MatchesImage("ComputeStorageColor", ReadFrame(), expected, 1));
    m_Device->EndFrame();
}

TEST_F(ComputeGLESTest, AnUploadIntoATextureComputeWroteIssuesTheTextureUpdateBarrierFirst)
{
    const TextureID id = m_Device->CreateTextureID();
    const std::vector<uint8_t> texels(4 * 4 * 4, 9);
    m_Device->UploadTexture2D(id, kTexDim2D, texels.data(), int(texels.size()), 4, 4, 8, 1, 0, 0);
    {
        // The record found in the map is used only while this read scope is held. The stamp stands
        // in for a compute write, so no dispatch is needed.
        TextureIdMap::ReadScope lock;
        static_cast<TextureRecordGLES*>(TextureIdMap::Find(id))->lastWritten = Barriers().WriteStamp();
    }
    m_Tracer.calls.clear();
    // Replaces a 2 by 2 corner: four texels of 4 bytes, 16 in all.
    m_Device->UploadTextureSubData2D(id, texels.data(), 16, 0, 0, 0, 2, 2, 8);
    ASSERT_FALSE(m_Tracer.calls.empty());
    EXPECT_EQ(BarrierCall(GL_TEXTURE_UPDATE_BARRIER_BIT), m_Tracer.calls[0]);
    // At most once more, then never again.
    m_Tracer.calls.clear();
    m_Device->UploadTexture2D(id, kTexDim2D, texels.data(), int(texels.size()), 4, 4, 8, 1, 0, 0);
    EXPECT_LE(CountCalls("glMemoryBarrier"), 1u);
    m_Tracer.calls.clear();
    m_Device->UploadTexture2D(id, kTexDim2D, texels.data(), int(texels.size()), 4, 4, 8, 1, 0, 0);
    EXPECT_EQ(0u, CountCalls("glMemoryBarrier"));
    m_Device->DeleteTexture(id);
}

// --- Procedural and indirect draws -------------------------------------------------------------

TEST_F(ComputeGLESTest, ProceduralDrawsMakeAFullScreenTriangleFromTheVertexID)
{
    GlslGpuProgramGLES* green = MakeProgram(kGreenTriangle);
    const Image full(size_t(kSurfaceSize) * kSurfaceSize, Pixel{0, 255, 0, 255});
    {
        StartFrame();
        UseProgram(green);
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        EXPECT_TRUE(MatchesImage("ComputeDrawWithoutVertices", ReadFrame(), full, 0));
        m_Device->EndFrame();
    }
    {
        // Six degenerate indices first: the draw starts at byte 12.
        const std::vector<uint16_t> indices = {0, 0, 0, 0, 0, 0, 0, 1, 2};
        // The first six indices are zero and collapse to a point, so the image is green only if
        // the draw really starts at index 6.
        GfxBuffer* ib = MakeBuffer(kGfxBufferTargetIndex, 0, indices.data(), indices.size() * 2);
        StartFrame();
        UseProgram(green);
        m_Tracer.calls.clear();
        m_Device->DrawProceduralIndexed(kPrimitiveTriangles, ib, 3, 1, 6);
        const std::vector<GLCall> draws = CallsNamed("glDrawElements");
        ASSERT_EQ(1u, draws.size());
        EXPECT_EQ(std::vector<double>({GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 12}), draws[0].args);
        EXPECT_TRUE(MatchesImage("ComputeDrawProceduralIndexed", ReadFrame(), full, 0));
        // Past the index buffer: refused.
        LogCapture log;
        m_Tracer.calls.clear();
        // Indices 7 to 9 are asked for and the buffer ends with index 8.
        m_Device->DrawProceduralIndexed(kPrimitiveTriangles, ib, 3, 1, 7);
        EXPECT_EQ(0u, CountCalls("glDrawElements"));
        EXPECT_EQ(1u, log.lines.size());
        m_Device->EndFrame();

        // The same through arguments: count 3, one instance, first index 6.
        const ComputeBufferID arguments = MakeComputeBuffer(73, 20);
        // The layout is GL's for indirect indexed draws: index count, instances, first index, base
        // vertex, and a final word left at zero.
        const uint32_t words[5] = {3, 1, 6, 0, 0};
        m_Device->SetComputeBufferData(arguments, words, 20, 0);
        StartFrame();
        UseProgram(green);
        m_Tracer.calls.clear();
        m_Device->DrawProceduralIndexedIndirect(kPrimitiveTriangles, ib, arguments, 0);
        ASSERT_EQ(1u, CountCalls("glDrawElementsIndirect"));
        EXPECT_EQ(std::vector<double>({GL_TRIANGLES, GL_UNSIGNED_SHORT, 0}),
                  CallsNamed("glDrawElementsIndirect")[0].args);
        EXPECT_TRUE(MatchesImage("ComputeDrawProceduralIndexedIndirect", ReadFrame(), full, 0));
        // Arguments past the buffer's end are refused.
        m_Tracer.calls.clear();
        // The draw reads five words, 20 bytes. From offset 4 that ends at 24 in a 20-byte buffer.
        m_Device->DrawProceduralIndexedIndirect(kPrimitiveTriangles, ib, arguments, 4);
        EXPECT_EQ(0u, CountCalls("glDrawElementsIndirect"));
        m_Device->EndFrame();
        m_Device->DeleteBuffer(ib);
    }
}

// The argument buffer is used twice: first with words written by a dispatch for a draw without
// vertices, then with words uploaded by the CPU for an indexed mesh.
TEST_F(ComputeGLESTest, IndirectDrawsTakeArgumentsADispatchWroteBehindTheCommandBarrier)
{
    ComputeProgramHandle writer = Compile(kWriteDrawArguments);
    // The first draw needs four words, 16 bytes; the indexed one later needs five, hence 20.
    const ComputeBufferID arguments = MakeComputeBuffer(70, 20);
    BindStorage(writer, arguments, 0);
    m_Device->DispatchComputeProgram(writer, 1, 1, 1);

    GlslGpuProgramGLES* green = MakeProgram(kGreenTriangle);
    StartFrame();
    UseProgram(green);
    m_Tracer.calls.clear();
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, arguments, 0);
    const size_t barrier = IndexOf("glMemoryBarrier");
    const size_t draw = IndexOf("glDrawArraysIndirect");
    ASSERT_NE(SIZE_MAX, draw);
    ASSERT_LT(barrier, draw);
    // Tested as a bit, since the same barrier call may carry others.
    EXPECT_NE(0u, GLbitfield(m_Tracer.calls[barrier].args[0]) & GL_COMMAND_BARRIER_BIT);
    const Image full(size_t(kSurfaceSize) * kSurfaceSize, Pixel{0, 255, 0, 255});
    EXPECT_TRUE(MatchesImage("ComputeDrawIndirect", ReadFrame(), full, 0));

    // The same arguments through a mesh's vertices and indices.
    StartFrame(ColorRGBAf(0, 0, 0, 1));
    GlslGpuProgramGLES* colors = MakeProgram(ReadContentShader("VertexColor.glsl"));
    UseProgram(colors);
    // These are the corners that the green shader derives from its vertex ids, now stored as red
    // vertices, so the mesh fills the frame too.
    const std::vector<ColorVertex> vertices = {
        {-1, -1, 0, 255, 0, 0, 255}, {-1, 3, 0, 255, 0, 0, 255}, {3, -1, 0, 255, 0, 0, 255}};
    const std::vector<uint16_t> indices = {0, 1, 2};
    GfxBuffer* vb = MakeBuffer(kGfxBufferTargetVertex, 0, vertices.data(), vertices.size() * sizeof(ColorVertex));
    GfxBuffer* ib = MakeBuffer(kGfxBufferTargetIndex, 0, indices.data(), indices.size() * 2);
    const uint32_t indexed[5] = {3, 1, 0, 0, 0};
    // Replaces what the dispatch wrote with three indices, one instance, and first index 0.
    m_Device->SetComputeBufferData(arguments, indexed, 20, 0);
    GfxVertexStream stream{vb, sizeof(ColorVertex)};
    m_Tracer.calls.clear();
    m_Device->DrawBuffersIndirect(ib, &stream, 1, m_Device->GetVertexDeclaration(ColorVertexLayout()),
                                  kPrimitiveTriangles, arguments, 0, kPositionColorChannels);
    EXPECT_EQ(1u, CountCalls("glDrawElementsIndirect"));
    const Image red(size_t(kSurfaceSize) * kSurfaceSize, Pixel{255, 0, 0, 255});
    EXPECT_TRUE(MatchesImage("ComputeDrawBuffersIndirect", ReadFrame(), red, 0));

    // Unregistered argument buffers draw nothing.
    m_Tracer.calls.clear();
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, ComputeBufferID(997), 0);
    m_Device->DrawBuffersIndirect(ib, &stream, 1, m_Device->GetVertexDeclaration(ColorVertexLayout()),
                                  kPrimitiveTriangles, ComputeBufferID(997), 0, kPositionColorChannels);
    // The ids are rejected before any state is set, so the trace stays completely empty.
    EXPECT_TRUE(m_Tracer.calls.empty());
    m_Device->EndFrame();
    m_Device->DeleteBuffer(vb);
    m_Device->DeleteBuffer(ib);
}

// --- Random-write targets of fragment shaders --------------------------------------------------

TEST_F(ComputeGLESTest, RandomWriteBuffersBindOnlyWhereTheProgramDeclaresThatManyBindings)
{
    const ComputeBufferID buffer = MakeComputeBuffer(71, 16);
    // This program declares a single storage buffer, at binding 0.
    GlslGpuProgramGLES* draw = MakeProgram(kStorageColor);
    m_Device->SetRandomWriteTargetBuffer(0, buffer);
    // Binding 3 lies beyond what the program declares, so this target must stay unbound.
    m_Device->SetRandomWriteTargetBuffer(3, buffer);
    // No program: nothing binds.
    m_Tracer.calls.clear();
    // Called directly, so the bindings can be checked without drawing.
    m_Device->BeforeDrawCall();
    EXPECT_EQ(0u, CountCalls("glBindBufferBase"));
    UseProgram(draw);
    m_Tracer.calls.clear();
    m_Device->BeforeDrawCall();
    const std::vector<GLCall> binds = CallsNamed("glBindBufferBase");
    ASSERT_EQ(1u, binds.size());
    EXPECT_EQ(std::vector<double>({GL_SHADER_STORAGE_BUFFER, 0, double(NameOf(buffer))}), binds[0].args);
    // A random-write target counts as written once it is bound, whatever the shader does with it.
    EXPECT_EQ(Barriers().WriteStamp(), Record(buffer).lastWritten);
    m_Device->ClearRandomWriteTargets();
}

TEST_F(ComputeGLESTest, WithoutRandomWriteSupportDrawsBindNoTargetsAndIssueNoBarriers)
{
    // A fed record: compute without random-write targets in fragment shaders.
    GetGraphicsCaps().shaderCaps &= ~kShaderCapsRandomWrite;
    const ComputeBufferID buffer = MakeComputeBuffer(74, 16);
    GlslGpuProgramGLES* draw = MakeProgram(kStorageColor);
    UseProgram(draw);
    m_Device->SetRandomWriteTargetBuffer(0, buffer);
    // These two lines put a storage barrier in waiting by hand: the draw mask makes the bit
    // relevant, and a stamp of counter + 1 counts as a write not yet waited for.
    Barriers().SetRelevant(kBarrierMaskDrawGLES);
    Barriers().MarkIfWritten(Barriers().WriteStamp(), GL_SHADER_STORAGE_BARRIER_BIT);
    m_Tracer.calls.clear();
    m_Device->BeforeDrawCall();
    EXPECT_EQ(0u, CountCalls("glBindBufferBase"));
    // The barrier is not issued here but not dropped either: the dispatch below still finds it
    // pending.
    EXPECT_EQ(0u, CountCalls("glMemoryBarrier"));
    // A dispatch still issues what is pending.
    ComputeProgramHandle program = Compile(kWriteIDs);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(std::vector<GLCall>({BarrierCall(GL_SHADER_STORAGE_BARRIER_BIT)}), CallsNamed("glMemoryBarrier"));
    m_Device->ClearRandomWriteTargets();
}

// Each fragment in the lower left 8 by 8 pixels stores a colour made from its position, so a
// shifted, swapped or missing store shows up at a known texel.
TEST_F(ComputeGLESTest, AFragmentShadersImageStoreIntoARandomWriteTextureReadsBack)
{
    const TextureID id = m_Device->CreateTextureID();
    const std::vector<uint8_t> zeros(8 * 8 * 4, 0);
    m_Device->UploadTexture2D(id, kTexDim2D, zeros.data(), int(zeros.size()), 8, 8, 8, 1, 0, 0);
    GlslGpuProgramGLES* store = MakeProgram(kImageStore);
    StartFrame();
    UseProgram(store);
    // Index 2 has to match the image binding declared in kImageStore.
    m_Device->SetRandomWriteTargetTexture(2, id);
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    m_Device->ClearRandomWriteTargets();
    m_Device->EndFrame();

    // Read through a framebuffer over the texture.
    GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(id)));
    // The read below goes round the device, which therefore issues no barrier for it. GL does not
    // order image stores against later framebuffer reads by itself.
    Mesa().MemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
    GLuint framebuffer = 0;
    Mesa().GenFramebuffers(1, &framebuffer);
    Mesa().BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    Mesa().FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    std::vector<uint8_t> texels(8 * 8 * 4, 7);
    Mesa().ReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    Mesa().BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    Mesa().DeleteFramebuffers(1, &framebuffer);
    // The framebuffer calls above changed GL state behind the device's cache, so the cache is
    // dropped before the device is used again.
    m_Device->InvalidateState();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* t = &texels[size_t(y * 8 + x) * 4];
            // The shader stores x / 8, which becomes x * 31.875 in a byte. For x = 7 that is 223
            // against the expected 224, hence the tolerance of 1.
            EXPECT_NEAR(x * 32, t[0], 1) << x << "," << y;
            EXPECT_NEAR(y * 32, t[1], 1) << x << "," << y;
            EXPECT_EQ(255, t[2]);
        }
    m_Device->DeleteTexture(id);
}
} // namespace
} // namespace glestest

namespace glestest
{
namespace
{
// Runs without the fixture, so it sets up the context, the caps, the texture id map and the device
// itself, and takes them down again at the end. The dispatch uses desktop GLSL instead of ES.
TEST(ComputeDesktopGLESTest, Renderer17DispatchesOnTheDesktopContext)
{
    std::shared_ptr<uikit::GLContext> desktop = uikit::GLContext::Create(uikit::kGLAPIOpenGLCore45);
    if (!desktop || !uikit::GLContext::SetCurrent(desktop))
    {
        // A missing desktop context is a failure where GL is required and a skip elsewhere.
        if (IsGLESRequired())
            FAIL() << "desktop OpenGL 4.5 context: " << uikit::GLContext::LastError();
        GTEST_SKIP() << "desktop OpenGL 4.5 context: " << uikit::GLContext::LastError();
    }
    ResetGlobalCaps();
    if (!TextureIdMap::IsInitialized())
        TextureIdMap::Initialize();
    {
        LogCapture quiet;
        GfxDevice* device = CreateGfxDeviceGLES(17);
        ASSERT_NE(nullptr, device);
        // The device is also made the global one for the length of the test; it is withdrawn again
        // before being deleted.
        SetGfxDevice(device);
        const char source[] = R"(#version 430
layout(local_size_x = 8) in;
layout(std430, binding = 0) buffer Out { uint values[]; };
void main() { values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 3u; }
)";
        ComputeProgramHandle program =
            device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), sizeof(source) - 1);
        ASSERT_TRUE(program.IsValid()) << quiet.Text();
        GfxBufferDescription desc;
        desc.size = 64;
        desc.target = kPlainComputeTarget;
        desc.computeBufferID = ComputeBufferID(72);
        GfxBuffer* buffer = device->CreateVertexBuffer(desc, nullptr, 0);
        const int32_t bindPoints[] = {0};
        const uint32_t kinds[] = {0};
        const TextureID textures[] = {TextureID()};
        const int32_t mips[] = {0};
        const ComputeBufferID buffers[] = {desc.computeBufferID};
        device->SetComputeProgram(program);
        device->UpdateComputeResources(ComputeTextureBindings{}, ComputeSamplerBindings{},
                                       ComputeConstantBufferBindings{},
                                       ComputeBufferBindings{1, bindPoints, kinds, textures, mips, buffers});
        // Two groups of 8 make 16 invocations, one for each word of the 64-byte buffer.
        device->DispatchComputeProgram(program, 2, 1, 1);
        std::vector<uint32_t> values(16, 0);
        // Size 0 reads the whole buffer, so values must have room for all 64 bytes.
        device->GetComputeBufferData(desc.computeBufferID, values.data(), 0, 0);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(i * 3, values[i]) << i;
        // The program and the buffer go first, while the device that made them still exists.
        device->DestroyComputeProgram(program);
        device->DeleteBuffer(buffer);
        // Cleared before the delete, so the global pointer never refers to a dead device.
        SetGfxDevice(nullptr);
        CORVA_DELETE(device, kMemGfxDevice);
    }
    if (TextureIdMap::IsInitialized())
        TextureIdMap::Uninitialize();
    ResetGlobalCaps();
    // The context is released last, because deleting the device and its objects needs it to be
    // current.
    uikit::GLContext::SetCurrent(nullptr);
}
} // namespace
} // namespace glestest

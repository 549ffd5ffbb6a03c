/*
 * Turns the text of a GLSL shader into a linked OpenGL ES program with a table of its parameters,
 * and later replays a packed stream of values into that program. Creation runs one way: split the
 * text into stages, compile, bind attribute locations, link, read the uniforms and blocks back
 * from GL, then lay out a value store and classify the plain values. Applying binds the program
 * first, then walks the stream in a fixed order: plain values, one section per constant buffer,
 * textures, buffers. Plain uniforms are compared with a CPU-side store that mirrors what GL holds,
 * while block members go to constant buffer storage at the strides GL reported. Stream entries
 * name parameters by position, so the parameter lists must keep the order they had when the
 * program was built.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceBindingsGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Includes the terminator, so GL hands back at most 1023 characters of a longer name.
constexpr size_t kNameBufferSize = 1024;
// Plain values compared with the store before an upload; more always upload.
constexpr size_t kCompareLimit = 64;
// Used where a block member has no recorded stride. It equals the std140 spacing of scalar and
// vector array elements.
constexpr int kDefaultStride = 16;

void ReportError(const char* message)
{
    ReportLogEntry(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

// Conversion scratch: on the stack while small, from the temporary
// allocator beyond. Its bytes start undefined.
class Scratch
{
public:
    // Requests of up to 1999 bytes stay inline; 2000 and more go to the allocator. m_Heap is set
    // only in the second case, which is how the destructor knows whether there is something to
    // free.
    explicit Scratch(size_t bytes)
    {
        if (bytes < sizeof(m_Inline))
            m_Data = m_Inline;
        else
            m_Data = m_Heap = static_cast<uint8_t*>(CORVA_MALLOC(kMemTempAlloc, bytes));
    }
    ~Scratch()
    {
        if (m_Heap != nullptr)
            CORVA_FREE(kMemTempAlloc, m_Heap);
    }
    // A copy would free the same heap block twice, or keep m_Data pointing into the other object's
    // inline bytes.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    uint8_t* Data() { return m_Data; }
    template <class T> T* As() { return reinterpret_cast<T*>(m_Data); }

private:
    // The alignment lets As() hand the bytes out as 32-bit words or floats.
    alignas(16) uint8_t m_Inline[2000];
    uint8_t* m_Heap = nullptr;
    uint8_t* m_Data = nullptr;
};

// Truncation toward zero that stays defined for NaN and out-of-range floats.
int32_t ToInt(float value)
{
    if (!(value == value))
        return 0;
    // The literal rounds to 2147483648.0f, the first float that no longer fits. The largest float
    // below it is 2147483520, so what passes this test and the next converts without overflow.
    if (value >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Truncates like ToInt, with a floor of zero: 3.9 gives 3, while -2.0 and NaN both fail the first
// test and give 0. The upper literal rounds to 4294967296.0f, so values from there on saturate.
uint32_t ToUInt(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967295.0f)
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(value);
}

// One 32-bit word of a value in its uniform's type.
uint32_t Converted(float value, int32_t type)
{
    uint32_t bits;
    if (type == kGlslValueInt || type == kGlslValueBool)
    {
        // A bool takes the same truncation as an int: 0.5 becomes 0 and reads as false, 2.7
        // becomes 2, which GL takes as true because it is not zero.
        const int32_t converted = ToInt(value);
        std::memcpy(&bits, &converted, 4);
    }
    else if (type == kGlslValueUInt)
        bits = ToUInt(value);
    else
        std::memcpy(&bits, &value, 4);
    return bits;
}

// memcpy keeps the read defined whatever the alignment of the position in the byte stream.
float ReadFloat(const uint8_t* at)
{
    float value;
    std::memcpy(&value, at, 4);
    return value;
}

uint32_t ReadU32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// Packs count elements of columns values (each element at sourceStride
// bytes) as words of the uniform's type.
void Pack(int32_t type, int columns, int count, const uint8_t* data, size_t sourceStride, uint32_t* out)
{
    // The output is always tight, whatever the source stride. Float3 elements 16 bytes apart are
    // read as 12 bytes each, the 4 behind them are skipped, and element 1 lands at word 3.
    const size_t elementBytes = size_t(columns) * 4;
    if (type == kGlslValueFloat)
    {
        // Floats need no conversion, so a tight source is one copy and a spaced one is a copy per
        // element. Other types go word by word through Converted.
        if (sourceStride == elementBytes)
            std::memcpy(out, data, size_t(count) * elementBytes);
        else
            for (int i = 0; i < count; ++i)
                std::memcpy(out + size_t(i) * size_t(columns), data + size_t(i) * sourceStride, elementBytes);
        return;
    }
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < columns; ++c)
            out[i * columns + c] = Converted(ReadFloat(data + size_t(i) * sourceStride + size_t(c) * 4), type);
}

// Bit-for-bit equality; the usual one- and four-word values without a call.
bool SameBits(const void* a, const void* b, size_t bytes)
{
    // Comparing bits instead of floats means a NaN equals itself and is not sent again on each
    // draw, while 0.0 and -0.0 count as different and cause an upload.
    if (bytes == 16)
    {
        uint64_t x[2];
        uint64_t y[2];
        std::memcpy(x, a, 16);
        std::memcpy(y, b, 16);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
    }
    if (bytes == 4)
    {
        uint32_t x;
        uint32_t y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        return x == y;
    }
    if (bytes == 64)
    {
        // Word by word into one accumulator: no copies on the stack.
        const auto* x = static_cast<const unsigned char*>(a);
        const auto* y = static_cast<const unsigned char*>(b);
        uint64_t difference = 0;
        for (size_t offset = 0; offset < 64; offset += 8)
        {
            uint64_t wordX, wordY;
            std::memcpy(&wordX, x + offset, 8);
            std::memcpy(&wordY, y + offset, 8);
            difference |= wordX ^ wordY;
        }
        return difference == 0;
    }
    return std::memcmp(a, b, bytes) == 0;
}

// One 4 x 4 matrix, column-major as it stands in the values. With a slot in
// the store, skipped when GL holds those bits already (a program keeps its
// uniforms while others are bound).
[[gnu::always_inline]] inline void UploadMatrix4GLES(const EntryPointsGLES& gl, GLint location, bool asVectors,
                                                     const uint8_t* data)
{
    const GLfloat* values = reinterpret_cast<const GLfloat*>(data);
    // A matrix whose uniform is declared as an array of four vec4 has to be set through the vector
    // call, as GL refuses a matrix call on a vector uniform. The bytes are the same either way,
    // one vec4 per column.
    if (asVectors)
        gl.Uniform4fv(location, 4, values);
    else
        gl.UniformMatrix4fv(location, 1, GL_FALSE, values);
}

[[gnu::always_inline]] inline void SetStoredMatrix4GLES(const EntryPointsGLES& gl, GLint location, bool asVectors,
                                                        const uint8_t* data, float* slot)
{
    if (SameBits(slot, data, 64))
        return;
    // The slot changes only together with an upload. Writing it without the GL call would make a
    // later compare skip a value GL never received.
    std::memcpy(slot, data, 64);
    UploadMatrix4GLES(gl, location, asVectors, data);
}

// One plain float4 against its slot in the store.
[[gnu::always_inline]] inline void SetFloat4GLES(const EntryPointsGLES& gl, GLint location, const uint8_t* data,
                                                 float* slot)
{
    // The GL call acts on the current program, so the program that owns both the location and the
    // slot must be bound before this runs.
    if (SameBits(slot, data, 16))
        return;
    std::memcpy(slot, data, 16);
    gl.Uniform4fv(location, 1, reinterpret_cast<const GLfloat*>(data));
}

// The words must already be in the uniform's type, as GL rejects a float call on an integer
// uniform. Bools go through the integer calls, which GL allows. The count is in array elements,
// not words: two float3 are count 2 and six words.
void UploadPlain(const EntryPointsGLES& gl, GLint location, int columns, int32_t type, int count, const uint32_t* words)
{
    const GLfloat* f = reinterpret_cast<const GLfloat*>(words);
    const GLint* i = reinterpret_cast<const GLint*>(words);
    const GLuint* u = words;
    if (type == kGlslValueInt || type == kGlslValueBool)
    {
        switch (columns)
        {
        case 1:
            gl.Uniform1iv(location, count, i);
            break;
        case 2:
            gl.Uniform2iv(location, count, i);
            break;
        case 3:
            gl.Uniform3iv(location, count, i);
            break;
        default:
            gl.Uniform4iv(location, count, i);
            break;
        }
    }
    else if (type == kGlslValueUInt)
    {
        switch (columns)
        {
        case 1:
            gl.Uniform1uiv(location, count, u);
            break;
        case 2:
            gl.Uniform2uiv(location, count, u);
            break;
        case 3:
            gl.Uniform3uiv(location, count, u);
            break;
        default:
            gl.Uniform4uiv(location, count, u);
            break;
        }
    }
    else
    {
        switch (columns)
        {
        case 1:
            gl.Uniform1fv(location, count, f);
            break;
        case 2:
            gl.Uniform2fv(location, count, f);
            break;
        case 3:
            gl.Uniform3fv(location, count, f);
            break;
        default:
            gl.Uniform4fv(location, count, f);
            break;
        }
    }
}

// Scalars and vectors (sourceStride 4 or 16 bytes per element).
void SetValues(const GpuProgramParameters::ValueParameter& parameter, int count, const uint8_t* data,
               size_t sourceStride, float* storeSlot, ConstantBuffersGLES* buffers, int bufferIndex,
               const BlockMemberStrideGLES* stride)
{
    // The clamp bounds an element to four words, which the four-word buffer further down relies
    // on.
    const int columns = std::clamp<int>(parameter.columnCount, 1, 4);
    // Without buffers, parameter.index is a GL uniform location. With them it is a byte offset
    // inside the block, and the store is not consulted.
    if (buffers == nullptr)
    {
        const size_t words = size_t(count) * size_t(columns);
        // Sixteen float4 are 64 words and are still compared; seventeen are 68 and take the path
        // below, which uploads without comparing.
        if (words <= kCompareLimit)
        {
            // Floats packed as they stand are compared in place.
            const bool asTheyStand = parameter.type == kGlslValueFloat && sourceStride == size_t(columns) * 4;
            uint32_t packed[kCompareLimit];
            const uint32_t* words32 = reinterpret_cast<const uint32_t*>(data);
            if (!asTheyStand)
            {
                // Converting before the compare means the store holds what GL holds. An int
                // uniform set to 2.1 and then 2.9 is 2 both times, so the second upload is
                // skipped.
                Pack(parameter.type, columns, count, data, sourceStride, packed);
                words32 = packed;
            }
            if (storeSlot != nullptr)
            {
                if (SameBits(storeSlot, words32, words * 4))
                    return;
                std::memcpy(storeSlot, words32, words * 4);
            }
            UploadPlain(ApiLayerGLES::GetCurrent()->GL(), parameter.index, columns, parameter.type, count, words32);
            return;
        }
        const EntryPointsGLES& gl = ApiLayerGLES::GetCurrent()->GL();
        Scratch scratch(words * 4);
        uint32_t* packed = scratch.As<uint32_t>();
        Pack(parameter.type, columns, count, data, sourceStride, packed);
        // Nothing is compared here, but the store must still follow GL: a later, shorter set of
        // the same array does compare. After 20 float4, a set of 4 is checked against the first 16
        // words written here.
        if (storeSlot != nullptr)
            std::memcpy(storeSlot, packed, words * 4);
        UploadPlain(gl, parameter.index, columns, parameter.type, count, packed);
        return;
    }
    const size_t elementBytes = size_t(columns) * 4;
    // A member that is not an array gets one element, whatever the count, and exactly its own
    // bytes. A float3 writes 12, so a float packed right behind it in the block keeps its value.
    if (parameter.arraySize <= 0)
    {
        uint32_t packed[4];
        Pack(parameter.type, columns, 1, data, sourceStride, packed);
        buffers->SetData(bufferIndex, size_t(parameter.index), packed, elementBytes);
        return;
    }
    // Arrays at the block's element stride, each element padded with zeros.
    const size_t elementStride = std::max<size_t>(
        stride != nullptr && stride->arrayStride > 0 ? size_t(stride->arrayStride) : kDefaultStride, elementBytes);
    // The stride is never less than an element, so elements cannot overlap. Three floats at stride
    // 16 take 48 bytes, with the values at 0, 16 and 32.
    Scratch scratch(size_t(count) * elementStride);
    // Scratch bytes start undefined, so without this the gaps between elements would carry
    // leftover memory into the buffer.
    std::memset(scratch.Data(), 0, size_t(count) * elementStride);
    for (int i = 0; i < count; ++i)
        Pack(parameter.type, columns, 1, data + size_t(i) * sourceStride, sourceStride,
             reinterpret_cast<uint32_t*>(scratch.Data() + size_t(i) * elementStride));
    buffers->SetData(bufferIndex, size_t(parameter.index), scratch.Data(), size_t(count) * elementStride);
}

// Shape of a GL value type as the parameter table wants it. A vector is one row whose columns are
// its components, so a vec3 is 1 x 3; matrix tells a real matrix from such a row.
struct GLTypeInfo
{
    GLenum type;
    int32_t valueType;
    uint8_t rows;
    uint8_t columns;
    bool matrix;
};

// Samplers, images and atomic counters are left out on purpose of the lookup: finding no entry is
// what sends a uniform on to the sampler and image tests.
const GLTypeInfo kValueTypes[] = {
    {GL_FLOAT, kGlslValueFloat, 1, 1, false},
    {GL_FLOAT_VEC2, kGlslValueFloat, 1, 2, false},
    {GL_FLOAT_VEC3, kGlslValueFloat, 1, 3, false},
    {GL_FLOAT_VEC4, kGlslValueFloat, 1, 4, false},
    {GL_INT, kGlslValueInt, 1, 1, false},
    {GL_INT_VEC2, kGlslValueInt, 1, 2, false},
    {GL_INT_VEC3, kGlslValueInt, 1, 3, false},
    {GL_INT_VEC4, kGlslValueInt, 1, 4, false},
    {GL_UNSIGNED_INT, kGlslValueUInt, 1, 1, false},
    {GL_UNSIGNED_INT_VEC2, kGlslValueUInt, 1, 2, false},
    {GL_UNSIGNED_INT_VEC3, kGlslValueUInt, 1, 3, false},
    {GL_UNSIGNED_INT_VEC4, kGlslValueUInt, 1, 4, false},
    {GL_BOOL, kGlslValueBool, 1, 1, false},
    {GL_BOOL_VEC2, kGlslValueBool, 1, 2, false},
    {GL_BOOL_VEC3, kGlslValueBool, 1, 3, false},
    {GL_BOOL_VEC4, kGlslValueBool, 1, 4, false},
    // GL_FLOAT_MATcxr: c columns, r rows.
    {GL_FLOAT_MAT2, kGlslValueFloat, 2, 2, true},
    {GL_FLOAT_MAT3, kGlslValueFloat, 3, 3, true},
    {GL_FLOAT_MAT4, kGlslValueFloat, 4, 4, true},
    {GL_FLOAT_MAT2x3, kGlslValueFloat, 3, 2, true},
    {GL_FLOAT_MAT2x4, kGlslValueFloat, 4, 2, true},
    {GL_FLOAT_MAT3x2, kGlslValueFloat, 2, 3, true},
    {GL_FLOAT_MAT3x4, kGlslValueFloat, 4, 3, true},
    {GL_FLOAT_MAT4x2, kGlslValueFloat, 2, 4, true},
    {GL_FLOAT_MAT4x3, kGlslValueFloat, 3, 4, true},
};

// Null means the type is not a plain value, which callers treat as an ordinary answer and not as
// an error.
const GLTypeInfo* FindValueType(GLenum type)
{
    for (const GLTypeInfo& info : kValueTypes)
        if (info.type == type)
            return &info;
    return nullptr;
}

// isBuffer is written on every path, including when the answer is false, so a caller's variable
// never keeps an earlier uniform's result.
bool IsImageType(GLenum type, bool& isBuffer)
{
    static const GLenum kImages[] = {
        GL_IMAGE_2D,
        GL_IMAGE_3D,
        GL_IMAGE_CUBE,
        GL_IMAGE_BUFFER,
        GL_IMAGE_2D_ARRAY,
        GL_INT_IMAGE_2D,
        GL_INT_IMAGE_3D,
        GL_INT_IMAGE_CUBE,
        GL_INT_IMAGE_BUFFER,
        GL_INT_IMAGE_2D_ARRAY,
        GL_UNSIGNED_INT_IMAGE_2D,
        GL_UNSIGNED_INT_IMAGE_3D,
        GL_UNSIGNED_INT_IMAGE_CUBE,
        GL_UNSIGNED_INT_IMAGE_BUFFER,
        GL_UNSIGNED_INT_IMAGE_2D_ARRAY,
    };
    isBuffer = type == GL_IMAGE_BUFFER || type == GL_INT_IMAGE_BUFFER || type == GL_UNSIGNED_INT_IMAGE_BUFFER;
    return std::find(std::begin(kImages), std::end(kImages), type) != std::end(kImages);
}

// Answers -1 for inputs with no counterpart here, such as the adjacency types; CompileAndLink then
// gives up the program.
int PrimitiveOfInputType(GLint type)
{
    switch (type)
    {
    case GL_POINTS:
        return kPrimitivePoints;
    case GL_LINES:
        return kPrimitiveLines;
    case GL_LINE_STRIP:
        return kPrimitiveLineStrip;
    case GL_TRIANGLES:
        return kPrimitiveTriangles;
    case GL_TRIANGLE_STRIP:
        return kPrimitiveTriangleStrip;
    default:
        return -1;
    }
}

int32_t PropertyID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

// An atomic counter whose name ended in "_counter", kept under the name without that suffix so it
// can be matched to a storage block. A binding of -1 means its counter buffer could not be
// resolved.
struct Counter
{
    core::string name{kMemTempAlloc};
    int binding;
    int offset;
};

// One binding point of the storage block table. The two -1 defaults mean that no counter of the
// same name was found.
struct StorageBlock
{
    core::string name{kMemTempAlloc};
    int binding = 0;
    int counterBinding = -1;
    int counterOffset = -1;
};
} // namespace

// On false the three outputs are left untouched. A vector reports 1 row and its component count as
// columns, so rows alone does not tell it from a matrix of one row.
bool DescribeValueTypeGLES(GLenum type, int32_t& valueType, int& rows, int& columns)
{
    const GLTypeInfo* info = FindValueType(type);
    if (info == nullptr)
        return false;
    valueType = info->valueType;
    rows = info->rows;
    columns = info->columns;
    return true;
}

bool IsImageTypeGLES(GLenum type)
{
    bool isBuffer = false;
    return IsImageType(type, isBuffer);
}

// Has to run before the program is linked, because GL applies attribute locations at the next link
// and ignores them until then. It also needs a current API layer, which it uses without a test.
bool BindAttributeLocationsGLES(const core::string& vertexText, GLuint program, uint32_t& channelMask)
{
    const EntryPointsGLES& gl = ApiLayerGLES::GetCurrent()->GL();
    const int limit = GetGraphicsCaps().gles.maxVertexAttributes;
    int rows[kVertexAttributeNameCountGLES];
    const int found = ScanVertexAttributesGLES(vertexText, rows);
    channelMask = 0;
    for (int i = 0; i < found; ++i)
    {
        // With a limit of 16, places 0 to 15 are bound and i == 16 fails. The mask then holds the
        // channels gathered so far.
        if (i >= limit)
        {
            LogReportFormat(kLogModeError, 0, "Shader uses too many vertex attributes for this platform (max is %i)",
                            limit);
            return false;
        }
        // The scan yields row numbers of the name table, not names, so each one is looked up here.
        const VertexAttributeNameGLES& row = kVertexAttributeNamesGLES[rows[i]];
        gl.BindAttribLocation(program, GLuint(i), row.name);
        // The location is the attribute's place in the scan, the mask bit its channel, and the two
        // may differ: a row found at place 2 with channel 5 gets location 2 and sets bit 5.
        channelMask |= 1u << row.channel;
    }
    return true;
}

// Edits a temporary copy and leaves the caller's text as it was. The compile status is not asked
// for here; CompileAndLink does that through CheckShader once the stages have been created.
GLuint CompileFragmentShaderGLES(const core::string& fragmentText)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    core::string text(fragmentText, kMemTempAlloc);
    if (gles.level >= 1 && gles.level <= 4)
        text = InsertFragmentPrecisionGLES(text, gles.hasHighPrecisionFragment);
    if (gles.isAdreno)
        text = InsertAdrenoDefineGLES(text);
    return ApiLayerGLES::GetCurrent()->CreateShader(kShaderTypeFragment, text.c_str());
}

// Builds the parameter table by asking the linked program. Blocks come first because uniforms
// refer to them by index, and counters are gathered during the uniform walk because the storage
// blocks claim them afterwards. The program must be current, since sampler units are set on the
// way. memberStrides may be null. A false result leaves the table partly filled.
bool FillUniformParametersGLES(GLuint program, GpuProgramParameters& parameters, dynamic_array<int32_t>* propertyNames,
                               dynamic_array<BlockMemberStrideGLES>* memberStrides)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool uniformBuffers = caps.gles.hasUniformBuffer;
    const bool compute = (caps.shaderCaps & kShaderCapsCompute) != 0;
    ApiLayerGLES& api = *ApiLayerGLES::GetCurrent();
    const EntryPointsGLES& gl = api.GL();
    char name[kNameBufferSize];

    // Uniform blocks, bound to the binding point of their index.
    if (uniformBuffers)
    {
        // Starting empty and adding one entry per block keeps a buffer's position in this list
        // equal to its GL block index, which the uniform walk below uses to pick the buffer.
        parameters.m_ConstantBuffers.clear();
        GLint blocks = 0;
        gl.GetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint i = 0; i < blocks; ++i)
        {
            GLsizei length = 0;
            name[0] = '\0';
            gl.GetActiveUniformBlockName(program, GLuint(i), GLsizei(sizeof(name)), &length, name);
            // length was preset to 0, so a call that fails leaves an empty name and not the
            // previous block's.
            name[std::clamp<GLsizei>(length, 0, GLsizei(sizeof(name) - 1))] = '\0';
            // The device caches 64 binding points and the driver has fewer:
            // a block past them could not be bound.
            const int limit = std::min(caps.gles.maxUniformBufferBindings, kCachedUniformBufferBindingsGLES);
            // With 36 binding points available, blocks 0 to 35 pass and block 36 ends the whole
            // fill.
            if (i >= limit)
            {
                LogReportFormat(kLogModeError, 0,
                                "GLSL: uniform block '%s' needs binding point %d, past the %d available", name, int(i),
                                limit);
                return false;
            }
            GLint size = 0;
            gl.GetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            GpuProgramParameters::ConstantBuffer& buffer = parameters.m_ConstantBuffers.push_back();
            buffer = GpuProgramParameters::ConstantBuffer();
            buffer.nameID = PropertyID(name);
            buffer.size = size;
            buffer.bindIndex = i;
            // Only the first 15 characters are compared, the full length of the prefix, so a block
            // name may carry a suffix behind it.
            buffer.kind = std::strncmp(name, "CorvaInstancing", 15) == 0
                              ? GpuProgramParameters::kConstantBufferInstancing
                              : GpuProgramParameters::kConstantBufferOrdinary;
            // Blocks without an explicit binding start at point 0 in GL and would all read the
            // same buffer. The point set here is the one recorded in bindIndex.
            gl.UniformBlockBinding(program, GLuint(i), GLuint(i));
        }
    }

    // Counter-buffer bindings by resource index.
    dynamic_array<int> counterBindings(kMemTempAlloc);
    // A counter uniform reports the index of its counter buffer in GL's list, not a binding point.
    // This array translates: index 1 may turn out to be binding 4.
    if (compute)
    {
        GLint count = 0;
        gl.GetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
        for (GLint i = 0; i < count; ++i)
        {
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            gl.GetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 1, &property, 1, nullptr, &binding);
            counterBindings.push_back(binding);
        }
    }

    dynamic_array<Counter> counters(kMemTempAlloc);
    GLint uniforms = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    // Units are handed out from 0 in the order samplers are met, and advance only when a sampler
    // is accepted.
    int textureUnit = 0;
    UniformNameGLES parsed;
    for (GLint u = 0; u < uniforms; ++u)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        name[0] = '\0';
        gl.GetActiveUniform(program, GLuint(u), GLsizei(sizeof(name)), &length, &arraySize, &type, name);
        length = std::clamp<GLsizei>(length, 0, GLsizei(sizeof(name) - 1));
        name[length] = '\0';
        // Built-in uniforms belong to GL and cannot be set, so they get no parameter.
        if (std::strncmp(name, "gl_", 3) == 0)
            continue;

        GLint location = gl.GetUniformLocation(program, name);
        int block = -1;
        GLint arrayStride = 0;
        GLint matrixStride = 0;
        // No location means the uniform lives in a block or is an atomic counter. From here on
        // location holds a byte offset and block the index of its block, or -1 if it has none.
        if (location == -1 && uniformBuffers)
        {
            const GLuint index = GLuint(u);
            GLint offset = 0;
            gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
            gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &arrayStride);
            gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_MATRIX_STRIDE, &matrixStride);
            location = offset;
            // An atomic counter is in no uniform block, so block is reused for the index of its
            // counter buffer. The counter branch below turns that into a binding and leaves the
            // loop pass, so it is not mistaken for a uniform block.
            if (block < 0 && compute)
            {
                const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                gl.GetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &block);
            }
        }

        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            // The suffix is 8 characters and at least one must stand before it, hence 9.
            // "bufA_counter" has 12 and is kept as "bufA". Counters named otherwise get no
            // parameter.
            if (compute && length >= 9 && std::strcmp(name + length - 8, "_counter") == 0)
            {
                Counter& counter = counters.push_back();
                counter.name.assign(name, size_t(length) - 8);
                counter.binding = block >= 0 && size_t(block) < counterBindings.size() ? counterBindings[block] : -1;
                counter.offset = location;
            }
            continue;
        }

        ParseUniformNameGLES(name, size_t(length), arraySize, type, parsed);
        // A refused uniform is logged and left out, but the fill goes on and can still succeed.
        if (parsed.refused)
        {
            LogReportFormat(kLogModeError, 0, "GLSL: unsupported array parameter '%s'", parsed.name.c_str());
            continue;
        }
        // Points into parsed, which the next pass overwrites, so it is good only for this uniform.
        const char* parameterName = parsed.name.c_str();
        // -1 puts the parameter in the program's own list of plain values, where its index is a
        // location.
        const int constantBuffer = block >= 0 && size_t(block) < parameters.m_ConstantBuffers.size() ? block : -1;

        if (const GLTypeInfo* info = FindValueType(parsed.type))
        {
            // The parsed type and array size are used, not GL's, because a matrix may be declared
            // as a vector array and has to be registered as the matrix it stands for.
            if (info->matrix)
                parameters.AddMatrixParam(parameterName, location, parsed.arraySize, info->valueType, info->rows,
                                          info->columns, constantBuffer,
                                          parsed.storedAsVectors ? kGlslFlagMatrixAsVectors : 0, propertyNames);
            else
                parameters.AddVectorParam(parameterName, location, parsed.arraySize, info->valueType, info->columns,
                                          constantBuffer, propertyNames);
            // location is the member's byte offset here. Together with the block index it is the
            // key by which FillParameters finds the stride again once the table has been sorted.
            if (constantBuffer >= 0 && memberStrides != nullptr)
            {
                BlockMemberStrideGLES stride{constantBuffer, location, arrayStride, matrixStride};
                // A matrix flattened into vectors: its columns are the
                // vector array's elements.
                if (parsed.storedAsVectors)
                {
                    // A 4 x 4 kept as vec4[4] with an array stride of 16 gets a matrix stride of
                    // 16 and an array stride of 64, the distance from one whole matrix to the
                    // next.
                    stride.matrixStride = arrayStride > 0 ? arrayStride : kDefaultStride;
                    stride.arrayStride = stride.matrixStride * info->columns;
                }
                memberStrides->push_back(stride);
            }
            continue;
        }

        const int dimension = api.Tables().GetSamplerDimension(type);
        if (dimension >= 0)
        {
            const int unit = textureUnit++;
            // The sampler keeps this unit as part of the program's state, so it is set once here
            // and not on each draw.
            gl.Uniform1i(location, unit);
            // The top bit marks a buffer texture among the buffer parameters: unit 3 is stored as
            // 0x80000003. Storage block bindings in the same list are never negative, so the two
            // cannot be confused.
            if (dimension == kTexDimBufferGLES)
                parameters.AddBufferParam(parameterName, int32_t(uint32_t(unit) | 0x80000000u), -1, -1, propertyNames);
            else
                parameters.AddTextureParam(parameterName, unit, -1, dimension, propertyNames);
            continue;
        }

        bool bufferImage = false;
        if (IsImageType(type, bufferImage))
        {
            GLint unit = 0;
            // In OpenGL ES an image unit is fixed by the shader's binding layout and cannot be
            // assigned from outside, so it is read back instead of handed out as for samplers.
            gl.GetUniformiv(program, location, &unit);
            // Bit 30 marks a buffer image: unit 2 becomes 0x40000002.
            if (bufferImage)
                unit |= 1 << 30;
            parameters.AddUAVParam(parameterName, unit, unit, propertyNames);
        }
    }

    // Storage blocks by binding, empty bindings included; a counter of the
    // same name travels with its block.
    if (compute)
    {
        dynamic_array<StorageBlock> table(kMemTempAlloc);
        GLint count = 0;
        gl.GetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
        for (GLint i = 0; i < count; ++i)
        {
            GLsizei length = 0;
            name[0] = '\0';
            gl.GetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), GLsizei(sizeof(name)), &length,
                                      name);
            name[std::clamp<GLsizei>(length, 0, GLsizei(sizeof(name) - 1))] = '\0';
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            gl.GetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &property, 1, nullptr, &binding);
            // A binding no driver hands out would grow the table without end.
            if (binding < 0 ||
                binding >= std::max(caps.gles.maxStorageBufferBindings, kCachedStorageBufferBindingsGLES))
                continue;
            // The table is indexed by binding, so blocks at 0 and 3 make four entries, and GL may
            // report them in either order.
            if (size_t(binding) >= table.size())
                table.resize(size_t(binding) + 1);
            StorageBlock& entry = table[size_t(binding)];
            entry.name.assign(name);
            entry.binding = binding;
            for (size_t c = 0; c < counters.size(); ++c)
            {
                if (counters[c].name == entry.name)
                {
                    entry.counterBinding = counters[c].binding;
                    entry.counterOffset = counters[c].offset;
                    // A matched counter is removed so that the last loop does not add it a second
                    // time. The erase shifts the entries behind it, which the break makes
                    // harmless.
                    counters.erase(counters.begin() + c);
                    break;
                }
            }
        }
        for (const StorageBlock& entry : table)
            parameters.AddBufferParam(entry.name.c_str(), entry.binding, entry.counterBinding, entry.counterOffset,
                                      propertyNames);
        // Counters left over have no storage block. Their index of -1 is what
        // ApplyBufferParametersGLES checks to skip them.
        for (const Counter& counter : counters)
            parameters.AddBufferParam(counter.name.c_str(), -1, counter.binding, counter.offset, propertyNames);
    }

    // Comes last, as it settles the final order of the parameters. Positions taken before this
    // call would not match the ones used in the value stream.
    parameters.Finish();
    return true;
}

// Runs the whole creation and reports through m_Failed and the creation record, not by throwing.
// The steps depend on each other: the table needs the linked program, the value layout needs the
// table, and the classification needs the layout.
GlslGpuProgramGLES::GlslGpuProgramGLES(int32_t programType, const char* text, size_t length,
                                       GlslProgramCreationGLES& creation)
{
    (void)programType;
    m_DeviceValue = kGpuProgramKindGLSL;
    m_Failed = false;
    // Empty text is not a failure: the object simply has no GL program, and FillParameters and
    // ApplyGpuProgram have nothing to do for it.
    if (length == 0)
        return;
    // Assume failure until the last check has passed, so each early return below leaves the
    // program marked as failed.
    m_Failed = true;
    const char* shaderName = creation.shaderName != nullptr ? creation.shaderName : "<unknown>";
    uint32_t channelMask = 0;
    if (!Create(text, length, channelMask))
    {
        PrintfConsole("Note: Creation of internal variant of shader '%s' failed.\n", shaderName);
        return;
    }
    creation.channelMask = channelMask;
    // The linked program is the truth about its uniforms: the parameters are
    // built fresh from it (a serialized record's indices belong to no GL
    // program), and a caller's record receives a copy rather than being kept,
    // since it may not outlive the program.
    m_Parameters = CORVA_NEW(GpuProgramParameters, kMemShader)();
    if (!FillParameters(m_Program, *m_Parameters, creation.propertyNames))
        return;
    // Assigns the store offsets that ClassifyPlainValues copies, so the two calls cannot change
    // places.
    if (!LayoutParameterValues(m_ValueLayout, *m_Parameters))
        return;
    ClassifyPlainValues();
    if (creation.parameters != nullptr)
        *creation.parameters = *m_Parameters;
    // The GL program and the caller's parameter copy exist by now. Only the flag tells that the
    // program must not be used, and the GL objects stay until the destructor.
    if (int(m_Parameters->m_Textures.size()) > GetGraphicsCaps().maxTexUnits)
    {
        PrintfConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                      shaderName);
        return;
    }
    m_Failed = false;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    // Without a current layer there is nothing to delete GL names through, so they are skipped,
    // but the parameters are plain memory and are freed either way.
    if (ApiLayerGLES* api = ApiLayerGLES::GetCurrent())
    {
        const EntryPointsGLES& gl = api->GL();
        for (GLuint shader : m_Shaders)
            if (shader != 0 && shader != kInvalidNameGLES)
                gl.DeleteShader(shader);
        api->DeleteProgram(m_Program);
    }
    if (m_Parameters != nullptr)
        CORVA_DELETE(m_Parameters, kMemShader);
}

// The clip distance mask comes from the vertex text and is 0 where the device lacks the feature.
// It is kept for ApplyGpuProgram, which hands it over each time the program is bound.
bool GlslGpuProgramGLES::Create(const char* text, size_t length, uint32_t& channelMask)
{
    GlslStagesGLES stages;
    SplitGlslStagesGLES(text, length, stages);
    m_ClipDistanceMask = GetGraphicsCaps().gles.hasClipDistance ? ScanClipDistanceMaskGLES(stages.vertex) : 0;
    return CompileAndLink(stages.vertex, stages.fragment, stages.geometry, stages.hull, stages.domain, channelMask);
}

// Tests the device's abilities before creating a single shader, then compiles, links and reads
// back what only a linked program can tell. After a failure m_Program is 0, while shaders already
// created stay in m_Shaders for the destructor to delete.
bool GlslGpuProgramGLES::CompileAndLink(const core::string& vertex, const core::string& fragment,
                                        const core::string& geometry, const core::string& hull,
                                        const core::string& domain, uint32_t& channelMask)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    ApiLayerGLES* layer = ApiLayerGLES::GetCurrent();
    if (layer == nullptr || GetDeviceStateGLES() == nullptr)
    {
        ReportError("GLSL program creation needs the OpenGL ES device");
        return false;
    }
    ApiLayerGLES& api = *layer;
    if (!geometry.empty() && (caps.shaderCaps & kShaderCapsGeometry) == 0)
        return false;
    // Either tessellation stage alone is enough to need the capability.
    if ((!hull.empty() || !domain.empty()) && (caps.shaderCaps & kShaderCapsTessellation) == 0)
        return false;

    if (!vertex.empty())
    {
        if (!caps.gles.hasVertexTextures &&
            (vertex.find("texture2D") != core::string::npos || vertex.find("tex2D") != core::string::npos))
            ReportError("GLES20: vprog textures are used, but not supported.\n");
        else
        {
            core::string patched(vertex, kMemTempAlloc);
            if (caps.gles.isAdreno)
                patched = InsertAdrenoDefineGLES(patched);
            if (!caps.gles.hasVertexTextures && caps.gles.isNVIDIA)
                patched = RemoveExternalImageExtensionGLES(patched);
            m_Shaders[kShaderStageVertex] = api.CreateShader(kShaderTypeVertex, patched.c_str());
        }
    }
    if (!fragment.empty())
        m_Shaders[kShaderStageFragment] = CompileFragmentShaderGLES(fragment);
    if (!geometry.empty())
        m_Shaders[kShaderStageGeometry] = api.CreateShader(kShaderTypeGeometry, geometry.c_str());
    if (!hull.empty())
        m_Shaders[kShaderStageHull] = api.CreateShader(kShaderTypeHull, hull.c_str());
    if (!domain.empty())
        m_Shaders[kShaderStageDomain] = api.CreateShader(kShaderTypeDomain, domain.c_str());

    bool compiled = true;
    // Status is asked for only after the stages have been created, so a driver that compiles in
    // the background can work on them side by side. The loop does not stop at the first failure,
    // so each broken stage gets its check.
    for (int stage = kShaderStageVertex; stage < kShaderStageCount; ++stage)
        if (m_Shaders[stage] != 0 && !api.CheckShader(m_Shaders[stage]))
            compiled = false;
    if (!compiled)
        return false;

    // The order is vertex, hull, domain, geometry, fragment. The shader names share one type, so
    // the compiler would not notice two of them swapped.
    m_Program = api.CreateGraphicsProgram(m_Shaders[kShaderStageVertex], m_Shaders[kShaderStageHull],
                                          m_Shaders[kShaderStageDomain], m_Shaders[kShaderStageGeometry],
                                          m_Shaders[kShaderStageFragment]);
    // Sits between creation and linking because GL takes attribute locations into account only
    // when it links.
    BindAttributeLocationsGLES(vertex, m_Program, channelMask);
    api.LinkProgram(m_Program);
    if (!api.CheckProgram(m_Program))
    {
        m_Program = 0;
        return false;
    }

    m_StagePresent[kShaderStageVertex] = 1;
    m_StagePresent[kShaderStageFragment] = 1;
    m_StagePresent[kShaderStageGeometry] = geometry.empty() ? 0 : 1;
    m_StagePresent[kShaderStageHull] = hull.empty() ? 0 : 1;
    m_StagePresent[kShaderStageDomain] = domain.empty() ? 0 : 1;
    const EntryPointsGLES& gl = api.GL();
    // Patch size and geometry input type are results of linking, and GL raises an error if they
    // are asked for earlier. m_PatchSize goes along each time the program is bound.
    if (!hull.empty())
        gl.GetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &m_PatchSize);
    if (!geometry.empty())
    {
        GLint inputType = 0;
        gl.GetProgramiv(m_Program, GL_GEOMETRY_INPUT_TYPE, &inputType);
        const int topology = PrimitiveOfInputType(inputType);
        if (topology < 0)
        {
            ReportError("GLSL shader program has a geometry shader with unsupported primitive input type");
            // Clearing the name after the delete keeps the destructor from deleting the same
            // program again.
            api.DeleteProgram(m_Program);
            m_Program = 0;
            return false;
        }
        m_GeometryInputTopology = topology;
    }
    return true;
}

// Fills the table from the program and then reorders the member strides to match it. Program 0
// counts as success and leaves the table as it was.
bool GlslGpuProgramGLES::FillParameters(GLuint program, GpuProgramParameters& parameters,
                                        dynamic_array<int32_t>* propertyNames)
{
    if (program == 0)
        return true;
    DeviceStateGLES& state = *GetDeviceStateGLES();
    // Bound before the fill because the fill sets sampler units, and GL's uniform calls act on the
    // current program.
    SetProgramGLES(state, program, HasTessellation(), m_PatchSize, 0);
    m_MemberStrides.clear();
    if (!FillUniformParametersGLES(program, parameters, propertyNames, &m_MemberStrides))
        return false;

    // The strides in the parameters' final (sorted) order, per buffer.
    dynamic_array<BlockMemberStrideGLES> ordered(kMemGfxDevice);
    m_MemberStrideStarts.clear();
    for (size_t b = 0; b < parameters.m_ConstantBuffers.size(); ++b)
    {
        const GpuProgramParameters::ConstantBuffer& buffer = parameters.m_ConstantBuffers[b];
        // Two buffers with 3 and 2 values get starts 0 and 3 in one list of five strides, so
        // buffer b's value i is found at start[b] + i.
        m_MemberStrideStarts.push_back(uint32_t(ordered.size()));
        for (const GpuProgramParameters::ValueParameter& value : buffer.values)
        {
            // The zeros stand for no recorded stride and make the writers fall back to their
            // defaults.
            BlockMemberStrideGLES found{int32_t(b), value.index, 0, 0};
            // Block and byte offset together identify a member, and both survive the sorting,
            // unlike its position in GL's own order.
            for (const BlockMemberStrideGLES& stride : m_MemberStrides)
                if (stride.constantBuffer == int32_t(b) && stride.offset == value.index)
                    found = stride;
            ordered.push_back(found);
        }
        SetConstantBufferInfoGLES(state, buffer.nameID, buffer.size);
    }
    // Replaces the list in GL's order. From here a member's stride sits at the same position as
    // its parameter, which lets ApplyValueParametersGLES index both alike.
    m_MemberStrides = ordered;
    return true;
}

// Scalars stand 4 bytes apart in the value stream.
void SetScalarUniformsGLES(const GpuProgramParameters::ValueParameter& parameter, int count, const uint8_t* data,
                           float* storeSlot, ConstantBuffersGLES* buffers, int bufferIndex,
                           const BlockMemberStrideGLES* stride)
{
    SetValues(parameter, count, data, 4, storeSlot, buffers, bufferIndex, stride);
}

// Vectors stand 16 bytes apart in the value stream whatever their width, so a float2 is followed
// by 8 bytes that Pack skips.
void SetVectorUniformsGLES(const GpuProgramParameters::ValueParameter& parameter, int count, const uint8_t* data,
                           float* storeSlot, ConstantBuffersGLES* buffers, int bufferIndex,
                           const BlockMemberStrideGLES* stride)
{
    SetValues(parameter, count, data, 16, storeSlot, buffers, bufferIndex, stride);
}

// Source matrices are always 64 bytes with columns 16 apart, even for a 3 x 3. Shapes other than 3
// x 3 and 4 x 4 are dropped without a message. The count must be at least 1, as the block path
// computes with count - 1; ApplyValueEntryGLES sees to that.
void SetMatrixUniformsGLES(const GpuProgramParameters::ValueParameter& parameter, int count, const uint8_t* data,
                           ConstantBuffersGLES* buffers, int bufferIndex, const BlockMemberStrideGLES* stride)
{
    const int size = parameter.rowCount;
    if (size != parameter.columnCount || (size != 3 && size != 4))
        return;
    const bool asVectors = (parameter.flags & kGlslFlagMatrixAsVectors) != 0;
    if (buffers == nullptr)
    {
        const EntryPointsGLES& gl = ApiLayerGLES::GetCurrent()->GL();
        const GLint location = parameter.index;
        if (size == 4)
        {
            // Column-major 4 x 4 floats as they stand in the values.
            const GLfloat* values = reinterpret_cast<const GLfloat*>(data);
            if (asVectors)
                gl.Uniform4fv(location, 4 * count, values);
            else
                gl.UniformMatrix4fv(location, count, GL_FALSE, values);
            return;
        }
        Scratch scratch(size_t(count) * 36);
        GLfloat* values = scratch.As<GLfloat>();
        // GL wants a 3 x 3 as nine tight floats, so the fourth float of each source column is
        // dropped. Matrix 1, column 2 is read at byte 64 + 32 = 96 and lands at float 9 + 6 = 15.
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                std::memcpy(values + i * 9 + c * 3, data + size_t(i) * 64 + size_t(c) * 16, 12);
        if (asVectors)
            gl.Uniform3fv(location, 3 * count, values);
        else
            gl.UniformMatrix3fv(location, count, GL_FALSE, values);
        return;
    }
    // Columns at the block's matrix stride, elements at its array stride
    // (std140 gives 16 and 16 x columns: a 3 x 3 takes 48 bytes).
    const size_t columnBytes = size_t(size) * 4;
    const size_t matrixStride = std::max<size_t>(
        stride != nullptr && stride->matrixStride > 0 ? size_t(stride->matrixStride) : kDefaultStride, columnBytes);
    const size_t elementStride = std::max<size_t>(
        stride != nullptr && stride->arrayStride > 0 ? size_t(stride->arrayStride) : 0, matrixStride * size_t(size));
    // Ends with the last column's own bytes, not its full stride. A single 3 x 3 at stride 16 is 2
    // x 16 + 12 = 44 bytes, so whatever follows the matrix is not overwritten.
    const size_t bytes = size_t(count - 1) * elementStride + (size_t(size) - 1) * matrixStride + columnBytes;
    Scratch scratch(bytes);
    // The fourth word behind each 3-float column is not written by the loop and would otherwise be
    // undefined.
    std::memset(scratch.Data(), 0, bytes);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < size; ++c)
            std::memcpy(scratch.Data() + size_t(i) * elementStride + size_t(c) * matrixStride,
                        data + size_t(i) * 64 + size_t(c) * 16, columnBytes);
    buffers->SetData(bufferIndex, size_t(parameter.index), scratch.Data(), bytes);
}

namespace
{
// An entry the one-element cases leave: any count, type and shape. Answers
// the position after it.
__attribute__((noinline)) const uint8_t* ApplyValueEntryGLES(const GpuProgramParameters::ValueParameter& parameter,
                                                             uint32_t header, const uint8_t* data, float* slot,
                                                             ConstantBuffersGLES* buffers, int bufferIndex,
                                                             const BlockMemberStrideGLES* stride)
{
    const int count = int(header >> 16);
    const bool matrix = (parameter.flags & GpuProgramParameters::kFlagMatrix) != 0;
    // Sizes as they stand in the stream, which depend only on shape: 64 for a matrix of whatever
    // size, 4 for a scalar, 16 for a vector.
    const size_t elementBytes = matrix ? 64 : parameter.columnCount == 1 ? 4 : 16;
    // Taken from the full count before the clamp below, so the walk stays in step when elements
    // are dropped. Ten float4 for an array of 8 upload 8 but still advance by 160 bytes.
    const uint8_t* next = data + size_t(count) * elementBytes;
    // Never more elements than the parameter's slots hold.
    const int elements = std::min(count, std::max<int>(parameter.arraySize, 1));
    // The clamp allows at least one element even for a parameter that is no array, so this holds
    // only for a count of 0.
    if (elements <= 0)
        return next;
    if (matrix)
    {
        // The store's copy of a 4 x 4 follows what GL is given here, so that
        // a later one-element compare sees it.
        if (slot != nullptr && buffers == nullptr && parameter.rowCount == 4 && parameter.columnCount == 4)
            std::memcpy(slot, data, size_t(elements) * 64);
        SetMatrixUniformsGLES(parameter, elements, data, buffers, bufferIndex, stride);
    }
    else if (parameter.columnCount == 1)
        SetScalarUniformsGLES(parameter, elements, data, slot, buffers, bufferIndex, stride);
    else
        SetVectorUniformsGLES(parameter, elements, data, slot, buffers, bufferIndex, stride);
    return next;
}
} // namespace

// Walks one section of the stream and answers the position behind its end mark, or null when an
// entry names a position the list does not have. Values before such an entry have been applied by
// then. Without a store nothing is compared, and without buffers the values go to GL uniforms.
const uint8_t* ApplyValueParametersGLES(const dynamic_array<GpuProgramParameters::ValueParameter>& list,
                                        const uint8_t* cursor, ParameterValueLayout* store, uint32_t storeBase,
                                        ConstantBuffersGLES* buffers, int bufferIndex,
                                        const BlockMemberStrideGLES* strides)
{
    // Read once: the uploads below are calls the compiler cannot see through.
    const GpuProgramParameters::ValueParameter* const parameters = list.data();
    const size_t parameterCount = list.size();
    const uint32_t* const storeOffsets = store != nullptr ? store->offsets.data() : nullptr;
    const size_t storeOffsetCount = store != nullptr ? store->offsets.size() : 0;
    float* const storeValues = store != nullptr ? store->values.data() : nullptr;
    ApiLayerGLES* const api = ApiLayerGLES::GetCurrent();
    for (;;)
    {
        // The low half is the parameter's position, the high half its element count: 0x00030002
        // means three elements for parameter 2.
        const uint32_t header = ReadU32(cursor);
        const uint32_t index = header & 0xFFFFu;
        // Tested before the range check, because the end mark is not a position in the list and
        // would be reported as a bad entry.
        if (index == kValueBlockEnd)
            return cursor + 4;
        // The size of an entry follows from its parameter, so an unknown one cannot be stepped
        // over and the walk has to end.
        if (index >= parameterCount)
            return nullptr;
        const GpuProgramParameters::ValueParameter& parameter = parameters[index];
        const int count = int(header >> 16);
        const uint8_t* data = cursor + 4;
        // The base shifts into a layout that may cover more than this list: base 10 and index 2
        // look up offsets[12]. Past the end there is no slot, and the value is sent uncompared.
        float* slot = storeBase + index < storeOffsetCount ? storeValues + storeOffsets[storeBase + index] : nullptr;
        // The common cases first, one plain float4 with its slot in the
        // store and one plain 4 x 4 matrix, without the general path.
        if (count == 1 && parameter.columnCount == 4 && parameter.type == kGlslValueFloat &&
            (parameter.flags & GpuProgramParameters::kFlagMatrix) == 0 && slot != nullptr)
        {
            cursor = data + 16;
            // This path treats the index as a GL location without looking at buffers. That holds
            // because ApplyGpuProgram passes a store for the plain list only, and no store for the
            // members of a buffer.
            SetFloat4GLES(api->GL(), parameter.index, data, slot);
            continue;
        }
        if (count == 1 && (parameter.flags & GpuProgramParameters::kFlagMatrix) != 0 && parameter.rowCount == 4 &&
            parameter.columnCount == 4 && buffers == nullptr)
        {
            cursor = data + 64;
            const bool asVectors = (parameter.flags & kGlslFlagMatrixAsVectors) != 0;
            if (slot != nullptr)
                SetStoredMatrix4GLES(api->GL(), parameter.index, asVectors, data, slot);
            else
                UploadMatrix4GLES(api->GL(), parameter.index, asVectors, data);
            continue;
        }
        // The strides run parallel to the list, one per parameter in the same order.
        const BlockMemberStrideGLES* stride = strides != nullptr ? strides + index : nullptr;
        cursor = ApplyValueEntryGLES(parameter, header, data, slot, buffers, bufferIndex, stride);
    }
}

// Sorts each plain value into a kind and notes its store offset, so that applying needs one small
// record and not the parameter's flags and shape. It reads the offsets of m_ValueLayout, which
// must be laid out first.
void GlslGpuProgramGLES::ClassifyPlainValues()
{
    const dynamic_array<GpuProgramParameters::ValueParameter>& values = m_Parameters->m_Values;
    m_PlainValues.resize_uninitialized(values.size());
    for (size_t i = 0; i < values.size(); ++i)
    {
        const GpuProgramParameters::ValueParameter& parameter = values[i];
        const bool matrix = (parameter.flags & GpuProgramParameters::kFlagMatrix) != 0;
        uint32_t kind = kPlainValueOther;
        if (!matrix && parameter.columnCount == 4 && parameter.type == kGlslValueFloat)
            kind = kPlainValueFloat4;
        else if (matrix && parameter.rowCount == 4 && parameter.columnCount == 4)
            kind = (parameter.flags & kGlslFlagMatrixAsVectors) != 0 ? kPlainValueMatrix4AsVectors : kPlainValueMatrix4;
        m_PlainValues[i] = PlainValue{m_ValueLayout.offsets[i], kind};
    }
    // Finds, for each built-in per-draw matrix, the plain 4 x 4 it belongs to, and records that
    // value's location and store offset. Slots without a match keep the default record set at the
    // top of the loop.
    for (int slot = 0; slot < kBuiltinPerDrawMatrixCount; ++slot)
    {
        m_BuiltinStore[slot] = BuiltinStoreSlot();
        const GpuProgramParameters::PerDrawMatrixSlot& perDraw = m_Parameters->m_PerDrawMatrices[slot];
        // Skips matrices the program does not use and those that live in a constant buffer, as
        // only plain uniforms have a place in the store.
        if (perDraw.bindIndex < 0 || perDraw.constantBuffer != 0xFFFFFFFFu)
            continue;
        // The test on kind relies on both matrix kinds being numbered from kPlainValueMatrix4
        // upward, above the float4 and other kinds.
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i].index == perDraw.bindIndex && m_PlainValues[i].kind >= kPlainValueMatrix4)
                m_BuiltinStore[slot] = BuiltinStoreSlot{perDraw.bindIndex, m_PlainValues[i].storeOffset};
    }
}

// The program's own value list, classified once at creation: a one-element
// float4 or 4 x 4 is a compare against the store without the parameter's
// shape tests.
const uint8_t* GlslGpuProgramGLES::ApplyPlainValues(const GpuProgramParameters::ValueParameter* parameters,
                                                    const uint8_t* cursor)
{
    const PlainValue* const plain = m_PlainValues.data();
    const size_t plainCount = m_PlainValues.size();
    float* const store = m_ValueLayout.values.data();
    const EntryPointsGLES& gl = ApiLayerGLES::GetCurrent()->GL();
    for (;;)
    {
        const uint32_t header = ReadU32(cursor);
        const uint32_t index = header & 0xFFFFu;
        // One comparison covers both exceptions: the end mark lies beyond the list too, and only
        // then is it told apart from a bad position, which gives null.
        if (index >= plainCount)
            return index == kValueBlockEnd ? cursor + 4 : nullptr;
        const PlainValue entry = plain[index];
        const uint8_t* data = cursor + 4;
        float* slot = store + entry.storeOffset;
        // Arrays, even of float4, take the general path below, because the kinds describe a single
        // element.
        if ((header >> 16) == 1)
        {
            if (entry.kind == kPlainValueFloat4)
            {
                cursor = data + 16;
                SetFloat4GLES(gl, parameters[index].index, data, slot);
                continue;
            }
            // The float4 case has been dealt with, so whatever is not kPlainValueOther is one of
            // the two 4 x 4 kinds.
            if (entry.kind != kPlainValueOther)
            {
                cursor = data + 64;
                SetStoredMatrix4GLES(gl, parameters[index].index, entry.kind == kPlainValueMatrix4AsVectors, data,
                                     slot);
                continue;
            }
        }
        cursor = ApplyValueEntryGLES(parameters[index], header, data, slot, nullptr, -1, nullptr);
    }
}

// Reads pairs of parameter position and buffer handle up to a word of 0xFFFFFFFF and answers the
// position behind it.
const uint8_t* ApplyBufferParametersGLES(const GpuProgramParameters& parameters, const uint8_t* cursor)
{
    // Most programs have no buffer entries: the end mark comes first.
    if (ReadU32(cursor) == 0xFFFFFFFFu)
        return cursor + 4;
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    for (;;)
    {
        const uint32_t index = ReadU32(cursor);
        cursor += 4;
        if (index == 0xFFFFFFFFu)
            return cursor;
        // The handle is read before the tests, so a skipped pair still moves the cursor by its
        // full 8 bytes.
        const uint32_t handle = ReadU32(cursor);
        cursor += 4;
        // Storage blocks (or buffer textures) of the program, read by the draw.
        if (handle == 0 || device == nullptr || index >= parameters.m_Buffers.size())
            continue;
        const GpuProgramParameters::BufferParameter& parameter = parameters.m_Buffers[index];
        // Such an entry is a counter without a storage block, so there is no binding to attach a
        // buffer to.
        if (parameter.index == -1)
            continue;
        device->BindComputeBuffer(ComputeBufferID(handle), parameter.index, parameter.valueA, parameter.valueB, true,
                                  false);
    }
}

// Makes the program current and feeds it one prepared stream. The stream carries no section names,
// so it must have been written for the same parameter table: plain values, then the buffers in
// list order, then textures, then buffer entries.
void GlslGpuProgramGLES::ApplyGpuProgram(const GpuProgramParameters& parameters, const uint8_t* values)
{
    if (m_Program == 0 || values == nullptr)
        return;
    DeviceStateGLES& state = *GetDeviceStateGLES();
    // Must precede the uploads: GL's uniform calls write to whichever program is current, and the
    // store would then record values this program never got.
    SetProgramGLES(state, m_Program, HasTessellation(), m_PatchSize, m_ClipDistanceMask);
    ConstantBuffersGLES& buffers = state.constantBuffers;
    buffers.ResetBindings();

    // The classification is of the program's own list; parameters handed in
    // are copies of it (any other list takes the general walk).
    const uint8_t* cursor =
        parameters.m_Values.size() == m_PlainValues.size()
            ? ApplyPlainValues(parameters.m_Values.data(), values)
            : ApplyValueParametersGLES(parameters.m_Values, values, &m_ValueLayout, 0, nullptr, -1, nullptr);
    for (size_t b = 0; b < parameters.m_ConstantBuffers.size() && cursor != nullptr; ++b)
    {
        const GpuProgramParameters::ConstantBuffer& buffer = parameters.m_ConstantBuffers[b];
        const int index = buffers.SetBinding(buffer.nameID, buffer.bindIndex, buffer.size);
        // Strides are used only if the whole run for this buffer lies inside the list. Otherwise
        // the writers fall back to their default spacing.
        const BlockMemberStrideGLES* strides =
            b < m_MemberStrideStarts.size() && m_MemberStrideStarts[b] + buffer.values.size() <= m_MemberStrides.size()
                ? m_MemberStrides.data() + m_MemberStrideStarts[b]
                : nullptr;
        cursor = ApplyValueParametersGLES(buffer.values, cursor, nullptr, 0, index >= 0 ? &buffers : nullptr, index,
                                          strides);
    }
    // Once the walk has lost its place, the start of the texture section is unknown, so neither
    // textures nor buffers are applied. Values set before the bad entry stay.
    if (cursor == nullptr)
    {
        LogReport(kLogModeError, "GLSL: prepared values name a parameter the program does not have");
        return;
    }
    const uint32_t textures = ReadU32(cursor);
    cursor += 4;
    // A count followed by that many binding records, back to back. With a count of 0 the buffer
    // entries begin right behind the count.
    SetTexturesGLES(state, int(textures), reinterpret_cast<const GfxTextureBinding*>(cursor));
    cursor += size_t(textures) * sizeof(GfxTextureBinding);
    cursor = ApplyBufferParametersGLES(parameters, cursor);
    // Image entries follow; their device operation does nothing here.
}

// Wraps creation in the terms of the generic record and hands the new object to the caller, also
// when creation failed, so the caller has to look at the program's failure state and not for null.
GpuProgram* CreateGlslGpuProgramGLES(int32_t programType, const dynamic_array<uint8_t>& code,
                                     GpuProgramCreationRecord& record)
{
    // Borrows pointers from the record for the length of the constructor, which keeps none of
    // them, and carries the channel mask back.
    GlslProgramCreationGLES creation;
    // An empty name becomes null, which the constructor shows as "<unknown>" in its messages.
    creation.shaderName = record.name.empty() ? nullptr : record.name.c_str();
    creation.parameters = record.parameters;
    creation.propertyNames = &record.referencedNames;
    GlslGpuProgramGLES* program = CORVA_NEW(GlslGpuProgramGLES, kMemGfxDevice)(
        programType, reinterpret_cast<const char*>(code.data()), code.size(), creation);
    record.channelMask = int32_t(creation.channelMask);
    if (record.parameters != nullptr)
        record.parametersRewritten = true;
    return program;
}

/*
 * Turns a serialized program blob into a compiled Metal function, and later decodes that program's
 * packed values buffer for a draw. Creation runs from CreateGpuProgramMetal through blob parsing
 * and library compilation to the entry point lookup, with a failure recorded on the program
 * object. ApplyGpuProgram moves one cursor through the buffer: value lists first, then textures,
 * then compute buffers. Nothing in the buffer gives the position of a later section, so each step
 * must consume its entries exactly, even those it does not use. Two process-wide flags limit the
 * messages about bad data to one each.
 */
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include "Platform/Metal/MTLComputeCommandEncoder.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalClasses.h"
#include "Runtime/GfxDevice/metal/MetalConstantStream.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
// Set with exchange(true), which returns the old value, so one caller prints even when several
// threads meet bad data at once.
std::atomic<bool> s_MalformedProgramBlobReported{false};
std::atomic<bool> s_ProgramTextureIndexReported{false};

// Compared with the low 16 bits of an entry header, so a parameter at index 0xFFFF could not be
// addressed.
constexpr uint32_t kMetalValueListEnd = 0xFFFF;
constexpr int kMetalProgramTextureIndices = 32;

// Values outside this set take the default branches below and are stored as 32-bit integers.
enum MetalValueType
{
    kMetalValueFloat = 0,
    kMetalValueInt = 1,
    kMetalValueBool = 2,
    kMetalValueHalf = 3,
    kMetalValueShort = 4,
};

// Float to integer, truncated toward zero; NaN gives 0 and values past the
// range its ends (the cast alone is undefined there).
int64_t TruncateMetal(float value, int64_t low, int64_t high)
{
    // Has to come first: both range comparisons are false for NaN, which would then reach the
    // cast.
    if (std::isnan(value))
        return 0;
    if (value <= float(low))
        return low;
    // float(INT32_MAX) rounds up to 2147483648, so >= catches that value too. The next float below
    // it, 2147483520, fits the integer type.
    if (value >= float(high))
        return high;
    return int64_t(value);
}

// Bytes of one value in the values buffer, by the parameter's place in its
// list: floats first, then vectors, then matrices.
uint32_t SourceValueSizeMetal(size_t index, int32_t floats, int32_t vectors)
{
    // With 2 floats and 3 vectors, indices 0-1 take 4 bytes, 2-4 take 16 and 5 onward 64. Negative
    // counts are clamped before the cast, which would otherwise make them huge.
    if (index < size_t(std::max(floats, 0)))
        return 4;
    if (index < size_t(std::max(floats, 0)) + size_t(std::max(vectors, 0)))
        return 16;
    return 64;
}

uint32_t ReadU32Metal(const uint8_t* at)
{
    // Copied rather than read through a cast pointer, so the position needs no alignment. The
    // bytes are taken in host order.
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}
} // namespace

MetalProgramBlobResult ParseMetalProgramBlob(const uint8_t* data, size_t size, MetalProgramBlob& blob)
{
    // Cleared up front, so every result but valid leaves null pointers and a zero length.
    blob = MetalProgramBlob();
    // The offset and at least a name's NUL.
    if (data == nullptr || size < 5)
        return kMetalProgramBlobMalformed;
    const uint32_t offset = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                            uint32_t(data[3]) << 24;
    // Tested before the name, so a blob without source is reported as such even if its name has no
    // terminator.
    if (offset >= size)
        return kMetalProgramBlobNoSource;
    // The first test also keeps offset - 4 from wrapping below zero. For a name "main" the NUL
    // sits at byte 8 and the smallest valid offset is 9.
    if (offset <= 4 || std::memchr(data + 4, '\0', offset - 4) == nullptr)
        return kMetalProgramBlobMalformed;
    // Both pointers point into data, which must outlive the blob's use. The source has no
    // terminator of its own, so its length has to travel with it.
    blob.entryName = reinterpret_cast<const char*>(data + 4);
    blob.source = reinterpret_cast<const char*>(data + offset);
    blob.sourceLength = size - offset;
    return kMetalProgramBlobValid;
}

uint16_t FloatToHalfMetal(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    // 0x7E00 sets the exponent and the top mantissa bit, so a NaN whose surviving payload bits are
    // all zero does not turn into infinity.
    if (magnitude > 0x7F800000u)
        return uint16_t(sign | 0x7E00u | ((magnitude >> 13) & 0x3FFu));
    if (magnitude >= 0x477FF000u) // 65520 rounds up past the largest half
        return uint16_t(sign | 0x7C00u);
    if (magnitude >= 0x38800000u) // normal halves
    {
        // Moves the exponent bias from 127 to 15, then adds half of the 13 dropped bits. A
        // mantissa carry runs into the exponent, which is the correct next half. For 1.0,
        // 0x3F800000 becomes 0x07800000 and then 0x3C00.
        const uint32_t rebased = magnitude - (uint32_t(127 - 15) << 23);
        return uint16_t(sign | ((rebased + 0x1000u) >> 13));
    }
    if (magnitude < 0x33000000u) // below half the smallest subnormal
        return sign;
    // Subnormal halves: the mantissa with its leading one, shifted down.
    const uint32_t exponent = magnitude >> 23;
    const uint32_t mantissa = (magnitude & 0x7FFFFFu) | 0x800000u;
    // The exponent is 102 to 112 here, so the shift is 24 to 14. For 2^-24 the exponent is 103 and
    // the shift 23, giving 1, the smallest subnormal. Rounding up from the largest subnormal gives
    // 0x0400, the smallest normal half.
    const uint32_t shift = 126 - exponent;
    return uint16_t(sign | ((mantissa + (1u << (shift - 1))) >> shift));
}

// Must agree with what ConvertValuesMetal stores, since WriteValueListMetal checks the buffer's
// end with this size before converting.
size_t ValueBytesMetal(int32_t type, uint32_t count)
{
    switch (type)
    {
    case kMetalValueBool:
        return count;
    case kMetalValueHalf:
    case kMetalValueShort:
        return size_t(count) * 2;
    default:
        return size_t(count) * 4;
    }
}

size_t ConvertValuesMetal(int32_t type, const float* source, uint32_t count, uint8_t* destination)
{
    switch (type)
    {
    case kMetalValueFloat:
        std::memcpy(destination, source, size_t(count) * 4);
        break;
    // One byte per value. NaN compares unequal to zero and so becomes 1.
    case kMetalValueBool:
        for (uint32_t i = 0; i < count; ++i)
            destination[i] = source[i] != 0.0f ? 1 : 0;
        break;
    case kMetalValueHalf:
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint16_t half = FloatToHalfMetal(source[i]);
            std::memcpy(destination + i * 2, &half, 2);
        }
        break;
    case kMetalValueShort:
        for (uint32_t i = 0; i < count; ++i)
        {
            // Wraps instead of saturating: the value is truncated at 64 bits and its low 16 bits
            // kept. Both -1 and 65535 give 0xFFFF, so signed and unsigned shorts share this path.
            const uint16_t low = uint16_t(uint64_t(TruncateMetal(source[i], INT64_MIN, INT64_MAX)) & 0xFFFFu);
            std::memcpy(destination + i * 2, &low, 2);
        }
        break;
    default:
        for (uint32_t i = 0; i < count; ++i)
        {
            // Saturates, unlike the short case: 3e9 is stored as 2147483647.
            const int32_t integer = int32_t(TruncateMetal(source[i], INT32_MIN, INT32_MAX));
            std::memcpy(destination + i * 4, &integer, 4);
        }
        break;
    }
    return ValueBytesMetal(type, count);
}

const uint8_t* WriteValueListMetal(const dynamic_array<GpuProgramParameters::ValueParameter>& parameters,
                                   int32_t floats, int32_t vectors, const uint8_t* values, uint8_t* target,
                                   uint32_t targetSize)
{
    for (;;)
    {
        // The low half is the parameter index, the high half the element count: 0x00030002 is
        // three elements of parameter 2.
        const uint32_t header = ReadU32Metal(values);
        const uint32_t index = header & 0xFFFFu;
        if (index == kMetalValueListEnd)
            return values + 4;
        // A null return makes ApplyGpuProgram stop, leaving the later lists, textures and compute
        // buffers unread.
        if (index >= parameters.size())
            return nullptr;
        const GpuProgramParameters::ValueParameter& parameter = parameters[index];
        const uint32_t arraySize = header >> 16;
        const uint32_t sourceSize = SourceValueSizeMetal(index, floats, vectors);
        const float* source = reinterpret_cast<const float*>(values + 4);
        // Advanced before any continue, so a value that is not written still leaves the cursor on
        // the next header. Three vectors move it 4 + 48 = 52 bytes.
        values += 4 + size_t(arraySize) * sourceSize;

        // What the shader reads, in floats: matrices whole, scalars one each,
        // two-component vectors x and y of each element, wider vectors four.
        const uint32_t available = arraySize * (sourceSize / 4);
        uint32_t count;
        // Room for 64 two-component elements without allocating; longer arrays use the heap array.
        // Both are declared outside the branch because from may point into them until the
        // conversion.
        float gathered[2 * 64];
        const float* from = source;
        dynamic_array<float> wide(kMemTempAlloc);
        if ((parameter.flags & GpuProgramParameters::kFlagMatrix) != 0)
            count = 16 * arraySize;
        else if (parameter.columnCount <= 1)
            count = arraySize;
        else if (parameter.columnCount == 2)
        {
            // Each source element is four floats: its x and y go to
            // consecutive 8-byte slots.
            count = sourceSize == 16 ? 2 * arraySize : std::min(2 * arraySize, available);
            // A single element already has x and y side by side. For two, (1,2,3,4) and (5,6,7,8)
            // are packed to 1,2,5,6.
            if (sourceSize == 16 && arraySize > 1)
            {
                float* into = gathered;
                if (arraySize > 64)
                {
                    wide.resize_uninitialized(size_t(count));
                    into = wide.data();
                }
                for (uint32_t i = 0; i < arraySize; ++i)
                {
                    std::memcpy(into + 2 * i, source + 4 * size_t(i), 8);
                }
                from = into;
            }
        }
        else
            count = (4 * arraySize) & 0xFFFEu;
        // The parameter's shape and its place in the list can disagree. A four-column parameter
        // among the floats asks for 4 values per element but has 1, and reading on would run into
        // the next entry.
        count = std::min(count, available);

        const int64_t offset = parameter.index;
        const size_t bytes = ValueBytesMetal(parameter.type, count);
        // The sum is made in 64 bits so that a large offset cannot wrap past the size test. A null
        // target makes the call a pure walk over the list.
        if (target == nullptr || count == 0 || offset < 0 || uint64_t(offset) + bytes > targetSize)
            continue;
        ConvertValuesMetal(parameter.type, from, count, target + offset);
    }
}

metal::StrongRef<metal::MTLLibrary> CompileMetalLibrary(const char* source, size_t length, bool fastMath)
{
    GfxDeviceMetal* device = GetMetalDevice();
    // Callers see a null library, the same result as a failed compilation.
    if (device == nullptr || device->GetMTLDevice() == nullptr)
        return nullptr;
    metal::StrongRef<metal::MTLCompileOptions> options =
        metal::New<metal::MTLCompileOptions>(gMetalClasses[kMetalClassCompileOptions]);
    metal::Send(options.get(), &metal::MTLCompileOptions::setFastMathEnabled, fastMath);
    metal::StrongRef<metal::NSString> text =
        metal::NSString::allocInitWithBytes(source, metal::NSUInteger(length), metal::NSASCIIStringEncoding);
    metal::StrongRef<metal::NSError> error;
    metal::StrongRef<metal::MTLLibrary> library =
        device->GetMTLDevice()->newLibraryWithSource(text, options, &error);
    if (error != nullptr)
    {
        metal::NSString* description = error->localizedDescription();
        metal::NSString* reason = error->localizedFailureReason();
        PrintfConsole("%s\n%s\n\n", description != nullptr ? description->UTF8String() : "<unknown>",
                      reason != nullptr ? reason->UTF8String() : "");
        // The copy supplies the terminating NUL that the source range lacks.
        const core::string copy(source, length);
        PrintConsoleLineByLine(copy.c_str());
    }
    return library;
}

bool GpuProgramMetal::CreateFromSource(int32_t programType, const char* entryName, const char* source, size_t length)
{
    m_StageMetal = programType == kMetalVertexProgramType ? kShaderStageVertex : kShaderStageFragment;
    m_Stage = m_StageMetal;
    const bool created = CreateFunction(source, length, entryName);
    if (!created)
        m_Failed = true;
    return created;
}

bool GpuProgramMetal::CreateWithStage(int32_t stage, const char* source, size_t length, const char* entryName)
{
    // Keeps the stage exactly as given, and ApplyGpuProgram works from this one; m_Stage is
    // reduced to vertex or fragment.
    m_StageMetal = stage;
    m_Stage = stage == kShaderStageVertex ? kShaderStageVertex : kShaderStageFragment;
    return CreateFunction(source, length, entryName);
}

bool GpuProgramMetal::CreateFunction(const char* source, size_t length, const char* entryName)
{
    metal::StrongRef<metal::MTLLibrary> library = CompileMetalLibrary(source, length, true);
    // The local library reference ends with this call; the program holds on to the function alone.
    return library != nullptr && GetEntryPoint(library, entryName);
}

bool GpuProgramMetal::GetEntryPoint(metal::MTLLibrary* library, const char* name)
{
    // Assigned before the test, so a failed lookup also drops any function the program held.
    m_Function = metal::Send(library, &metal::MTLLibrary::newFunctionWithName,
                             metal::NSString::stringWithUTF8String(name));
    if (m_Function == nullptr)
        PrintfConsole("Metal: Failed to get shader entry point '%s'\n", name);
    return m_Function != nullptr;
}

void GpuProgramMetal::ApplyGpuProgram(GfxDeviceMetal& device, const GpuProgramParameters& parameters,
                                      const uint8_t* values) const
{
    if (values == nullptr)
        return;
    const int stage = m_StageMetal;
    MetalConstantStream& stream = device.GetConstantStream();
    // The values outside constant buffers (none for these programs).
    values = WriteValueListMetal(parameters.m_Values, parameters.m_FloatCount, parameters.m_VectorCount, values,
                                 nullptr, 0);
    for (const GpuProgramParameters::ConstantBuffer& buffer : parameters.m_ConstantBuffers)
    {
        if (values == nullptr)
            return;
        // A buffer without a valid slot gets a null target, yet its list is still walked to reach
        // the next one.
        const bool bound = buffer.bindIndex >= 0 && buffer.bindIndex < MetalConstantStream::kSlotCount;
        uint8_t* target = bound ? stream.SlotData(stage, buffer.bindIndex) : nullptr;
        values = WriteValueListMetal(buffer.values, buffer.floatCount, buffer.vectorCount, values, target,
                                     uint32_t(std::max(buffer.size, 0)));
    }
    if (values == nullptr)
        return;

    const uint32_t textureCount = ReadU32Metal(values);
    values += 4;
    GfxTextureBinding bindings[kMetalProgramTextureIndices];
    int bindingCount = 0;
    // The cursor moves in the loop header, so skipped bindings are stepped over as well.
    for (uint32_t i = 0; i < textureCount; ++i, values += sizeof(GfxTextureBinding))
    {
        GfxTextureBinding binding;
        std::memcpy(&binding, values, sizeof(binding));
        // Indices come from shader data; Metal has 32 texture indices.
        if (binding.textureUnit < 0 || binding.textureUnit >= kMetalProgramTextureIndices ||
            bindingCount == kMetalProgramTextureIndices)
        {
            if (!s_ProgramTextureIndexReported.exchange(true))
                PrintfConsole("Metal: Texture index %d is out of range; the texture is not bound\n",
                              int(binding.textureUnit));
            continue;
        }
        bindings[bindingCount++] = binding;
    }
    device.SetTextures(stage, bindingCount, bindings);

    metal::MTLRenderCommandEncoder* encoder = device.GetCommandState().RenderEncoder();
    for (;;)
    {
        int32_t parameterIndex;
        std::memcpy(&parameterIndex, values, 4);
        // The end mark is a lone 4-byte -1 with no id after it, so it is tested before the id is
        // read.
        if (parameterIndex == -1)
            break;
        const uint32_t id = ReadU32Metal(values + 4);
        values += 8;
        if (id == 0 || parameterIndex < 0 || size_t(parameterIndex) >= parameters.m_Buffers.size())
            continue;
        // The entry gives a position in m_Buffers; the index stored there is the Metal buffer
        // slot.
        const int32_t index = parameters.m_Buffers[size_t(parameterIndex)].index;
        BufferMetal* buffer = device.FindComputeBufferMetal(ComputeBufferID(id));
        if (buffer == nullptr || index < 0 || index >= MetalConstantStream::kSlotCount)
            continue;
        buffer->Stamp();
        // Done for each buffer bound here, without asking whether the shader writes to it.
        buffer->SetWriteCommandBuffer(device.GetCommandState().CommandBuffer());
        const MetalBufferSlice& slice = buffer->GetSlice();
        // Vertex and fragment functions have separate buffer tables, so the same index means a
        // different slot in each.
        if (stage == kShaderStageVertex)
            metal::Send(encoder, &metal::MTLRenderCommandEncoder::setVertexBuffer, slice.buffer.get(),
                        metal::NSUInteger(slice.offset), metal::NSUInteger(index));
        else
            metal::Send(encoder, &metal::MTLRenderCommandEncoder::setFragmentBuffer, slice.buffer.get(),
                        metal::NSUInteger(slice.offset), metal::NSUInteger(index));
    }
}

GpuProgram* CreateGpuProgramMetal(int32_t programType, const dynamic_array<uint8_t>& code,
                                  GpuProgramCreationRecord& record)
{
    GpuProgramMetal* program = CORVA_NEW(GpuProgramMetal, kMemGfxDevice)();
    MetalProgramBlob blob;
    const MetalProgramBlobResult result = ParseMetalProgramBlob(code.data(), code.size(), blob);
    // The result can be ignored because CreateFromSource sets m_Failed itself.
    if (result == kMetalProgramBlobValid)
        program->CreateFromSource(programType, blob.entryName, blob.source, blob.sourceLength);
    else
    {
        // Blobs come from data files: a program without a function, which
        // says it is not supported.
        if (result == kMetalProgramBlobMalformed && !s_MalformedProgramBlobReported.exchange(true))
            PrintfConsole("Metal: Malformed program data (%u bytes); the program is not created\n",
                          unsigned(code.size()));
        program->m_Stage = programType == kMetalVertexProgramType ? kShaderStageVertex : kShaderStageFragment;
        program->m_Failed = true;
    }
    // Applies to failed programs too, so they also carry their name.
    if (!record.name.empty())
        program->SetName(metal::NSString::stringWithUTF8String(record.name.c_str()));
    return program;
}

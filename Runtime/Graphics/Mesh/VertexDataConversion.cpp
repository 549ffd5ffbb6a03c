/*
 * Moves vertex channels between two buffers whose layouts may differ in format, dimension, stream,
 * offset and stride. CopyChannels walks the channel mask and describes each channel as a Run of
 * strided source and destination addresses. It then takes one of three paths: a byte copy for
 * equal formats, a widening or narrowing loop for integer pairs, or a float, half or
 * normalised-byte conversion picked by FindConversion. That last path resolves to one ConvertRun
 * instantiation per operation and dimension pair, so format decisions are made once per channel
 * and not per vertex. Conversions from bytes share lookup tables that are built once and only read
 * afterwards.
 */
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"

#include "Runtime/Core/Math/Half.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>
#include <cstring>

namespace
{
// The lookup tables of the byte sources, built on first use.
struct ByteTables
{
    // Indexed by the raw byte: b stands for b / 255, so entry 255 is exactly 1.
    float unormToFloat[256];
    uint16_t unormToHalf[256];
    // Indexed by the bit pattern of the signed byte: entry 0xFF holds -1 / 127, and entry 0x80
    // holds -128 / 127, slightly below -1.
    uint16_t snormToHalf[256];
};

// The half closest to an exact value: the float rounding can land one step off.
uint16_t NearestHalf(double value)
{
    // Going from double to float to half rounds twice, so this first guess may be a neighbour of
    // the best half. The loop below tries the bit patterns on either side, which are the adjacent
    // halves.
    uint16_t best = FloatToHalf(static_cast<float>(value));
    for (int step : {-1, 1})
    {
        const uint16_t candidate = static_cast<uint16_t>(best + step);
        // The errors are compared in double against the unrounded value. For value 0 the step of
        // -1 wraps to 0xFFFF, a NaN; a comparison with NaN is false, so that candidate is dropped
        // and 0 stays. The strict comparison also keeps the first guess on a tie.
        if (std::fabs(double(HalfToFloat(candidate)) - value) < std::fabs(double(HalfToFloat(best)) - value))
            best = candidate;
    }
    return best;
}

const ByteTables& GetByteTables()
{
    // A function-local static: the language runs the lambda once, even when several threads make
    // the first call together.
    static const ByteTables tables = []
    {
        ByteTables t;
        for (int b = 0; b < 256; ++b)
        {
            t.unormToFloat[b] = static_cast<float>(b / 255.0);
            t.unormToHalf[b] = NearestHalf(b / 255.0);
            // The cast to int8_t turns table indices 128 to 255 into -128 to -1 before the
            // division.
            t.snormToHalf[b] = NearestHalf(static_cast<int8_t>(b) / 127.0);
        }
        return t;
    }();
    return tables;
}

inline bool IsByteFormat(uint32_t format)
{
    return format == kChannelFormatColor || format == kChannelFormatUNorm8;
}

// Comparisons written so that NaN lands on 0.
inline float ClampUnit(float x)
{
    // A NaN fails the first comparison and takes the 0 branch. Without that, the cast to an
    // integer in FloatToUNorm8 would be undefined for NaN.
    return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f;
}
inline float ClampSigned(float x)
{
    // A NaN fails both x >= -1 and x < -1, which is why the second test is needed to tell it from
    // a value that is too low.
    return x >= -1.0f ? (x <= 1.0f ? x : 1.0f) : (x < -1.0f ? -1.0f : 0.0f);
}
inline uint8_t FloatToUNorm8(float x)
{
    // The value is not negative after the clamp, so adding 0.5 and truncating rounds to nearest:
    // 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.5, cut to 255.
    return static_cast<uint8_t>(ClampUnit(x) * 255.0f + 0.5f);
}
inline int8_t FloatToSNorm8(float x)
{
    // Negative values need floor, since a plain cast truncates towards zero: -1 gives -127 + 0.5 =
    // -126.5, which floor takes to -127 and a cast would take to -126. The result stays within
    // -127 to 127, so -128 is never written.
    return static_cast<int8_t>(std::floor(ClampSigned(x) * 127.0f + 0.5f));
}

// One conversion: the component types, the per-component arithmetic and the
// value 1 in the destination format (the fourth component of a position).
struct FloatToByteOp
{
    typedef float Source;
    typedef uint8_t Destination;
    static Destination Convert(Source x, const ByteTables&) { return FloatToUNorm8(x); }
    static constexpr Destination kOne = 255;
};
struct FloatToSNorm8Op
{
    typedef float Source;
    typedef int8_t Destination;
    static Destination Convert(Source x, const ByteTables&) { return FloatToSNorm8(x); }
    static constexpr Destination kOne = 127;
};
struct FloatToHalfOp
{
    typedef float Source;
    typedef uint16_t Destination;
    static Destination Convert(Source x, const ByteTables&) { return FloatToHalf(x); }
    // The bit pattern of 1.0 as a half, because the destination holds raw half bits and not a
    // number.
    static constexpr Destination kOne = 0x3C00;
};
struct HalfToFloatOp
{
    typedef uint16_t Source;
    typedef float Destination;
    static Destination Convert(Source h, const ByteTables&) { return HalfToFloat(h); }
    static constexpr Destination kOne = 1.0f;
};
struct HalfToByteOp
{
    typedef uint16_t Source;
    typedef uint8_t Destination;
    // Goes through float, so the clamping, NaN handling and rounding are those of a float source.
    static Destination Convert(Source h, const ByteTables&) { return FloatToUNorm8(HalfToFloat(h)); }
    static constexpr Destination kOne = 255;
};
struct HalfToSNorm8Op
{
    typedef uint16_t Source;
    typedef int8_t Destination;
    static Destination Convert(Source h, const ByteTables&) { return FloatToSNorm8(HalfToFloat(h)); }
    static constexpr Destination kOne = 127;
};
struct ByteToFloatOp
{
    typedef uint8_t Source;
    typedef float Destination;
    static Destination Convert(Source b, const ByteTables& t) { return t.unormToFloat[b]; }
    static constexpr Destination kOne = 1.0f;
};
struct ByteToHalfOp
{
    typedef uint8_t Source;
    typedef uint16_t Destination;
    static Destination Convert(Source b, const ByteTables& t) { return t.unormToHalf[b]; }
    static constexpr Destination kOne = 0x3C00;
};
struct SNorm8ToFloatOp
{
    typedef int8_t Source;
    typedef float Destination;
    // The factor is 1 / 127 rounded to float. There is no clamp, so -128 comes out slightly below
    // -1, as it does in the half table.
    static Destination Convert(Source s, const ByteTables&) { return s * 0.007874016f; }
    static constexpr Destination kOne = 1.0f;
};
struct SNorm8ToHalfOp
{
    typedef int8_t Source;
    typedef uint16_t Destination;
    // The cast to uint8_t recovers the bit pattern that the table is indexed by; a negative s
    // would otherwise index before its start.
    static Destination Convert(Source s, const ByteTables& t) { return t.snormToHalf[static_cast<uint8_t>(s)]; }
    static constexpr Destination kOne = 0x3C00;
};

// One channel over all vertices. Both pointers address the channel in the first vertex, and each
// stride is the distance in bytes to the same channel in the next one.
struct Run
{
    uint32_t count;
    const uint8_t* source;
    uint32_t sourceStride;
    uint8_t* destination;
    uint32_t destinationStride;
    // Whether a fourth component that the source lacks becomes 1.
    bool fillOne;
};
typedef void (*RunFunction)(const Run& run);

// M components converted, D written; both known at compile time so that the
// loop is as tight as a hand-written one.
template <class Op, int M, int D> void ConvertRun(const Run& run)
{
    typedef typename Op::Source S;
    typedef typename Op::Destination T;
    // Fetched once ahead of the loop, which keeps the initialisation check of the static out of
    // the per-vertex work.
    const ByteTables& tables = GetByteTables();
    const T fourth = run.fillOne ? Op::kOne : T(0);
    const uint8_t* source = run.source;
    uint8_t* destination = run.destination;
    for (uint32_t v = 0; v < run.count; ++v)
    {
        S in[M];
        // Copied through memcpy because a channel may start at any byte offset, where reading
        // through an S pointer could be misaligned.
        std::memcpy(in, source, sizeof(in));
        T out[D];
        for (int c = 0; c < M; ++c)
            out[c] = Op::Convert(in[c], tables);
        // Only component index 3 can become 1. A position going from three floats to four halves
        // has M = 3 and D = 4, so its last component is 0x3C00; from two components, index 2 gets
        // 0 and index 3 gets 1.
        for (int c = M; c < D; ++c)
            out[c] = c == 3 ? fourth : T(0);
        std::memcpy(destination, out, sizeof(out));
        source += run.sourceStride;
        destination += run.destinationStride;
    }
}

// d is never below M: M is the smaller of the two dimensions.
template <class Op, int M> RunFunction SelectDestination(int d)
{
    // The constexpr tests keep pairs with D below M from being instantiated: there the conversion
    // loop would write past the end of out.
    if constexpr (M <= 1)
        if (d == 1)
            return &ConvertRun<Op, M, 1>;
    if constexpr (M <= 2)
        if (d == 2)
            return &ConvertRun<Op, M, 2>;
    if constexpr (M <= 3)
        if (d == 3)
            return &ConvertRun<Op, M, 3>;
    return &ConvertRun<Op, M, 4>;
}

// Turns the runtime m into a template argument, and SelectDestination then does the same for d.
// Anything but 1 to 3 is handled as 4, so callers must have checked the dimensions.
template <class Op> RunFunction Select(int m, int d)
{
    switch (m)
    {
    case 1:
        return SelectDestination<Op, 1>(d);
    case 2:
        return SelectDestination<Op, 2>(d);
    case 3:
        return SelectDestination<Op, 3>(d);
    default:
        return SelectDestination<Op, 4>(d);
    }
}

// The conversion of a pair of differing formats; null when there is none.
RunFunction FindConversion(uint32_t from, uint32_t to, int m, int d)
{
    if (from == kChannelFormatFloat)
    {
        if (IsByteFormat(to))
            return Select<FloatToByteOp>(m, d);
        if (to == kChannelFormatSNorm8)
            return Select<FloatToSNorm8Op>(m, d);
        if (to == kChannelFormatFloat16)
            return Select<FloatToHalfOp>(m, d);
    }
    else if (from == kChannelFormatFloat16)
    {
        if (to == kChannelFormatFloat)
            return Select<HalfToFloatOp>(m, d);
        if (IsByteFormat(to))
            return Select<HalfToByteOp>(m, d);
        if (to == kChannelFormatSNorm8)
            return Select<HalfToSNorm8Op>(m, d);
    }
    else if (IsByteFormat(from))
    {
        if (to == kChannelFormatFloat)
            return Select<ByteToFloatOp>(m, d);
        if (to == kChannelFormatFloat16)
            return Select<ByteToHalfOp>(m, d);
    }
    else if (from == kChannelFormatSNorm8)
    {
        if (to == kChannelFormatFloat)
            return Select<SNorm8ToFloatOp>(m, d);
        if (to == kChannelFormatFloat16)
            return Select<SNorm8ToHalfOp>(m, d);
    }
    return nullptr;
}

// Integers of any width into any other: sources widen by their signedness,
// narrower destinations keep the low bits; missing components are 0.
template <class S, class T> void IntegerRun(const Run& run, int m, int d)
{
    const uint8_t* source = run.source;
    uint8_t* destination = run.destination;
    for (uint32_t v = 0; v < run.count; ++v)
    {
        for (int c = 0; c < d; ++c)
        {
            T out = 0;
            if (c < m)
            {
                // S decides the widening: the byte 0xFF becomes 255 in a uint16_t destination when
                // S is uint8_t, but 0xFFFF when S is int8_t. Narrowing 300 to uint8_t leaves 44.
                S in;
                std::memcpy(&in, source + c * sizeof(S), sizeof(S));
                out = static_cast<T>(in);
            }
            std::memcpy(destination + c * sizeof(T), &out, sizeof(T));
        }
        source += run.sourceStride;
        destination += run.destinationStride;
    }
}

// Second half of the dispatch: S is already fixed by ConvertIntegers, and this picks T. The
// default branch takes every format not listed as int32_t, so both formats must have passed
// IsIntegerChannelFormat first.
template <class S> void IntegerRunTo(uint32_t to, const Run& run, int m, int d)
{
    switch (to)
    {
    case kChannelFormatUInt8:
        return IntegerRun<S, uint8_t>(run, m, d);
    case kChannelFormatSInt8:
        return IntegerRun<S, int8_t>(run, m, d);
    case kChannelFormatUInt16:
        return IntegerRun<S, uint16_t>(run, m, d);
    case kChannelFormatSInt16:
        return IntegerRun<S, int16_t>(run, m, d);
    case kChannelFormatUInt32:
        return IntegerRun<S, uint32_t>(run, m, d);
    default:
        return IntegerRun<S, int32_t>(run, m, d);
    }
}

void ConvertIntegers(uint32_t from, uint32_t to, const Run& run, int m, int d)
{
    switch (from)
    {
    case kChannelFormatUInt8:
        return IntegerRunTo<uint8_t>(to, run, m, d);
    case kChannelFormatSInt8:
        return IntegerRunTo<int8_t>(to, run, m, d);
    case kChannelFormatUInt16:
        return IntegerRunTo<uint16_t>(to, run, m, d);
    case kChannelFormatSInt16:
        return IntegerRunTo<int16_t>(to, run, m, d);
    case kChannelFormatUInt32:
        return IntegerRunTo<uint32_t>(to, run, m, d);
    default:
        return IntegerRunTo<int32_t>(to, run, m, d);
    }
}

void CopySameFormat(const Run& run, uint32_t sourceBytes, uint32_t destinationBytes)
{
    // With three floats going to four, 12 bytes are copied and the last 4 are zeroed. In the
    // opposite direction 12 are copied and the source's fourth component is skipped.
    const uint32_t common = sourceBytes < destinationBytes ? sourceBytes : destinationBytes;
    const uint8_t* source = run.source;
    uint8_t* destination = run.destination;
    for (uint32_t v = 0; v < run.count; ++v)
    {
        std::memcpy(destination, source, common);
        if (destinationBytes > common)
            std::memset(destination + common, 0, destinationBytes - common);
        source += run.sourceStride;
        destination += run.destinationStride;
    }
}
} // namespace

void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const ChannelInfo* sourceChannels,
                  const StreamInfo* sourceStreams, const void* sourceData, const ChannelInfo* destinationChannels,
                  const StreamInfo* destinationStreams, void* destinationData)
{
    // The buffers' sizes are not known here: the caller must make sure that both hold vertexCount
    // vertices in their layouts.
    if (vertexCount == 0 || sourceData == nullptr || destinationData == nullptr)
        return;
    // Channel bits grow with the index, so the loop can stop once a bit exceeds the whole mask:
    // with mask 5 it ends at the bit of value 8.
    for (int i = 0; i < kShaderChannelCount && ShaderChannelBit(i) <= channelMask; ++i)
    {
        if ((channelMask & ShaderChannelBit(i)) == 0)
            continue;
        const ChannelInfo& from = sourceChannels[i];
        const ChannelInfo& to = destinationChannels[i];
        // A channel that either side lacks is skipped without a report. The stream numbers are
        // checked here because they index the stream arrays just below.
        if (!from.IsValid() || !to.IsValid() || from.stream >= kMaxVertexStreams || to.stream >= kMaxVertexStreams)
            continue;
        const StreamInfo& fromStream = sourceStreams[from.stream];
        const StreamInfo& toStream = destinationStreams[to.stream];
        Run run;
        run.count = vertexCount;
        run.source = static_cast<const uint8_t*>(sourceData) + fromStream.offset + from.offset;
        run.sourceStride = fromStream.stride;
        run.destination = static_cast<uint8_t*>(destinationData) + toStream.offset + to.offset;
        run.destinationStride = toStream.stride;
        run.fillOne = i == kShaderChannelVertex;

        // Formats are stored bytes: an unknown one is never looked up.
        const bool known = from.format < kChannelFormatCount && to.format < kChannelFormatCount &&
                           from.dimension <= kMaxChannelDimension && to.dimension <= kMaxChannelDimension;
        // Equal formats are taken first; FindConversion has no entry for them.
        if (known && from.format == to.format)
        {
            CopySameFormat(run, from.GetSize(), to.GetSize());
            continue;
        }
        const int m = from.dimension < to.dimension ? from.dimension : to.dimension;
        // Integer pairs must be caught here, since FindConversion covers only the float, half and
        // normalised formats.
        if (known && IsIntegerChannelFormat(from.format) && IsIntegerChannelFormat(to.format))
        {
            ConvertIntegers(from.format, to.format, run, m, to.dimension);
            continue;
        }
        if (RunFunction convert = known ? FindConversion(from.format, to.format, m, to.dimension) : nullptr)
        {
            convert(run);
            continue;
        }
        // Reached by pairs without a conversion and by unknown formats or dimensions. Nothing has
        // been written for this channel, and the loop carries on with the next one.
        LogReportFormat(kLogModeError, 0,
                        "Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)", from.format,
                        to.format, from.dimension, to.dimension);
    }
}

// Unpacks both objects for the overload above, which also handles an object whose data pointer is
// null.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination)
{
    CopyChannels(vertexCount, channelMask, source.GetChannels().data(), source.GetStreams(), source.GetDataPtr(),
                 destination.GetChannels().data(), destination.GetStreams(), destination.GetDataPtr());
}

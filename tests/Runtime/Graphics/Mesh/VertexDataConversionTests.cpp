/*
 * Runs vertex channels through CopyChannels and compares the destination bytes with values worked
 * out by hand. Most tests go through a helper that builds a layout of one vertex and one channel
 * and fills the destination with a marker byte, so untouched output can be told from written
 * output. Tables cover the supported format pairs, the filling of missing components and the
 * refused pairs with their log message. The remaining tests build layouts with several channels,
 * to show that channels are handled independently and that the mask and both layouts limit what is
 * copied.
 */
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "tests/Runtime/Graphics/Mesh/MeshTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
typedef std::vector<uint8_t> Bytes;

// Lays the values out in memory order without padding, just as a vertex buffer would hold them.
template <class T> Bytes Of(std::initializer_list<T> values)
{
    Bytes bytes(values.size() * sizeof(T));
    size_t i = 0;
    for (T value : values)
        std::memcpy(bytes.data() + sizeof(T) * i++, &value, sizeof(T));
    return bytes;
}
// These wrappers fix the element type, so a braced constant that doesn't fit, such as 256 for a
// byte, fails to compile instead of being cut.
Bytes F32(std::initializer_list<float> v)
{
    return Of<float>(v);
}
Bytes U16(std::initializer_list<uint16_t> v)
{
    return Of<uint16_t>(v);
}
Bytes I16(std::initializer_list<int16_t> v)
{
    return Of<int16_t>(v);
}
Bytes U8(std::initializer_list<uint8_t> v)
{
    return Of<uint8_t>(v);
}
Bytes I8(std::initializer_list<int8_t> v)
{
    return Of<int8_t>(v);
}
Bytes I32(std::initializer_list<int32_t> v)
{
    return Of<int32_t>(v);
}
Bytes U32(std::initializer_list<uint32_t> v)
{
    return Of<uint32_t>(v);
}

// A non-zero marker, so that a destination cleared to 0 isn't taken for one left alone.
constexpr uint8_t kUntouched = 0xCD;

// One vertex of one channel through CopyChannels; the destination starts
// filled with kUntouched.
Bytes Convert(int channel, uint8_t fromFormat, uint8_t fromDimension, const Bytes& input, uint8_t toFormat,
              uint8_t toDimension)
{
    // The other channels stay zeroed, with a dimension of 0, so the layout holds just the one
    // under test.
    ChannelInfo from[kShaderChannelCount] = {};
    ChannelInfo to[kShaderChannelCount] = {};
    // Stream 0, offset 0, then the format and the number of components.
    from[channel] = ChannelInfo{0, 0, fromFormat, fromDimension};
    to[channel] = ChannelInfo{0, 0, toFormat, toDimension};
    StreamInfo fromStreams[kMaxVertexStreams] = {};
    StreamInfo toStreams[kMaxVertexStreams] = {};
    // Channel mask, offset and stride. The stride is the whole vertex and is stored in a byte, so
    // a test input must stay below 256 bytes; four floats take 16.
    fromStreams[0] = StreamInfo{ShaderChannelBit(channel), 0, uint8_t(input.size())};
    const uint32_t outSize = GetChannelFormatSize(toFormat) * toDimension;
    toStreams[0] = StreamInfo{ShaderChannelBit(channel), 0, uint8_t(outSize)};
    // A format without a size still gets a byte to leave alone.
    Bytes output(std::max(outSize, 1u), kUntouched);
    CopyChannels(1, ShaderChannelBit(channel), from, fromStreams, input.data(), to, toStreams, output.data());
    return output;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Dimensions are given for both sides because the destination may have more or fewer components
// than the source.
struct ConversionCase
{
    const char* name;
    uint8_t from;
    uint8_t fromDimension;
    Bytes input;
    uint8_t to;
    uint8_t toDimension;
    Bytes expected;
};

TEST(VertexDataConversion, SupportedPairs)
{
    // The rows sit on rounding edges. 0.998 × 255 + 0.5 is 254.99 and truncates to 254. -0.004 ×
    // 127 + 0.5 is -0.008, which floor takes to -1 where truncation would give 0. 1 + 2^-11 lies
    // midway between two halves and goes up to 0x3C01, and 2^-25 is half of the smallest half and
    // becomes 0x0001. For integers, -300 is 0xFFFFFED4 in 32 bits and keeps 0xFED4.
    const ConversionCase cases[] = {
        // Float to bytes: trunc(clamp(x, 0, 1) × 255 + 0.5).
        {"float colour to bytes", kChannelFormatFloat, 4, F32({1.2f, -0.5f, 0.5f, 1.0f}), kChannelFormatColor, 4,
         U8({255, 0, 128, 255})},
        {"float to unorm8", kChannelFormatFloat, 4, F32({0.25f, 0.998f, kNaN, 0.0f}), kChannelFormatUNorm8, 4,
         U8({64, 254, 0, 0})},
        // Float to SNorm8: floor(clamp(x, -1, 1) × 127 + 0.5).
        {"float to snorm8", kChannelFormatFloat, 4, F32({-1.0f, 1.0f, -0.003f, -0.004f}), kChannelFormatSNorm8, 4,
         I8({-127, 127, 0, -1})},
        {"float to snorm8 clamped", kChannelFormatFloat, 4, F32({0.5f, 2.0f, -3.0f, kNaN}), kChannelFormatSNorm8, 4,
         I8({64, 127, -127, 0})},
        // Batch 1's conversion: ties go up, overflow to infinity, NaN stays NaN.
        {"float to half", kChannelFormatFloat, 4, F32({1.0f, -2.0f, 65504.0f, 1e6f}), kChannelFormatFloat16, 4,
         U16({0x3C00, 0xC000, 0x7BFF, 0x7C00})},
        {"float to half ties", kChannelFormatFloat, 3, F32({1.0f + 0x1p-11f, 0x1p-25f, -0.0f}), kChannelFormatFloat16,
         3, U16({0x3C01, 0x0001, 0x8000})},
        {"half to float", kChannelFormatFloat16, 4, U16({0x3C00, 0x0001, 0xFC00, 0x8000}), kChannelFormatFloat, 4,
         F32({1.0f, 0x1p-24f, -kInf, -0.0f})},
        {"half to colour", kChannelFormatFloat16, 3, U16({0x3800, 0xBC00, 0x7C00}), kChannelFormatColor, 3,
         U8({128, 0, 255})},
        {"half to unorm8", kChannelFormatFloat16, 2, U16({0x3400, 0x3C00}), kChannelFormatUNorm8, 2, U8({64, 255})},
        {"half to snorm8", kChannelFormatFloat16, 3, U16({0xBC00, 0x3800, 0x0000}), kChannelFormatSNorm8, 3,
         I8({-127, 64, 0})},
        // Bytes to float: b / 255.
        {"colour to float", kChannelFormatColor, 4, U8({255, 0, 51, 128}), kChannelFormatFloat, 4,
         F32({1.0f, 0.0f, float(51 / 255.0), float(128 / 255.0)})},
        {"unorm8 to float", kChannelFormatUNorm8, 1, U8({1}), kChannelFormatFloat, 1, F32({float(1 / 255.0)})},
        // The half nearest to b / 255.
        {"unorm8 to half", kChannelFormatUNorm8, 4, U8({255, 0, 128, 1}), kChannelFormatFloat16, 4,
         U16({0x3C00, 0x0000, 0x3804, 0x1C04})},
        {"colour to half", kChannelFormatColor, 2, U8({51, 204}), kChannelFormatFloat16, 2, U16({0x3266, 0x3A66})},
        {"snorm8 to float", kChannelFormatSNorm8, 3, I8({127, -128, 0}), kChannelFormatFloat, 3,
         F32({127 * 0.007874016f, -128 * 0.007874016f, 0.0f})},
        // -128 / 127 is nearest to -1.0078125.
        {"snorm8 to half", kChannelFormatSNorm8, 4, I8({-128, 127, -127, 64}), kChannelFormatFloat16, 4,
         U16({0xBC08, 0x3C00, 0xBC00, 0x3808})},
        // Integers widen by their own signedness and narrow to the low bits.
        {"sint8 to uint16", kChannelFormatSInt8, 2, I8({-1, 5}), kChannelFormatUInt16, 2, U16({0xFFFF, 5})},
        {"uint16 to uint8", kChannelFormatUInt16, 2, U16({0x1234, 0xFF01}), kChannelFormatUInt8, 2, U8({0x34, 0x01})},
        {"uint8 to sint32", kChannelFormatUInt8, 2, U8({200, 255}), kChannelFormatSInt32, 2, I32({200, 255})},
        {"sint32 to uint16", kChannelFormatSInt32, 1, I32({-300}), kChannelFormatUInt16, 1, U16({0xFED4})},
        {"uint32 to sint8", kChannelFormatUInt32, 1, U32({0xFFFFFF80u}), kChannelFormatSInt8, 1, I8({-128})},
        {"sint16 to sint32", kChannelFormatSInt16, 2, I16({-2, 32767}), kChannelFormatSInt32, 2, I32({-2, 32767})},
    };
    for (const ConversionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The dimensions agree within each row, so no component has to be filled in here.
        EXPECT_EQ(Convert(kShaderChannelTexCoord0, c.from, c.fromDimension, c.input, c.to, c.toDimension), c.expected);
    }
}

// Tries all 256 byte values in both normalized formats, measuring the result against the exact
// quotient and against the halves on either side of it.
TEST(VertexDataConversion, TheHalfTablesAreNearest)
{
    for (int b = 0; b < 256; ++b)
    {
        for (bool snorm : {false, true})
        {
            // The cast reads the byte as signed: 200 becomes -56. -128 isn't clamped, so its exact
            // value lies slightly below -1.
            const double exact = snorm ? int8_t(b) / 127.0 : b / 255.0;
            const Bytes out = Convert(kShaderChannelTexCoord0, snorm ? kChannelFormatSNorm8 : kChannelFormatUNorm8, 1,
                                      U8({uint8_t(b)}), kChannelFormatFloat16, 1);
            uint16_t h;
            std::memcpy(&h, out.data(), 2);
            const double error = std::fabs(double(HalfToFloat(h)) - exact);
            // Adjacent bit patterns are adjacent halves, so if neither neighbour is closer, the
            // result is the nearest one.
            for (int step : {-1, 1})
            {
                const double neighbour = std::fabs(double(HalfToFloat(uint16_t(h + step))) - exact);
                // Below 0x0000 the pattern wraps to 0xFFFF, which is a NaN and no neighbour to
                // compare with.
                if (!std::isnan(neighbour))
                {
                    // The small allowance lets a tie and double rounding pass.
                    EXPECT_LE(error, neighbour + 1e-12) << b << (snorm ? " snorm" : " unorm");
                }
            }
        }
    }
}

TEST(VertexDataConversion, MissingComponentsAreFilled)
{
    // The filled 1 takes the form of the destination: 0x3C00 as a half, 255 as a colour byte, 127
    // as SNorm8. Only the fourth component gets it; a position with two components gets 0 for the
    // third and 1 for the fourth.
    const ConversionCase cases[] = {
        // A position's fourth component is 1 in the destination format.
        {"position float to half", kChannelFormatFloat, 3, F32({1, 2, 3}), kChannelFormatFloat16, 4,
         U16({0x3C00, 0x4000, 0x4200, 0x3C00})},
        {"position half to float", kChannelFormatFloat16, 2, U16({0x3C00, 0x4000}), kChannelFormatFloat, 4,
         F32({1, 2, 0, 1})},
        {"position float to bytes", kChannelFormatFloat, 3, F32({0, 1, 0}), kChannelFormatColor, 4,
         U8({0, 255, 0, 255})},
        {"position float to snorm8", kChannelFormatFloat, 1, F32({1}), kChannelFormatSNorm8, 4, I8({127, 0, 0, 127})},
        // Integer destinations are always filled with 0.
        {"position integers", kChannelFormatUInt8, 1, U8({7}), kChannelFormatUInt16, 4, U16({7, 0, 0, 0})},
        // Equal formats copy and zero: no fill of 1.
        {"position same format wider", kChannelFormatColor, 3, U8({1, 2, 3}), kChannelFormatColor, 4, U8({1, 2, 3, 0})},
        {"position same format narrower", kChannelFormatColor, 4, U8({1, 2, 3, 4}), kChannelFormatColor, 3,
         U8({1, 2, 3})},
        {"position fewer destination components", kChannelFormatFloat, 4, F32({1, 2, 3, 4}), kChannelFormatFloat16, 2,
         U16({0x3C00, 0x4000})},
    };
    for (const ConversionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The position channel is what brings in the fill of 1; the same conversions on another
        // channel end in 0.
        EXPECT_EQ(Convert(kShaderChannelVertex, c.from, c.fromDimension, c.input, c.to, c.toDimension), c.expected);
    }
    // Any other channel gets 0.
    EXPECT_EQ(Convert(kShaderChannelTexCoord0, kChannelFormatFloat, 3, F32({1, 2, 3}), kChannelFormatFloat16, 4),
              U16({0x3C00, 0x4000, 0x4200, 0x0000}));
    // Colour is no exception: a missing alpha becomes 0, not 255.
    EXPECT_EQ(Convert(kShaderChannelColor, kChannelFormatFloat16, 3, U16({0x3C00, 0, 0}), kChannelFormatColor, 4),
              U8({255, 0, 0, 0}));
}

// A refused pair must do two things: leave the destination bytes as they were and name both
// formats and both dimensions in the log.
TEST(VertexDataConversion, UnsupportedPairsAreReportedAndLeftAsTheyWere)
{
    struct Case
    {
        uint8_t from;
        uint8_t fromDimension;
        uint8_t to;
        uint8_t toDimension;
        // Formats appear as their stored numbers, which also works for a number that has no
        // format.
        const char* message;
    };
    const Case cases[] = {
        {kChannelFormatColor, 4, kChannelFormatUNorm8, 4, "(format 2 to 3, dimensions 4 to 4)"},
        {kChannelFormatUNorm8, 4, kChannelFormatColor, 2, "(format 3 to 2, dimensions 4 to 2)"},
        {kChannelFormatUNorm16, 2, kChannelFormatFloat, 2, "(format 5 to 0, dimensions 2 to 2)"},
        {kChannelFormatFloat, 2, kChannelFormatSNorm16, 2, "(format 0 to 6, dimensions 2 to 2)"},
        {kChannelFormatFloat, 1, kChannelFormatUInt8, 1, "(format 0 to 7, dimensions 1 to 1)"},
        {kChannelFormatSInt16, 1, kChannelFormatFloat16, 3, "(format 10 to 1, dimensions 1 to 3)"},
        {kChannelFormatSNorm8, 4, kChannelFormatColor, 4, "(format 4 to 2, dimensions 4 to 4)"},
        {kChannelFormatUNorm8, 4, kChannelFormatSNorm8, 4, "(format 3 to 4, dimensions 4 to 4)"},
        // A stored format past the table is never looked up.
        {13, 1, kChannelFormatFloat, 1, "(format 13 to 0, dimensions 1 to 1)"},
        {kChannelFormatFloat, 1, 200, 1, "(format 0 to 200, dimensions 1 to 1)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // A new capture for each case, so a message from an earlier one can't satisfy the search.
        LogCapture capture;
        // Format 13 has no size, so it counts as one byte per component and the input still isn't
        // empty.
        const uint32_t size = std::max(GetChannelFormatSize(c.from), 1u) * c.fromDimension;
        const Bytes out =
            Convert(kShaderChannelTexCoord1, c.from, c.fromDimension, Bytes(size, 0x11), c.to, c.toDimension);
        // The input is all 0x11, so even a plain copy of it would show against the marker.
        EXPECT_EQ(out, Bytes(out.size(), kUntouched));
        EXPECT_NE(capture.Text().find(std::string("Unsupported conversion of vertex data ") + c.message),
                  std::string::npos)
            << capture.Text();
    }
}

TEST(VertexDataConversion, AnUnsupportedChannelDoesNotStopTheNext)
{
    // Colour cannot go to UNorm8; the texture coordinates after it still convert.
    ChannelInfo from[kShaderChannelCount] = {};
    ChannelInfo to[kShaderChannelCount] = {};
    from[kShaderChannelColor] = ChannelInfo{0, 0, kChannelFormatColor, 4};
    from[kShaderChannelTexCoord0] = ChannelInfo{0, 4, kChannelFormatFloat, 2};
    to[kShaderChannelColor] = ChannelInfo{0, 0, kChannelFormatUNorm8, 4};
    to[kShaderChannelTexCoord0] = ChannelInfo{0, 4, kChannelFormatFloat16, 2};
    // Mask 0x0C stands for both channels. A source vertex takes 4 + 2 × 4 = 12 bytes and a
    // destination vertex 4 + 2 × 2 = 8.
    const StreamInfo fromStreams[kMaxVertexStreams] = {{0x0C, 0, 12}};
    const StreamInfo toStreams[kMaxVertexStreams] = {{0x0C, 0, 8}};
    Bytes input = U8({9, 9, 9, 9});
    const Bytes uv = F32({0.5f, 2.0f});
    input.insert(input.end(), uv.begin(), uv.end());
    // Two vertices of 12 bytes; the second one is all zeros.
    input.resize(24, 0);
    // Two vertices of 8 bytes.
    Bytes output(16, kUntouched);
    LogCapture capture;
    CopyChannels(2, 0x0C, from, fromStreams, input.data(), to, toStreams, output.data());
    // The first four bytes belong to the refused colour, and the next four hold 0.5 and 2.0 as
    // halves.
    EXPECT_EQ(Bytes(output.begin(), output.begin() + 4), Bytes(4, kUntouched));
    EXPECT_EQ(Bytes(output.begin() + 4, output.begin() + 8), U16({0x3800, 0x4000}));
    // Reported once for the channel, not per vertex.
    size_t reports = 0;
    // Adds 1 for each line that contains the message. Two vertices are converted, so a report per
    // vertex would give 2.
    for (const LogCapture::Line& line : capture.lines)
        reports += line.text.find("Unsupported conversion") != std::string::npos;
    EXPECT_EQ(reports, 1u);
}

// A channel is copied only if the mask, the source and the destination all have it: 0x0D & 0x19 is
// 0x09, and with 0x15 only 0x01 remains.
TEST(VertexDataConversion, ChannelsOutsideTheMaskOrMissingOnEitherSideStay)
{
    VertexData source;
    VertexData destination;
    MakeVertexData(source, 3, 0x0D);
    MakeVertexData(destination, 3, 0x19);
    FillPattern(source);
    FillPattern(destination);
    // Both sides were filled by the same helper and could hold equal positions. Resetting the
    // destination's positions makes the comparison below depend on the copy.
    destination.SetDefaultChannelValues(0, 3, 0x01);
    // Taken after the fill and before the copy. The first texture coordinates are in both layouts
    // but outside the mask; the second are in the mask but missing from the source.
    const Bytes tc0 = ChannelBytes(destination, kShaderChannelTexCoord0, 1);
    const Bytes tc1 = ChannelBytes(destination, kShaderChannelTexCoord1, 1);
    // Only the position is in both layouts and in the mask.
    CopyChannels(3, 0x15, source, destination);
    for (uint32_t v = 0; v < 3; ++v)
        EXPECT_EQ(ChannelBytes(destination, kShaderChannelVertex, v), ChannelBytes(source, kShaderChannelVertex, v));
    EXPECT_EQ(ChannelBytes(destination, kShaderChannelTexCoord0, 1), tc0);
    EXPECT_EQ(ChannelBytes(destination, kShaderChannelTexCoord1, 1), tc1);
    // No vertices, nothing done.
    CopyChannels(0, 0xFF, destination, source);
}
} // namespace

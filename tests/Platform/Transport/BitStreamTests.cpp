#include "Platform/Transport/BitStream.h"
#include "Platform/Transport/StringCompressor.h"
#include "Platform/Transport/TransportTypes.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TransportTests
{
namespace
{
using transport::BitStream;

// One field of a mixed stream.
struct Field
{
    enum Kind
    {
        kBits, // value in `bits` bits
        kBit,
        kByte,
        kUInt32,
        kInt16,
        kUInt64,
        kFloat,
    } kind;
    uint32_t bits;
    uint64_t value;
};

void WriteField(BitStream& out, const Field& field)
{
    switch (field.kind)
    {
    case Field::kBits:
        out.WriteBitsOf(uint32_t(field.value), field.bits);
        break;
    case Field::kBit:
        out.WriteBit(field.value != 0);
        break;
    case Field::kByte:
        out.Write(uint8_t(field.value));
        break;
    case Field::kUInt32:
        out.Write(uint32_t(field.value));
        break;
    case Field::kInt16:
        out.Write(int16_t(field.value));
        break;
    case Field::kUInt64:
        out.Write(uint64_t(field.value));
        break;
    case Field::kFloat:
        out.Write(float(field.value) / 8.0f);
        break;
    }
}

void ExpectField(BitStream& in, const Field& field)
{
    switch (field.kind)
    {
    case Field::kBits:
    {
        uint32_t value = 0;
        ASSERT_TRUE(in.ReadBitsOf(value, field.bits));
        EXPECT_EQ(field.bits == 32 ? uint32_t(field.value) : uint32_t(field.value) & ((1u << field.bits) - 1), value);
        break;
    }
    case Field::kBit:
    {
        bool bit = false;
        ASSERT_TRUE(in.ReadBit(bit));
        EXPECT_EQ(field.value != 0, bit);
        break;
    }
    case Field::kByte:
    {
        uint8_t value = 0;
        ASSERT_TRUE(in.Read(value));
        EXPECT_EQ(uint8_t(field.value), value);
        break;
    }
    case Field::kUInt32:
    {
        uint32_t value = 0;
        ASSERT_TRUE(in.Read(value));
        EXPECT_EQ(uint32_t(field.value), value);
        break;
    }
    case Field::kInt16:
    {
        int16_t value = 0;
        ASSERT_TRUE(in.Read(value));
        EXPECT_EQ(int16_t(field.value), value);
        break;
    }
    case Field::kUInt64:
    {
        uint64_t value = 0;
        ASSERT_TRUE(in.Read(value));
        EXPECT_EQ(field.value, value);
        break;
    }
    case Field::kFloat:
    {
        float value = 0;
        ASSERT_TRUE(in.Read(value));
        EXPECT_EQ(float(field.value) / 8.0f, value);
        break;
    }
    }
}

TEST(BitStreamTest, MixedFieldsOfEveryWidthRoundTrip)
{
    std::vector<Field> fields;
    for (uint32_t bits = 1; bits <= 32; ++bits)
    {
        fields.push_back(Field{Field::kBits, bits, 0xA5C3F00Full * bits + 0x9E3779B9ull});
        fields.push_back(Field{Field::kBit, 0, bits & 1});
        if (bits % 3 == 0)
            fields.push_back(Field{Field::kByte, 0, bits * 37});
        if (bits % 5 == 0)
            fields.push_back(Field{Field::kUInt32, 0, 0xDEADBEEFull ^ bits});
        if (bits % 7 == 0)
            fields.push_back(Field{Field::kInt16, 0, uint64_t(-int(bits))});
        if (bits % 11 == 0)
            fields.push_back(Field{Field::kUInt64, 0, 0x0123456789ABCDEFull + bits});
        if (bits % 13 == 0)
            fields.push_back(Field{Field::kFloat, 0, bits});
    }
    BitStream out;
    size_t expectedBits = 0;
    for (const Field& field : fields)
    {
        WriteField(out, field);
        const size_t width[] = {field.bits, 1, 8, 32, 16, 64, 32};
        expectedBits += width[field.kind];
    }
    EXPECT_EQ(expectedBits, out.GetNumberOfBitsUsed());
    EXPECT_EQ((expectedBits + 7) / 8, out.GetNumberOfBytesUsed());

    BitStream in(out.GetData(), out.GetNumberOfBytesUsed());
    for (size_t i = 0; i < fields.size(); ++i)
    {
        SCOPED_TRACE(i);
        ExpectField(in, fields[i]);
    }
    EXPECT_LT(in.GetNumberOfUnreadBits(), 8u);
    // Rewound, the same stream reads again.
    out.ResetReadPointer();
    for (const Field& field : fields)
        ExpectField(out, field);
    EXPECT_EQ(0u, out.GetNumberOfUnreadBits());
}

TEST(BitStreamTest, LayoutIsTopBitFirstRightAlignedAndNetworkOrder)
{
    struct Case
    {
        const char* name;
        void (*write)(BitStream&);
        std::vector<uint8_t> bytes;
        size_t bits;
    };
    const Case cases[] = {
        {"bits fill from the top",
         [](BitStream& s)
         {
             s.Write1();
             s.Write0();
             s.Write1();
         },
         {0xA0},
         3},
        {"10-bit field: low byte, then the low 2 bits of the next",
         [](BitStream& s) { s.WriteBitsOf(0x2F5, 10); },
         {0xF5, 0x80},
         10},
        {"4-bit field after a bit",
         [](BitStream& s)
         {
             s.Write1();
             s.WriteBitsOf(0xB, 4);
         },
         {0xD8},
         5},
        {"uint32 in network byte order", [](BitStream& s) { s.Write(uint32_t(0x01020304)); }, {1, 2, 3, 4}, 32},
        {"uint16 off a byte boundary",
         [](BitStream& s)
         {
             s.Write1();
             s.Write(uint16_t(0x8001));
         },
         {0xC0, 0x00, 0x80},
         17},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BitStream stream;
        c.write(stream);
        EXPECT_EQ(c.bits, stream.GetNumberOfBitsUsed());
        ASSERT_EQ(c.bytes.size(), stream.GetNumberOfBytesUsed());
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(stream.GetData(), stream.GetData() + c.bytes.size()));
    }
}

TEST(BitStreamTest, ReadsPastTheEndFailAndLeaveTheValue)
{
    BitStream stream;
    stream.WriteBitsOf(5, 3);
    stream.Write(uint8_t(0x77));
    // 11 bits written.
    uint32_t field = 1234;
    EXPECT_FALSE(stream.ReadBitsOf(field, 12));
    EXPECT_EQ(1234u, field);
    uint32_t wide = 99;
    EXPECT_FALSE(stream.Read(wide));
    EXPECT_EQ(99u, wide);
    uint64_t longer = 7;
    EXPECT_FALSE(stream.Read(longer));
    EXPECT_EQ(7u, longer);
    EXPECT_FALSE(stream.IgnoreBits(12));
    EXPECT_EQ(0u, stream.GetReadOffset()) << "a failed read moves nothing";

    ASSERT_TRUE(stream.IgnoreBits(3));
    EXPECT_EQ(8u, stream.GetNumberOfUnreadBits());
    uint8_t byte = 0;
    ASSERT_TRUE(stream.Read(byte));
    EXPECT_EQ(0x77, byte);
    bool bit = true;
    EXPECT_FALSE(stream.ReadBit(bit));
    EXPECT_TRUE(bit);
    uint8_t bytes[2] = {1, 2};
    EXPECT_FALSE(stream.ReadBytes(bytes, 1));
    EXPECT_EQ(1, bytes[0]);
}

TEST(StringCompressorTest, LengthsUpToTheLimitRoundTripAndLongerAreRefused)
{
    using transport::StringCompressor;
    struct Case
    {
        size_t length;
        bool accepted;
    };
    const Case cases[] = {{0, true}, {1, true}, {300, true}, {4096, true}, {4097, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        for (size_t i = 0; i < c.length; ++i)
            text[i] = char('a' + i % 26);
        BitStream stream;
        stream.Write1(); // off a byte boundary
        LogCapture quiet;
        EXPECT_EQ(c.accepted, StringCompressor::EncodeString(text, stream));
        if (!c.accepted)
        {
            EXPECT_EQ(1u, stream.GetNumberOfBitsUsed()) << "nothing written";
            continue;
        }
        bool bit = false;
        ASSERT_TRUE(stream.ReadBit(bit));
        std::string read = "old";
        ASSERT_TRUE(StringCompressor::DecodeString(read, stream));
        EXPECT_EQ(text, read);
    }
    // UTF-8 bytes pass as they are.
    BitStream utf8;
    ASSERT_TRUE(StringCompressor::EncodeString("\xC3\xA9\xE2\x82\xAC", utf8));
    std::string read;
    ASSERT_TRUE(StringCompressor::DecodeString(read, utf8));
    EXPECT_EQ("\xC3\xA9\xE2\x82\xAC", read);
}

TEST(StringCompressorTest, BadLengthsFailAndLeaveTheText)
{
    using transport::StringCompressor;
    const std::vector<std::vector<uint8_t>> inputs = {
        {},                // no length
        {0x00},            // half a length
        {0x00, 0x05, 'a'}, // fewer bytes than the length
        {0x10, 0x01},      // 4097
        {0xFF, 0xFF, 'a'}, // far over
    };
    for (const std::vector<uint8_t>& bytes : inputs)
    {
        BitStream stream(bytes.data(), bytes.size());
        std::string text = "kept";
        EXPECT_FALSE(StringCompressor::DecodeString(text, stream));
        EXPECT_EQ("kept", text);
        EXPECT_EQ(0u, stream.GetReadOffset());
    }
}

TEST(TransportTypesTest, AddressAndGuidTexts)
{
    transport::SystemAddress address;
    EXPECT_EQ(transport::UNASSIGNED_SYSTEM_ADDRESS, address);
    EXPECT_EQ("255.255.255.255:65535", address.ToString());
    ASSERT_TRUE(address.FromString("192.168.1.20:27015"));
    EXPECT_EQ("192.168.1.20:27015", address.ToString());
    EXPECT_EQ("192.168.1.20", address.ToString(false));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&address.binaryAddress);
    EXPECT_EQ(192, bytes[0]) << "the address is held in network byte order";
    ASSERT_TRUE(address.FromString("10.0.0.1"));
    EXPECT_EQ(27015, address.port) << "no port keeps the port";
    for (const char* bad : {"", "10.0.0", "10.0.0.256", "host:1", "10.0.0.1:", "10.0.0.1:65536", "10.0.0.1:-1"})
    {
        transport::SystemAddress untouched;
        EXPECT_FALSE(untouched.FromString(bad)) << bad;
        EXPECT_EQ(transport::UNASSIGNED_SYSTEM_ADDRESS, untouched);
    }
    transport::TransportGUID guid;
    guid.g = 18446744073709551614ull;
    EXPECT_EQ("18446744073709551614", guid.ToString());
    EXPECT_EQ("127.0.0.1", transport::LookupHostIPv4("127.0.0.1"));
    EXPECT_EQ("127.0.0.1", transport::LookupHostIPv4("localhost"));
    EXPECT_EQ("", transport::LookupHostIPv4("no-such-host.invalid"));
    EXPECT_EQ("", transport::LookupHostIPv4(""));
    const transport::TransportTime first = transport::GetTransportTime();
    transport::TransportYield();
    EXPECT_LE(first, transport::GetTransportTime());
}
} // namespace
} // namespace TransportTests

/*
 * Checks how a NetworkViewID is packed into a bit stream, read back, printed and compared. A table
 * of IDs on both sides of the size limits is written and read again, then broken bit patterns are
 * fed to Read directly. IDs too large for any form must be refused without touching the stream,
 * and a failed read must leave a zero ID.
 */
#include "Platform/Transport/BitStream.h"
#include "Runtime/Network/Multiplayer/NetworkViewID.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace MultiplayerTests
{
namespace
{
struct WireCase
{
    const char* name;
    NetworkViewID viewID;
    int bits; // 0: no form holds it
    // The leading bits of the form.
    const char* prefix;
};

// The limits follow from the bits left after the prefix. A scene ID in 16 bits has 2 prefix bits,
// 10 for the ID (up to 1023) and 4 for the level prefix (up to 15); in 32 bits it has 3, 14 (up to
// 16383) and 15 (up to 32767). An allocated ID has 14 bits (up to 16383) or 29 (up to 536870911).
const WireCase kWireCases[] = {
    {"scene 0 prefix 0", NetworkViewID::Scene(0, 0), 16, "00"},
    {"scene 1023 prefix 15", NetworkViewID::Scene(15, 1023), 16, "00"},
    {"scene 1024 prefix 15", NetworkViewID::Scene(15, 1024), 32, "100"},
    {"scene 1023 prefix 16", NetworkViewID::Scene(16, 1023), 32, "100"},
    {"scene 16383 prefix 32767", NetworkViewID::Scene(32767, 16383), 32, "100"},
    {"scene 16384 prefix 0", NetworkViewID::Scene(0, 16384), 0, ""},
    {"scene 0 prefix 32768", NetworkViewID::Scene(32768, 0), 0, ""},
    {"allocated 0", NetworkViewID::Allocated(0), 16, "01"},
    {"allocated 16383", NetworkViewID::Allocated(16383), 16, "01"},
    {"allocated 16384", NetworkViewID::Allocated(16384), 32, "101"},
    {"allocated 536870911", NetworkViewID::Allocated(536870911), 32, "101"},
    {"allocated 536870912", NetworkViewID::Allocated(536870912), 0, ""},
    {"unknown type", NetworkViewID{0, 1, 2}, 0, ""},
};

TEST(NetworkViewIDTest, EveryFormAtBothSidesOfItsLimits)
{
    for (const WireCase& c : kWireCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bits, c.viewID.WireBitCount());
        transport::BitStream stream;
        stream.Write1(); // off a byte boundary
        // Must exist before Write, so that the message of a refused ID is caught.
        LogCapture capture;
        const bool written = c.viewID.Write(stream);
        if (c.bits == 0)
        {
            EXPECT_FALSE(written);
            // The one bit counted is the leading bit written above.
            EXPECT_EQ(1u, stream.GetNumberOfBitsUsed()) << "nothing appended";
            EXPECT_NE(std::string::npos, capture.Text().find("cannot be sent")) << capture.Text();
            continue;
        }
        ASSERT_TRUE(written);
        EXPECT_EQ(size_t(1 + c.bits), stream.GetNumberOfBitsUsed());
        bool bit = false;
        // Steps over the leading bit, so the loop below starts at the form's prefix.
        ASSERT_TRUE(stream.ReadBit(bit));
        for (const char* p = c.prefix; *p; ++p)
        {
            ASSERT_TRUE(stream.ReadBit(bit));
            EXPECT_EQ(*p == '1', bit);
        }
        // Goes back to just behind the leading bit, since Read needs the prefix that was consumed
        // by the check.
        stream.SetReadOffset(1);
        NetworkViewID read;
        ASSERT_TRUE(read.Read(stream));
        EXPECT_EQ(c.viewID, read);
        // Read has to consume the whole form, or whatever follows in a message would be read from
        // the wrong position.
        EXPECT_EQ(0u, stream.GetNumberOfUnreadBits());
    }
}

TEST(NetworkViewIDTest, ShortStreamsAndTheReservedFormFailWithZeros)
{
    struct Case
    {
        const char* name;
        const char* bits;
    };
    // The first two inputs are each one bit short of their form, 15 of 16 and 31 of 32. The
    // reserved form fails even with all its 64 bits present.
    const Case cases[] = {
        {"15 bits", "010000000000000"},
        {"32-bit form with 29 bits after its two", "1000000000000000000000000000000"},
        {"reserved 64-bit form", "1100000000000000000000000000000000000000000000000000000000000000"},
        {"reserved form, short", "1100000000000000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        transport::BitStream stream;
        for (const char* p = c.bits; *p; ++p)
            stream.WriteBit(*p == '1');
        // Starts from a nonzero ID, so the comparison shows that a failed Read clears the old
        // value.
        NetworkViewID read = NetworkViewID::Scene(3, 4);
        EXPECT_FALSE(read.Read(stream));
        EXPECT_EQ(NetworkViewID(), read);
    }
}

TEST(NetworkViewIDTest, TextFormsAndEquality)
{
    EXPECT_EQ("SceneID: 12 Level Prefix: 3", std::string(NetworkViewID::Scene(3, 12).ToString().c_str()));
    // The largest 32-bit value prints unsigned, and the text form accepts it although it is above
    // the wire limit.
    EXPECT_EQ("AllocatedID: 4294967295", std::string(NetworkViewID::Allocated(4294967295u).ToString().c_str()));
    EXPECT_EQ("AllocatedID: 0", std::string(NetworkViewID().ToString().c_str()));
    EXPECT_EQ(NetworkViewID::Scene(1, 2), NetworkViewID::Scene(1, 2));
    EXPECT_NE(NetworkViewID::Scene(1, 2), NetworkViewID::Scene(2, 2));
    EXPECT_NE(NetworkViewID::Scene(0, 2), NetworkViewID::Allocated(2)) << "the type counts";
    EXPECT_NE(NetworkViewID::Allocated(2), NetworkViewID::Allocated(3));
}
} // namespace
} // namespace MultiplayerTests

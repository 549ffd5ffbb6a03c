#include "Platform/Transport/TransportFrames.h"
#include "Platform/Transport/TransportPeer.h"
#include "tests/Platform/Transport/TransportTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace TransportTests
{
namespace
{
using namespace transport;

struct Call
{
    std::vector<uint8_t> bits;
    uint32_t bitCount = 0;
    SystemAddress sender;
    TransportTime timeStamp = 0;
    std::string name;
};

class TransportRPCTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = StartLoopbackPeer(2);
        client = StartLoopbackPeer(1);
        ConnectLoopback(*client, *server);
        server->RegisterAsRemoteProcedureCall(
            "Spawn",
            [this](const RPCParameters& parameters)
            {
                Call call;
                call.bits.assign(parameters.input, parameters.input + (parameters.numberOfBitsOfData + 7) / 8);
                call.bitCount = parameters.numberOfBitsOfData;
                call.sender = parameters.sender;
                call.timeStamp = parameters.remoteTimestamp;
                call.name = parameters.functionName;
                EXPECT_EQ(server.get(), parameters.recipient);
                calls.push_back(call);
            });
    }

    // Arguments of 43 bits: an int, a bit and a 10-bit field.
    static BitStream Arguments()
    {
        BitStream arguments;
        arguments.Write(int32_t(-42));
        arguments.Write1();
        arguments.WriteBitsOf(1000, 10);
        return arguments;
    }

    static void ExpectArguments(const Call& call)
    {
        ASSERT_EQ(43u, call.bitCount);
        BitStream in(call.bits.data(), call.bits.size());
        int32_t value = 0;
        bool bit = false;
        uint32_t field = 0;
        ASSERT_TRUE(in.Read(value) && in.ReadBit(bit) && in.ReadBitsOf(field, 10));
        EXPECT_EQ(-42, value);
        EXPECT_TRUE(bit);
        EXPECT_EQ(1000u, field);
    }

    bool WaitForCalls(size_t count)
    {
        return SpinUntil(
            [&]
            {
                Packet* packet = server->Receive();
                if (packet != nullptr)
                    server->DeallocatePacket(packet);
                return calls.size() >= count;
            },
            std::chrono::seconds(20));
    }

    std::unique_ptr<TransportPeer> server;
    std::unique_ptr<TransportPeer> client;
    std::vector<Call> calls;
};

TEST_F(TransportRPCTest, ReceiveRunsCallsWithAndWithoutTimeStamp)
{
    const BitStream arguments = Arguments();
    const TransportTime stamp = 0x0102030405060708ull;
    ASSERT_TRUE(
        client->RPC("Spawn", &arguments, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, nullptr));
    ASSERT_TRUE(
        client->RPC("Spawn", &arguments, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, &stamp));
    ASSERT_TRUE(WaitForCalls(2));
    for (const Call& call : calls)
    {
        ExpectArguments(call);
        EXPECT_EQ(client->GetInternalID(), call.sender);
        EXPECT_EQ("Spawn", call.name);
    }
    EXPECT_EQ(0u, calls[0].timeStamp);
    EXPECT_EQ(stamp, calls[1].timeStamp);
}

TEST_F(TransportRPCTest, CallerRunFormHandsOnTheCallAndReportsUnknownNames)
{
    const BitStream arguments = Arguments();
    const TransportTime stamp = 99;
    ASSERT_TRUE(
        client->RPC("Spawn", &arguments, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, &stamp));
    ASSERT_TRUE(
        client->RPC("Missing", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, nullptr));
    Taken stamped, unknown;
    ASSERT_TRUE(TakeUntil(*server, ID_TIMESTAMP, &stamped, nullptr, false));
    // The identifier 11 stands at offset 9 behind the time stamp.
    ASSERT_GE(stamped.bytes.size(), 10u);
    EXPECT_EQ(ID_RPC, stamped.bytes[9]);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(nullptr, server->HandleRPCPacket(stamped.bytes.data(), stamped.bytes.size(), stamped.from));
    ASSERT_EQ(1u, calls.size());
    ExpectArguments(calls[0]);
    EXPECT_EQ(99u, calls[0].timeStamp);

    ASSERT_TRUE(TakeUntil(*server, ID_RPC, &unknown, nullptr, false));
    const char* error = server->HandleRPCPacket(unknown.bytes.data(), unknown.bytes.size(), unknown.from);
    ASSERT_NE(nullptr, error);
    EXPECT_NE(std::string::npos, std::string(error).find("Missing")) << error;
    const uint8_t broken[] = {ID_RPC, 9, 'x'};
    EXPECT_NE(nullptr, server->HandleRPCPacket(broken, sizeof(broken), unknown.from));
    EXPECT_EQ(1u, calls.size());
}

TEST_F(TransportRPCTest, ReceiveDropsUnknownCallsWithAnError)
{
    LogCapture capture;
    ASSERT_TRUE(
        client->RPC("Missing", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, nullptr));
    const BitStream arguments = Arguments();
    ASSERT_TRUE(
        client->RPC("Spawn", &arguments, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, nullptr));
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_NE(std::string::npos, capture.Text().find("Missing")) << capture.Text();
}

TEST_F(TransportRPCTest, RelayedCallCarriesTheProxyHeader)
{
    // The server stands in for the proxy here.
    const BitStream arguments = Arguments();
    SystemAddress finalTarget;
    ASSERT_TRUE(finalTarget.FromString("10.1.2.3:4567"));
    ASSERT_TRUE(client->RPCRelayed("Spawn", &arguments, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(),
                                   finalTarget, nullptr));
    Taken relayed;
    ASSERT_TRUE(TakeUntil(*server, kRelayHeaderID, &relayed, nullptr, false));
    BitStream in(relayed.bytes.data(), relayed.bytes.size());
    uint8_t id = 0;
    uint32_t raw = 0;
    ASSERT_TRUE(in.Read(id) && in.Read(raw));
    EXPECT_EQ(~finalTarget.binaryAddress, raw) << "addresses travel inverted";
    in.SetReadOffset(8);
    SystemAddress read;
    ASSERT_TRUE(ReadSystemAddress(in, read));
    EXPECT_EQ(finalTarget, read);
    ASSERT_EQ(ID_RPC, relayed.bytes[7]);
    EXPECT_EQ(nullptr, server->HandleRPCPacket(relayed.bytes.data() + 7, relayed.bytes.size() - 7, read));
    ASSERT_EQ(1u, calls.size());
    ExpectArguments(calls[0]);
    EXPECT_EQ(finalTarget, calls[0].sender);
}

TEST_F(TransportRPCTest, NamesMustFitTheFrame)
{
    LogCapture quiet;
    EXPECT_FALSE(client->RPC("", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, nullptr));
    const std::string longName(kMaximumRPCNameLength + 1, 'n');
    EXPECT_FALSE(client->RPC(longName.c_str(), nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(),
                             false, nullptr));
    EXPECT_FALSE(client->RPC("Spawn", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, LoopbackAddress(1), false, nullptr))
        << "not connected to that address";
}
} // namespace
} // namespace TransportTests

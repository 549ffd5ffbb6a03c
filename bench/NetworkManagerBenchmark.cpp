// The network manager beside hand-written code doing the same work:
// replaying 10,000 buffered calls to a joining player beside a loop making
// the same kit calls.
#include "bench/BenchmarkSupport.h"

#include "Platform/Transport/BitStream.h"
#include "Platform/Transport/TransportPeer.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kBufferedCalls = 10000;

// A server manager and a player connected to it on loopback; the player's
// packets are drained between iterations, outside the timing.
struct ReplayFixture
{
    NetworkManager* server = nullptr;
    transport::TransportPeer player;
    PlayerRecord record;
    bool ready = false;

    ReplayFixture()
    {
        server = static_cast<NetworkManager*>(
            CreateObjectFromType(&TypeRecords::NetworkManager, 0, kMemBaseObject, kCreateObjectDefault));
        server->Reset();
        server->SetDebugLevel(-1);
        if (!server->InitializeServer(1, "127.0.0.1", 0) || !player.Startup(1, 1, 0, "127.0.0.1") ||
            !player.Connect("127.0.0.1", server->GetPeer().GetInternalID().port, "", 0))
            return;
        int accepted = 0;
        while (accepted == 0 || server->GetPeer().NumberOfConnections() == 0)
        {
            server->Update();
            if (transport::Packet* packet = player.Receive())
            {
                accepted += packet->data[0] == transport::ID_CONNECTION_REQUEST_ACCEPTED;
                player.DeallocatePacket(packet);
            }
        }
        record.playerIndex = 1;
        record.address = transport::SystemAddress();
        record.address.FromString("127.0.0.1");
        record.address.port = player.GetInternalID().port;
        transport::BitStream arguments;
        for (int i = 0; i < kBufferedCalls; ++i)
        {
            arguments.Reset();
            arguments.Write(int32_t(i));
            arguments.Write(float(i) * 0.5f);
            arguments.WriteBit(i & 1);
            server->AddToBuffer(i % 2 ? "MoveTo" : "SetColour", 1, NetworkViewID::Allocated(uint32_t(i % 300)), 0,
                                arguments);
        }
        ready = true;
    }
    ~ReplayFixture() { DestroySingleObject(server); }

    void Drain(int expected)
    {
        int received = 0;
        while (received < expected)
        {
            transport::Packet* packet = player.ReceiveIgnoreRPC();
            if (packet == nullptr)
            {
                transport::TransportYield();
                continue;
            }
            received += packet->data[0] == transport::ID_TIMESTAMP || packet->data[0] == transport::ID_RPC;
            player.DeallocatePacket(packet);
        }
    }
};

ReplayFixture& Fixture()
{
    static ReplayFixture fixture;
    return fixture;
}

void BM_SendBufferedRPCs(benchmark::State& state)
{
    ReplayFixture& fixture = Fixture();
    if (!fixture.ready)
    {
        state.SkipWithError("the server did not start");
        return;
    }
    for (auto _ : state)
    {
        fixture.server->SendBufferedRPCs(fixture.record);
        state.PauseTiming();
        fixture.Drain(kBufferedCalls);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SendBufferedRPCs)->Unit(benchmark::kMillisecond);

// The same calls straight to the kit: each entry's bits into a stream, then
// one time-stamped call to the player.
void BM_HandReplayLoop(benchmark::State& state)
{
    ReplayFixture& fixture = Fixture();
    if (!fixture.ready)
    {
        state.SkipWithError("the server did not start");
        return;
    }
    transport::TransportPeer& peer = fixture.server->GetPeer();
    const dynamic_array<BufferedRPC*>& buffer = fixture.server->GetRPCBuffer();
    transport::BitStream stream;
    for (auto _ : state)
    {
        const transport::TransportTime now = transport::GetTransportTime();
        for (const BufferedRPC* entry : buffer)
        {
            stream.Reset();
            stream.WriteBits(entry->stream.data(), entry->bitCount);
            peer.RPC(entry->name.c_str(), &stream, transport::HIGH_PRIORITY, transport::RELIABLE_ORDERED, 0,
                     fixture.record.address, false, &now);
        }
        state.PauseTiming();
        fixture.Drain(kBufferedCalls);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HandReplayLoop)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "buffered replay / hand loop (at most 1.2)", "BM_SendBufferedRPCs",
                      "BM_HandReplayLoop");
}
} // namespace

int main(int argc, char** argv)
{
    bench::StartObjectModel();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}

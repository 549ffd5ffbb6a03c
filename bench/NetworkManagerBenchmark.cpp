// The network manager beside hand-written code doing the same work:
// replaying 10,000 buffered calls to a joining player beside a loop making
// the same kit calls, and a script method's six arguments decoded from a
// call's stream beside hand-written reads of the same stream.
#include "bench/BenchmarkSupport.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/Transport/BitStream.h"
#include "Platform/Transport/TransportPeer.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Object.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
// Both the number of calls put into the server's buffer and the number each benchmark passes to
// Drain. The two must stay equal: Drain returns only once it has counted this many packets, so
// asking for more than were sent would keep it waiting.
constexpr int kBufferedCalls = 10000;

// A server manager and a player connected to it on loopback; the player's
// packets are drained between iterations, outside the timing.
struct ReplayFixture
{
    NetworkManager* server = nullptr;
    transport::TransportPeer player;
    PlayerRecord record;
    // Set last, once the buffer is full. An early return from the constructor leaves it false, and
    // both benchmarks then skip instead of timing a half-built setup.
    bool ready = false;

    ReplayFixture()
    {
        server = static_cast<NetworkManager*>(
            CreateObjectFromType(&TypeRecords::NetworkManager, 0, kMemBaseObject, kCreateObjectDefault));
        server->Reset();
        server->SetDebugLevel(-1);
        // The order of the tests matters: the server must be up before its port can be read with
        // GetInternalID, and the player must be started before it connects. The server is given
        // port 0, so the port it really got is read back here.
        if (!server->InitializeServer(1, "127.0.0.1", 0) || !player.Startup(1, 1, 0, "127.0.0.1") ||
            !player.Connect("127.0.0.1", server->GetPeer().GetInternalID().port, "", 0))
            return;
        int accepted = 0;
        // Each side learns of the connection on its own, so the loop waits for both: the player's
        // acceptance packet and a non-zero connection count at the server. Update keeps the
        // server's side running meanwhile.
        while (accepted == 0 || server->GetPeer().NumberOfConnections() == 0)
        {
            server->Update();
            if (transport::Packet* packet = player.Receive())
            {
                // The first byte of a packet tells its kind. The comparison adds 1 for an
                // acceptance and 0 for anything else, and the packet is given back in either case.
                accepted += packet->data[0] == transport::ID_CONNECTION_REQUEST_ACCEPTED;
                player.DeallocatePacket(packet);
            }
        }
        // The record is filled by hand with the loopback address and the player's own port. Both
        // benchmarks send to this record's address, so their packets reach the same peer and one
        // Drain serves both.
        record.playerIndex = 1;
        record.address = transport::SystemAddress();
        record.address.FromString("127.0.0.1");
        record.address.port = player.GetInternalID().port;
        transport::BitStream arguments;
        for (int i = 0; i < kBufferedCalls; ++i)
        {
            // One stream serves all the calls; without the reset, the second call would carry the
            // first one's arguments as well as its own.
            arguments.Reset();
            arguments.Write(int32_t(i));
            arguments.Write(float(i) * 0.5f);
            arguments.WriteBit(i & 1);
            // Odd calls are MoveTo and even ones SetColour, over 300 view IDs. As 300 is even, an
            // ID keeps one name: calls 1, 301 and 601 are all MoveTo on ID 1. 10,000 calls make 33
            // full rounds and 100 more, so IDs 0 to 99 have 34 entries and the rest 33.
            server->AddToBuffer(i % 2 ? "MoveTo" : "SetColour", 1, NetworkViewID::Allocated(uint32_t(i % 300)), 0,
                                arguments);
        }
        ready = true;
    }
    // The body runs before the members are destroyed, so the server goes while the player's peer
    // still exists.
    ~ReplayFixture() { DestroySingleObject(server); }

    // Takes packets from the player until the expected number of calls has arrived, yielding while
    // the queue is empty, since delivery may lag behind the sends. Calls come back as plain
    // packets through ReceiveIgnoreRPC, so they can be counted here.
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
            // A call may begin with a time stamp or directly with the call's own ID, and either
            // counts as one. Other packets are freed without being counted, so they cannot end the
            // wait early.
            received += packet->data[0] == transport::ID_TIMESTAMP || packet->data[0] == transport::ID_RPC;
            player.DeallocatePacket(packet);
        }
    }
};

// The fixture is built at the first call, which comes from a benchmark and so after main has
// started the runtime; a namespace-scope object would be built before main. Both benchmarks share
// it, and a failed start is not tried again.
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
        // The player is emptied before the next iteration. Packets left behind would be counted
        // towards the next drain and let the queue grow from one iteration to the next.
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
    // The very entries that SendBufferedRPCs replays, so both benchmarks send the same names and
    // bits in the same order.
    const dynamic_array<BufferedRPC*>& buffer = fixture.server->GetRPCBuffer();
    transport::BitStream stream;
    for (auto _ : state)
    {
        // Taken once per pass, so all 10,000 calls of the pass carry the same time.
        const transport::TransportTime now = transport::GetTransportTime();
        for (const BufferedRPC* entry : buffer)
        {
            stream.Reset();
            // The length is given in bits, not bytes: the arguments end with a single bit, and
            // rounding up would send padding as data.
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

// Used in two places that must agree: main registers the image under this name, and the fixture
// puts the same name in the mono manager's assembly list.
constexpr const char* kNetworkBenchImageName = "NetworkBenchScripts.dll";
// Calls per timed iteration. With 1,000 of them, the microseconds reported for an iteration read
// directly as nanoseconds per call: 250 us means 250 ns a call.
constexpr int kCalls = 1000;

class SixArguments : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(SixArguments, CorvaEngine::MonoBehaviour)

public:
    // Adds all six arguments into the sum, so that none of the decoded values can be dropped as
    // unused. The fixture's stream gives 1 + 3 + 6 + int(2 + 4) + 1 = 17 for a call.
    void Take(int32_t a, float b, int32_t c, float d, bool e, int32_t f)
    {
        benchmark::DoNotOptimize(sum += a + c + f + int32_t(b + d) + int32_t(e));
    }

    int32_t sum;
};

void RegisterNetworkBenchImage(Nakri::ImageBuilder& image)
{
    image.Class<SixArguments>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("sum", &SixArguments::sum)
        .Method<&SixArguments::Take>("Take");
}

// A script component with the six-argument method, and one call's stream.
struct InvokeFixture
{
    NetworkManager* manager = nullptr;
    MonoBehaviour* script = nullptr;
    const Nakri::MethodInfo* method = nullptr;
    transport::BitStream stream;

    InvokeFixture()
    {
        MonoManager* mono = static_cast<MonoManager*>(
            CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
        // Both images are listed before AfterLoad runs, the engine's first, as SixArguments
        // derives from a class of that image.
        mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
        mono->GetAssemblyNames().push_back(core::string(kNetworkBenchImageName));
        mono->AfterLoad(0);
        GameObject* gameObject = CreateGameObject("Receiver", "Transform", nullptr);
        core::string error;
        script = static_cast<MonoBehaviour*>(
            AddComponent(*gameObject, &TypeRecords::MonoBehaviour,
                         reinterpret_cast<ScriptingClassPtr>(&SixArguments::s_Class), &error));
        manager = static_cast<NetworkManager*>(
            CreateObjectFromType(&TypeRecords::NetworkManager, 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        // The names are compared as strings, by content and not by pointer. There is no break, so
        // the last match would win; Take is registered once, so there is just one.
        for (const Nakri::MethodInfo* candidate : SixArguments::s_Class.GetMethods())
            if (std::string(candidate->GetName()) == "Take")
                method = candidate;
        // The values are written in the order and types of Take's parameters, the bool as a single
        // bit. The hand-written reads rely on the same layout, so a change to Take must be made
        // here and there too.
        stream.Write(int32_t(1));
        stream.Write(2.0f);
        stream.Write(int32_t(3));
        stream.Write(4.0f);
        stream.WriteBit(true);
        stream.Write(int32_t(6));
    }
};

InvokeFixture& Invoke()
{
    static InvokeFixture fixture;
    return fixture;
}

void BM_InvokeScriptMethod(benchmark::State& state)
{
    InvokeFixture& fixture = Invoke();
    if (fixture.script == nullptr || fixture.method == nullptr)
    {
        state.SkipWithError("the script did not start");
        return;
    }
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i)
        {
            // The stream is written once and read by each call. Without the rewind, the second
            // call would start where the first one stopped, at the end of the data.
            fixture.stream.ResetReadPointer();
            fixture.manager->InvokeScriptMethod(*fixture.script, fixture.method, fixture.stream, 1, NetworkViewID(),
                                                0.0);
        }
}
BENCHMARK(BM_InvokeScriptMethod)->Unit(benchmark::kMicrosecond);

// The same stream read by hand into the same call.
void BM_HandReadsAndCall(benchmark::State& state)
{
    InvokeFixture& fixture = Invoke();
    if (fixture.script == nullptr || fixture.method == nullptr)
    {
        state.SkipWithError("the script did not start");
        return;
    }
    // Fetched once before the timing, so the loop measures the reads, the argument list and the
    // call.
    System::Object* instance = fixture.script->GetInstance();
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i)
        {
            transport::BitStream& stream = fixture.stream;
            stream.ResetReadPointer();
            int32_t a = 0, c = 0, f = 0;
            float b = 0.0f, d = 0.0f;
            bool e = false;
            // The short-circuit keeps the reads in stream order, and a failed read skips the call
            // instead of passing on values that were not read.
            if (!stream.Read(a) || !stream.Read(b) || !stream.Read(c) || !stream.Read(d) || !stream.ReadBit(e) ||
                !stream.Read(f))
                continue;
            // Built anew for each call, so its argument list starts empty and the six Add calls
            // below fill it in the order of Take's parameters.
            ScriptingInvocation call(instance, fixture.method);
            call.SetLogContext(fixture.script->GetInstanceID());
            ScriptingArguments& arguments = call.Arguments();
            arguments.AddInt(a);
            arguments.AddFloat(b);
            arguments.AddInt(c);
            arguments.AddFloat(d);
            arguments.AddBoolean(e);
            arguments.AddInt(f);
            System::Exception* raised = nullptr;
            call.Invoke(&raised);
            benchmark::DoNotOptimize(raised);
        }
}
BENCHMARK(BM_HandReadsAndCall)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    // The times are looked up by benchmark name, so these strings must follow the function names
    // given to BENCHMARK. The same holds for the pair below.
    bench::PrintRatio(times, "buffered replay / hand loop (at most 1.2)", "BM_SendBufferedRPCs",
                      "BM_HandReplayLoop");
    bench::PrintRatio(times, "script call decode / hand reads (at most 2)", "BM_InvokeScriptMethod",
                      "BM_HandReadsAndCall");
}
} // namespace

// constinit makes the class description a compile-time constant, so it is complete before main
// registers the image that refers to it.
constinit Nakri::ClassInfo SixArguments::s_Class{Nakri::DescribeClass<SixArguments>("NetworkBench", "SixArguments")};

int main(int argc, char** argv)
{
    // Must come before the benchmarks run, since the first one to ask for a fixture creates engine
    // objects and, for the script calls, needs this image.
    if (!bench::StartScriptingBenchmark(kNetworkBenchImageName, &RegisterNetworkBenchImage))
        return 1;
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}

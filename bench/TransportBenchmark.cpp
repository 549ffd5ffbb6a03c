// The transport kit layer beside hand-written code doing the same work: the
// bit stream's mixed writes and reads beside a plain bit packer over the same
// fields, delta packing of transform states beside a hand-written
// compare-and-pack loop, and reliable messages between two peers on loopback
// beside two raw ENet hosts in the same run.
#include "bench/BenchmarkSupport.h"

#include "Platform/Transport/BitStream.h"
#include "Platform/Transport/TransportPeer.h"
#include "Runtime/Network/Multiplayer/BitstreamPacker.h"

#include <enet/enet.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The mixed fields: a bit, a 10-bit and a 4-bit field, a byte, a 32-bit
// number and a 14-bit field; 1,000,000 writes and reads in all.
constexpr int kMixedGroups = 1000000 / 12;

// Each group holds 1 + 10 + 4 + 8 + 32 + 14 = 69 bits, so most fields start off a byte boundary.
// With 83,333 groups that makes 5,749,977 bits, written in full before they are read back.
void BM_BitStreamMixed(benchmark::State& state)
{
    transport::BitStream stream;
    uint64_t sum = 0;
    for (auto _ : state)
    {
        // Without the reset the stream would grow with each iteration and the reads would no
        // longer begin at the group just written.
        stream.Reset();
        for (int i = 0; i < kMixedGroups; ++i)
        {
            stream.WriteBit(i & 1);
            stream.WriteBitsOf(uint32_t(i), 10);
            stream.WriteBitsOf(uint32_t(i >> 3), 4);
            stream.Write(uint8_t(i));
            // The product wraps modulo 2^32, which spreads small values of i over all 32 bits: i =
            // 2 gives 1013904226.
            stream.Write(uint32_t(i * 2654435761u));
            stream.WriteBitsOf(uint32_t(i >> 1), 14);
        }
        for (int i = 0; i < kMixedGroups; ++i)
        {
            bool bit = false;
            uint32_t a = 0, b = 0, d = 0, e = 0;
            uint8_t c = 0;
            stream.ReadBit(bit);
            stream.ReadBitsOf(a, 10);
            stream.ReadBitsOf(b, 4);
            stream.Read(c);
            stream.Read(d);
            stream.ReadBitsOf(e, 14);
            sum += bit + a + b + c + d + e;
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BitStreamMixed)->Unit(benchmark::kMillisecond);

// The same layout (top bit first, fields right-aligned, numbers big-endian)
// written straight into bytes.
struct HandPacker
{
    // The buffer doubles when needed and never shrinks, so later iterations reuse the first one's
    // memory. bits and read are the write and read positions, both counted in bits.
    std::vector<uint8_t> bytes;
    size_t bits = 0;
    size_t read = 0;

    // Up to 32 bits, highest first, a byte's worth at a time.
    void Put(uint32_t value, uint32_t count)
    {
        while (count > 0)
        {
            // Each pass fills what is left of the current byte. Putting 0xAB in 8 bits at position
            // 1 takes 7 bits first (0x55, into byte 0), then the last bit, which lands as 0x80 in
            // byte 1.
            const size_t byte = bits >> 3;
            const uint32_t used = uint32_t(bits & 7), room = 8 - used;
            const uint32_t take = count < room ? count : room;
            // The position moves on by at most one byte per pass, so a single doubling is always
            // enough.
            if (byte >= bytes.size())
                bytes.resize(bytes.empty() ? 64 : bytes.size() * 2);
            // A reused buffer still holds the previous iteration's bits, and the line below only
            // ORs, so a byte is cleared when its first bit is written.
            if (used == 0)
                bytes[byte] = 0;
            const uint32_t chunk = uint32_t(uint64_t(value) >> (count - take)) & ((1u << take) - 1u);
            bytes[byte] = uint8_t(bytes[byte] | chunk << (room - take));
            bits += take;
            count -= take;
        }
    }
    // Mirrors Put, shifting earlier bits up as later ones arrive. It does not compare read with
    // bits, so callers must ask for the same widths in the same order as were put.
    uint32_t Get(uint32_t count)
    {
        uint32_t value = 0;
        while (count > 0)
        {
            const uint32_t used = uint32_t(read & 7), room = 8 - used;
            const uint32_t take = count < room ? count : room;
            const uint32_t chunk = (uint32_t(bytes[read >> 3]) >> (room - take)) & ((1u << take) - 1u);
            value = uint32_t(uint64_t(value) << take) | chunk;
            read += take;
            count -= take;
        }
        return value;
    }
    // A right-aligned field: whole low bytes first, then the remaining bits.
    void PutField(uint32_t value, uint32_t count)
    {
        // A 10-bit 0x2A5 goes out as the byte 0xA5 and then the two bits of value 2. A 4-bit field
        // has no whole byte and goes straight to the remainder.
        uint32_t whole = count / 8;
        for (uint32_t i = 0; i < whole; ++i)
            Put((value >> (8 * i)) & 0xFF, 8);
        // The test also keeps a 32-bit field, which leaves no remainder, from shifting by 32.
        if (count & 7)
            Put((value >> (8 * whole)) & ((1u << (count & 7)) - 1), count & 7);
    }
    uint32_t GetField(uint32_t count)
    {
        // Takes the pieces in PutField's order and puts each back in its place: 0xA5, then 2 << 8,
        // gives 0x2A5.
        uint32_t whole = count / 8, value = 0;
        for (uint32_t i = 0; i < whole; ++i)
            value |= Get(8) << (8 * i);
        if (count & 7)
            value |= Get(count & 7) << (8 * whole);
        return value;
    }
};

void BM_HandPackerMixed(benchmark::State& state)
{
    HandPacker packer;
    uint64_t sum = 0;
    for (auto _ : state)
    {
        // Only the positions go back to zero; the buffer stays allocated.
        packer.bits = 0;
        packer.read = 0;
        for (int i = 0; i < kMixedGroups; ++i)
        {
            packer.Put(i & 1, 1);
            packer.PutField(uint32_t(i), 10);
            packer.PutField(uint32_t(i >> 3), 4);
            packer.Put(uint8_t(i), 8);
            packer.Put(uint32_t(i * 2654435761u), 32);
            packer.PutField(uint32_t(i >> 1), 14);
        }
        for (int i = 0; i < kMixedGroups; ++i)
        {
            // Each Get moves the read position, so the calls stand in separate statements; within
            // one expression their order would not be fixed.
            sum += packer.Get(1);
            sum += packer.GetField(10);
            sum += packer.GetField(4);
            sum += packer.Get(8);
            sum += packer.Get(32);
            sum += packer.GetField(14);
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_HandPackerMixed)->Unit(benchmark::kMillisecond);

// Both sides treat this as ten floats in a row, 40 bytes: position 0 to 2, rotation 3 to 6, scale
// 7 to 9. Adding or reordering a field breaks the hand loop's indexing and tolerances as well as
// kStateSize.
struct TransformState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

constexpr int kTransforms = 1000;

std::vector<TransformState> MakeTransforms(int step)
{
    std::vector<TransformState> transforms(kTransforms);
    for (int i = 0; i < kTransforms; ++i)
    {
        // A third of them move each step.
        const float moved = (i % 3 == 0) ? float(step) * 0.01f : 0.0f;
        // Between steps 0 and 1 only x changes, by about 0.01, far over the 0.00001 tolerance, and
        // only for the 334 transforms whose index divides by 3. The other fields take the
        // unchanged path.
        transforms[i].position = Vector3f(float(i) + moved, 1.0f, -float(i));
        transforms[i].rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        transforms[i].scale = Vector3f(1.0f, 1.0f, 1.0f);
    }
    return transforms;
}

// An order-sensitive checksum of bytes (FNV-1a), reported so that both sides
// can be seen to put the same bits on the wire and keep the same states.
uint32_t DeltaChecksum(const uint8_t* bytes, size_t length, uint32_t hash = 2166136261u)
{
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

void ReportDeltaChecksums(benchmark::State& state, const transport::BitStream& stream, const void* next,
                          size_t nextBytes)
{
    // Both loops reset their stream at the start of an iteration, so these figures describe the
    // last frame alone. A double holds any 32-bit checksum exactly.
    state.counters["wire"] = double(DeltaChecksum(stream.GetData(), stream.GetNumberOfBytesUsed()));
    state.counters["wire_bits"] = double(stream.GetNumberOfBitsUsed());
    state.counters["next"] = double(DeltaChecksum(static_cast<const uint8_t*>(next), nextBytes));
}

// The states of all objects lie one after another, as the hand loop's do.
void BM_PackerDelta(benchmark::State& state)
{
    const std::vector<TransformState> previous = MakeTransforms(0), current = MakeTransforms(1);
    constexpr int32_t kStateSize = 40;
    dynamic_array<uint8_t> previousStates(kMemNetwork);
    // Builds the baseline by packing each state with no previous one and keeping what the packer
    // adds to previousStates; the scratch stream is thrown away.
    for (int i = 0; i < kTransforms; ++i)
    {
        transport::BitStream scratch;
        BitstreamPacker packer(scratch, nullptr, 0, &previousStates, false);
        TransformState copy = previous[i];
        packer.Serialize(copy.position, 0.00001f);
        packer.Serialize(copy.rotation, 0.0001f);
        packer.Serialize(copy.scale, 0.00001f);
    }
    transport::BitStream stream;
    dynamic_array<uint8_t> next(kMemNetwork);
    // Room for a whole frame is set aside up front, so that growing the array stays out of the
    // timing.
    next.reserve(previousStates.size());
    for (auto _ : state)
    {
        stream.Reset();
        next.clear();
        for (int i = 0; i < kTransforms; ++i)
        {
            // Each object gets its own packer, pointed at its own 40 bytes of the baseline: object
            // 2 starts at byte 80. This holds only while every object adds exactly kStateSize
            // bytes.
            BitstreamPacker packer(stream, previousStates.data() + i * kStateSize, kStateSize, &next, false);
            TransformState copy = current[i];
            packer.Serialize(copy.position, 0.00001f);
            packer.Serialize(copy.rotation, 0.0001f);
            packer.Serialize(copy.scale, 0.00001f);
            benchmark::DoNotOptimize(packer.m_IsDifferent);
        }
        benchmark::DoNotOptimize(stream.GetNumberOfBitsUsed());
    }
    ReportDeltaChecksums(state, stream, next.data(), next.size());
}
BENCHMARK(BM_PackerDelta)->Unit(benchmark::kMicrosecond);

inline void HandPackFloat(transport::BitStream& stream, float value, float old, float maxDelta, float* next)
{
    // Within the tolerance the old value is kept in next, not the new one, so slow drift adds up
    // against the last value sent. With 0.0001 allowed and steps of 0.00004, the third step, at
    // 0.00012, is sent. A NaN fails the comparison and is sent too.
    if (std::fabs(value - old) <= maxDelta)
    {
        stream.Write0();
        *next = old;
        return;
    }
    stream.Write1();
    stream.Write(value);
    *next = value;
}

void BM_HandDeltaLoop(benchmark::State& state)
{
    const std::vector<TransformState> previous = MakeTransforms(0), current = MakeTransforms(1);
    std::vector<float> previousFloats(size_t(kTransforms) * 10), nextFloats(previousFloats.size());
    for (int i = 0; i < kTransforms; ++i)
        std::memcpy(&previousFloats[size_t(i) * 10], &previous[i], sizeof(float) * 10);
    transport::BitStream stream;
    for (auto _ : state)
    {
        stream.Reset();
        for (int i = 0; i < kTransforms; ++i)
        {
            // Indexing from position.x runs on through rotation and scale. A frame writes 10,000
            // flags, of which 334 are followed by a value.
            const float* now = &current[i].position.x;
            const float* old = &previousFloats[size_t(i) * 10];
            float* next = &nextFloats[size_t(i) * 10];
            for (int f = 0; f < 10; ++f)
                HandPackFloat(stream, now[f], old[f], (f >= 3 && f < 7) ? 0.0001f : 0.00001f, next + f);
        }
        benchmark::DoNotOptimize(stream.GetNumberOfBitsUsed());
        benchmark::DoNotOptimize(nextFloats.data());
    }
    ReportDeltaChecksums(state, stream, nextFloats.data(), nextFloats.size() * sizeof(float));
}
BENCHMARK(BM_HandDeltaLoop)->Unit(benchmark::kMicrosecond);

constexpr int kMessages = 10000;
constexpr size_t kMessageSize = 100;

void BM_PeersReliable(benchmark::State& state)
{
    transport::TransportPeer server, client;
    // The checks run left to right, so the server is already up when its port is read for the
    // connection.
    if (!server.Startup(1, 1, 0, "127.0.0.1") || !client.Startup(1, 1, 0, "127.0.0.1") ||
        !client.Connect("127.0.0.1", server.GetInternalID().port, "", 0))
    {
        state.SkipWithError("peers did not start");
        return;
    }
    int notices = 0;
    // Each side gives one notice, the server for the incoming connection and the client for its
    // accepted request. Both are polled until the two have come, which keeps connecting out of the
    // timing.
    while (notices < 2)
    {
        for (transport::TransportPeer* peer : {&server, &client})
            if (transport::Packet* packet = peer->Receive())
            {
                notices += packet->data[0] == transport::ID_NEW_INCOMING_CONNECTION ||
                           packet->data[0] == transport::ID_CONNECTION_REQUEST_ACCEPTED;
                peer->DeallocatePacket(packet);
            }
    }
    std::vector<uint8_t> message(kMessageSize, 7);
    // The first byte marks the benchmark's own messages; the receive loop counts packets by it, so
    // anything else is released without being counted.
    message[0] = 130;
    const transport::SystemAddress target = server.GetInternalID();
    for (auto _ : state)
    {
        for (int i = 0; i < kMessages; ++i)
            client.Send(message.data(), message.size(), transport::HIGH_PRIORITY, transport::RELIABLE_ORDERED, 0,
                        target, false);
        int received = 0;
        // An iteration ends only when the full batch has arrived, so no message spills over into
        // the next one's count.
        while (received < kMessages)
        {
            transport::Packet* packet = server.Receive();
            if (packet == nullptr)
            {
                transport::TransportYield();
                continue;
            }
            received += packet->data[0] == 130;
            server.DeallocatePacket(packet);
        }
    }
}
// Wall time is measured, so waiting for delivery counts. It also adds "/real_time" to the
// benchmark's name, which PrintRatios must include.
BENCHMARK(BM_PeersReliable)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two ENet hosts serviced by one thread: the same messages with no layer.
void BM_RawEnetReliable(benchmark::State& state)
{
    enet_initialize();
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    // Port 0 lets the system pick a free one, so the server's real address is read back from its
    // socket before the client connects.
    address.port = 0;
    ENetHost* server = enet_host_create(&address, 1, 1, 0, 0);
    ENetHost* client = enet_host_create(&address, 1, 1, 0, 0);
    ENetAddress serverAddress;
    enet_socket_get_address(server->socket, &serverAddress);
    ENetPeer* peer = enet_host_connect(client, &serverAddress, 1, 0);
    ENetEvent event;
    int connected = 0;
    // Neither host makes progress unless it is serviced, so they take turns until each has
    // reported its connect event.
    while (connected < 2)
        for (ENetHost* host : {server, client})
            if (enet_host_service(host, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
                ++connected;
    std::vector<uint8_t> message(kMessageSize, 7);
    message[0] = 130;
    for (auto _ : state)
    {
        // Sending only queues the packet; it leaves when the client is serviced below.
        for (int i = 0; i < kMessages; ++i)
            enet_peer_send(peer, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
        int received = 0;
        while (received < kMessages)
        {
            // The client is serviced on every round because it must both send what is queued and
            // take in the server's acknowledgements. The server is then drained until it has no
            // more events.
            enet_host_service(client, &event, 0);
            while (enet_host_service(server, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    ++received;
                    // ENet hands a received packet over to the receiver, which has to destroy it.
                    enet_packet_destroy(event.packet);
                }
        }
    }
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
    enet_deinitialize();
}
BENCHMARK(BM_RawEnetReliable)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintRatios(const bench::RunTimes& times)
{
    bench::PrintRatio(times, "bit stream / hand packer (at most 1.5)", "BM_BitStreamMixed", "BM_HandPackerMixed");
    bench::PrintRatio(times, "delta packer / hand loop (at most 1.5)", "BM_PackerDelta", "BM_HandDeltaLoop");
    bench::PrintRatio(times, "peers / raw ENet (at most 1.3)", "BM_PeersReliable/real_time",
                      "BM_RawEnetReliable/real_time");
}
} // namespace

int main(int argc, char** argv)
{
    // The memory manager must be running before the benchmarks, since the delta packer's arrays
    // allocate under kMemNetwork.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}

// State synchronisation beside hand-written code doing the same work: a
// server's pass over 1,000 transform views to 8 players with delta
// compression, half of the views moved each pass, beside a loop packing the
// same values into the kit's bit stream against the last values sent and
// making the same sends.
#include "bench/BenchmarkSupport.h"

#include "Platform/Transport/BitStream.h"
#include "Platform/Transport/TransportPeer.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Network/Multiplayer/NetworkStateSync.h"
#include "Runtime/Network/Multiplayer/NetworkView.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Even, so the two parities are equal halves of 500 views. The benchmarks drain kViews / 2 packets
// per player after each pass and rely on this.
constexpr int kViews = 1000;
constexpr int kPlayers = 8;

// A server manager with 8 players connected on loopback and 1,000 views on
// transforms of its own, their initial states sent; the players' packets
// are drained between iterations, outside the timing.
struct StateFixture
{
    NetworkManager* server = nullptr;
    std::vector<std::unique_ptr<transport::TransportPeer>> players;
    std::vector<NetworkView*> views;
    // Shared by both benchmarks and not reset between them, so the heights that Move sets keep
    // rising across the whole run.
    int pass = 0;
    bool ready = false;

    StateFixture()
    {
        server = static_cast<NetworkManager*>(
            CreateObjectFromType(&TypeRecords::NetworkManager, 0, kMemBaseObject, kCreateObjectDefault));
        server->Reset();
        server->SetDebugLevel(-1);
        if (!server->InitializeServer(kPlayers, "127.0.0.1", 0))
            return;
        const uint16_t port = server->GetPeer().GetInternalID().port;
        for (int i = 0; i < kPlayers; ++i)
        {
            // Held by pointer, so a peer stays at its address when the vector grows and the peer
            // type need not be movable.
            players.emplace_back(new transport::TransportPeer());
            transport::TransportPeer& player = *players.back();
            if (!player.Startup(1, 1, 0, "127.0.0.1") || !player.Connect("127.0.0.1", port, "", 0))
                return;
            bool accepted = false;
            // Waits for this player's acceptance before the next one starts. The server's Update
            // is not called in this constructor, so the player's record is made by hand below.
            while (!accepted)
                if (transport::Packet* packet = player.Receive())
                {
                    accepted = packet->data[0] == transport::ID_CONNECTION_REQUEST_ACCEPTED;
                    player.DeallocatePacket(packet);
                }
            PlayerRecord record;
            // Player indices run from 1 to 8. The address is the loopback one with the player's
            // own port, which is what the hand loop later sends to.
            record.playerIndex = i + 1;
            record.initIndex = server->AllocateInitIndex();
            record.address.FromString("127.0.0.1");
            record.address.port = player.GetInternalID().port;
            server->m_Players.push_back(record);
        }
        // A player may see its acceptance before the server counts the connection, so the server's
        // count is awaited separately before anything is sent.
        while (server->GetPeer().NumberOfConnections() < kPlayers)
            transport::TransportYield();
        for (int i = 0; i < kViews; ++i)
        {
            GameObject* gameObject = CreateGameObject("Moving", "Transform", nullptr);
            NetworkView* view = static_cast<NetworkView*>(AddComponent(*gameObject, &TypeRecords::NetworkView));
            view->SetObserved(gameObject->GetTransformPtr());
            // Detached first, then added to the fixture's own server, so that the view belongs to
            // the manager that is measured. Its ID is set after that, from 0 to 999, one per view.
            view->RemoveFromManager();
            server->AddView(*view);
            server->SetViewID(*view, NetworkViewID::Scene(0, uint32_t(i)));
            // Each view gets its own x. Move keeps this x and changes only y, so a moved view
            // differs from its last state in one of ten floats.
            gameObject->GetTransformPtr()->SetLocalPosition(Vector3f(float(i), 0.0f, 0.0f));
            views.push_back(view);
        }
        // Sends each view's first state outside the timing, so the timed passes have an earlier
        // state to compare with and send only differences. It makes one packet per view for each
        // player, 8,000 in all, which the drain below removes.
        for (NetworkView* view : views)
            NetworkStateSync::SendState(*server, *view, view->GetOwnerAddress(), true);
        Drain(kViews);
        ready = true;
    }

    // Half of the views move: those of this pass's parity.
    void Move()
    {
        // Raised before use, so the first pass is 1 and moves views 1, 3, ... 999; pass 2 moves 0,
        // 2, ... 998. The pass is also the new y, so a moved view really changes: view 1 goes from
        // 0 to 1, then to 3.
        ++pass;
        for (int i = pass & 1; i < kViews; i += 2)
        {
            Transform& transform = *views[size_t(i)]->GetGameObject().GetTransformPtr();
            transform.SetLocalPosition(Vector3f(float(i), float(pass), 0.0f));
        }
    }

    // Empties the players one after another, waiting for each until it has the expected number of
    // state packets. The number is per player, not a total; if fewer were sent, the wait would not
    // end.
    void Drain(int perPlayer)
    {
        for (std::unique_ptr<transport::TransportPeer>& player : players)
        {
            int received = 0;
            while (received < perPlayer)
            {
                transport::Packet* packet = player->ReceiveIgnoreRPC();
                if (packet == nullptr)
                {
                    transport::TransportYield();
                    continue;
                }
                // State messages begin with a time stamp, which is also why the hand loop writes
                // that byte first. Other packets are freed uncounted.
                received += packet->data[0] == transport::ID_TIMESTAMP;
                player->DeallocatePacket(packet);
            }
        }
    }
};

StateFixture& Fixture()
{
    static StateFixture fixture;
    return fixture;
}

void BM_SendState(benchmark::State& state)
{
    StateFixture& fixture = Fixture();
    if (!fixture.ready)
    {
        state.SkipWithError("the server did not start");
        return;
    }
    for (auto _ : state)
    {
        // Moving the views is inside the timing here and in the hand loop alike, so its cost falls
        // on both sides of the ratio.
        fixture.Move();
        // Goes over all 1,000 views, not just the moved ones: finding that a view has not changed
        // is part of the work measured. Only the moved half leads to packets, hence the drain of
        // kViews / 2.
        for (NetworkView* view : fixture.views)
            NetworkStateSync::SendState(*fixture.server, *view, view->GetOwnerAddress(), true);
        state.PauseTiming();
        fixture.Drain(kViews / 2);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SendState)->Unit(benchmark::kMillisecond);

// The same values and sends by hand: per view the ten floats against the
// last values sent, a flag bit before each, the changed ones after it.
void BM_HandStateLoop(benchmark::State& state)
{
    StateFixture& fixture = Fixture();
    if (!fixture.ready)
    {
        state.SkipWithError("the server did not start");
        return;
    }
    transport::TransportPeer& peer = fixture.server->GetPeer();
    // One flat array with ten floats per view: those of view i start at i * 10, so view 3 has
    // elements 30 to 39.
    std::vector<float> lastSent(size_t(kViews) * 10);
    // Starts from the transforms as they are now, whatever passes have already run. Starting from
    // zeros would make unmoved views look changed in the first pass and send more packets than the
    // drain expects.
    for (int i = 0; i < kViews; ++i)
    {
        Transform& transform = *fixture.views[size_t(i)]->GetGameObject().GetTransformPtr();
        const Vector3f p = transform.GetLocalPosition();
        const Quaternionf r = transform.GetLocalRotation();
        const Vector3f s = transform.GetLocalScale();
        const float values[10] = {p.x, p.y, p.z, r.x, r.y, r.z, r.w, s.x, s.y, s.z};
        std::copy(values, values + 10, lastSent.begin() + i * 10);
    }
    std::vector<transport::SystemAddress> targets;
    for (const PlayerRecord& player : fixture.server->GetPlayers())
        targets.push_back(player.address);
    transport::BitStream message;
    for (auto _ : state)
    {
        fixture.Move();
        for (int i = 0; i < kViews; ++i)
        {
            NetworkView& view = *fixture.views[size_t(i)];
            Transform& transform = *view.GetGameObject().GetTransformPtr();
            const Vector3f p = transform.GetLocalPosition();
            const Quaternionf r = transform.GetLocalRotation();
            const Vector3f s = transform.GetLocalScale();
            const float values[10] = {p.x, p.y, p.z, r.x, r.y, r.z, r.w, s.x, s.y, s.z};
            message.Reset();
            // The header is the time-stamp byte, the time, the state message's ID and the view's
            // ID. It is written before the comparison, so an unchanged view costs its packing too,
            // though its message is then dropped.
            message.Write(uint8_t(transport::ID_TIMESTAMP));
            message.Write(uint64_t(transport::GetTransportTime()));
            message.Write(uint8_t(kNetworkStateUpdate));
            view.GetViewID().Write(message);
            bool changed = false;
            float* old = lastSent.data() + i * 10;
            for (int v = 0; v < 10; ++v)
            {
                // Elements 3 to 6 are the rotation and get a tolerance ten times wider than that
                // of the position (0 to 2) and the scale (7 to 9).
                const float delta = v >= 3 && v < 7 ? 0.0001f : 0.00001f;
                // The comparison is with the last value sent, not the last one seen, so small
                // drifts add up. A position creeping from 0 by 0.000004 a pass is held back twice
                // and sent the third time, at 0.000012.
                if (std::fabs(values[v] - old[v]) <= delta)
                {
                    message.Write0();
                    continue;
                }
                // A moved view ends up with ten flag bits, nine of them 0, and a single float
                // after the second flag, its new y.
                message.Write1();
                message.Write(values[v]);
                old[v] = values[v];
                changed = true;
            }
            // Skips the 500 views that stood still. The other 500 go to 8 players, 4,000 sends a
            // pass, which is what the drain of 500 per player takes away.
            if (!changed)
                continue;
            for (const transport::SystemAddress& target : targets)
                peer.Send(message, transport::HIGH_PRIORITY, transport::RELIABLE_ORDERED, 0, target, false);
        }
        state.PauseTiming();
        fixture.Drain(kViews / 2);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HandStateLoop)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    // The times are found by these names, so they must follow the functions given to BENCHMARK.
    bench::PrintRatio(times, "state pass / hand loop (at most 1.5)", "BM_SendState", "BM_HandStateLoop");
}
} // namespace

int main(int argc, char** argv)
{
    // The object model and the class hooks come first, because the fixture, built by the first
    // benchmark that asks for it, creates a network manager and game objects.
    bench::StartObjectModel();
    bench::RunClassHooks();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}

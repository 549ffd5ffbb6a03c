/*
 * Replays two stored corpora, one per test, through the exercise functions of the fuzz directory,
 * after setting up the game object test engine.
 */
#include "fuzz/NetworkPacketExercise.h"
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <gtest/gtest.h>

namespace MultiplayerTests
{
namespace
{
TEST(NetworkPacketCorpusTest, ReplaysEveryInput)
{
    EnsureGameObjectTestEngine();
    // A result of zero fails the test, so a replay that ran no input cannot pass as a success.
    EXPECT_GT(ReplayCorpus("network-packet-corpus", [](const uint8_t* data, size_t size)
                           { networkpacketfuzz::ExerciseNetworkPacket(data, size); }),
              0u);
}
} // namespace
} // namespace MultiplayerTests

#include "fuzz/MultiplayerMessageExercise.h"

namespace MultiplayerTests
{
namespace
{
TEST(MultiplayerMessageCorpusTest, ReplaysEveryInput)
{
    EnsureGameObjectTestEngine();
    EXPECT_GT(ReplayCorpus("multiplayer-message-corpus", [](const uint8_t* data, size_t size)
                           { multiplayermessagefuzz::ExerciseMultiplayerMessage(data, size); }),
              0u);
}
} // namespace
} // namespace MultiplayerTests

// The player session tracker in the real player: a headless run of the
// shipped game starts a session with the first scene and stops it at
// shutdown, leaving the session in the player's preference file.
#include "tests/Game/Play/GamePlaySupport.h"

#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace gameplay;

TEST(SessionPlay, ARunLeavesItsSessionInThePreferences)
{
    const fs::path& bundle = SharedGameBundle();
    ASSERT_FALSE(bundle.empty());
    const PlayerHome home(bundle);
    const ProgramRun run = home.Play({"-frames", "60"});
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, FaultLines(run.output)) << run.output;

    const fs::path folder = home.folder.path / "config" / "corva3d";
    ASSERT_TRUE(fs::exists(folder / "PlayerPrefs.json")) << run.output;
    PlayerPrefs::SetFolderForTesting(folder.string());
    const std::string id = PlayerPrefs::GetString("corva.player_sessionid", "");
    const std::string elapsed = PlayerPrefs::GetString("corva.player_session_elapsed_time", "");
    const std::string background = PlayerPrefs::GetString("corva.player_session_background_time", "");
    PlayerPrefs::SetFolderForTesting("");
    EXPECT_NE(0u, StringToUInt64(id.c_str())) << id;
    // The stop at shutdown added the time played.
    EXPECT_GT(StringToUInt64(elapsed.c_str()), 0u) << elapsed;
    EXPECT_GT(StringToUInt64(background.c_str()), 0u) << background;
}

} // namespace

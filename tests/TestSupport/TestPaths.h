#pragma once

// Paths that only the build knows: the test data folder and the main job's
// programs. They are compiled into one small unit of the test main instead of
// every test's command line, so that a clone at another path still finds the
// other units in the compiler cache.
const char* TestDataFolder();
// The game's authored content (Content/ of the source tree).
const char* ContentFolder();
const char* DataBuildProgramPath();
const char* EngineCheckProgramPath();
const char* PlayerProgramPath();

#define CORVA_TEST_DATA_DIR (TestDataFolder())
#define CORVA_DATABUILD_PROGRAM (DataBuildProgramPath())
#define CORVA_ENGINECHECK_PROGRAM (EngineCheckProgramPath())
#define CORVA_PLAYER_PROGRAM (PlayerProgramPath())

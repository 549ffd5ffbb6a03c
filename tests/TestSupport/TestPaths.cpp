#include "tests/TestSupport/TestPaths.h"

// The build defines the paths for this unit alone (tests/CMakeLists.txt).
// The programs exist only when the tools are built; without them the main
// job's test does not link.

const char* TestDataFolder()
{
    return CORVA_TEST_DATA_PATH;
}

const char* ContentFolder()
{
    return CORVA_CONTENT_PATH;
}

#ifdef CORVA_DATABUILD_PROGRAM_PATH
const char* DataBuildProgramPath()
{
    return CORVA_DATABUILD_PROGRAM_PATH;
}

const char* EngineCheckProgramPath()
{
    return CORVA_ENGINECHECK_PROGRAM_PATH;
}
#endif

#ifdef CORVA_PLAYER_PROGRAM_PATH
const char* PlayerProgramPath()
{
    return CORVA_PLAYER_PROGRAM_PATH;
}
#endif

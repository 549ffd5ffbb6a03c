#pragma once

#include <cstdint>

struct Version
{
    enum ReleaseType
    {
        kAlpha = 0,
        kBeta = 1,
        kFinal = 2,
        kPatch = 3,
        kExperimental = 4,
    };

    int32_t major = 0;
    int32_t minor = 0;
    int32_t fix = 0;
    int32_t releaseType = 0;
    int32_t releaseNumber = 0;
};

// Parses "major[.minor[.fix]][type[number]]"; returns the position after the
// parsed text, or null after reporting the error (numbers parsed so far stay).
const char* ParseVersion(Version& out, const char* text);
bool IsVersionLess(const Version& a, const Version& b);

// "3.8.5p1 (4a7c19e2d0b3)": the version number and the build revision.
const char* GetCorvaVersion();
// The running engine's version number, to compare versions read from data with.
const Version& GetCorvaVersionNumber();

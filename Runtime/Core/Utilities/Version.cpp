/*
 * Turns version texts into five comparable numbers and holds the engine's own version.
 * ParseVersion walks the text once, handing a position from one number or separator to the next,
 * and a null position means an error that has already been reported. The engine's version number
 * goes through the same parser.
 */
#include "Runtime/Core/Utilities/Version.h"

#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
const char kCorvaVersion[] = "3.8.5p1 (4a7c19e2d0b3)";
const char kCorvaVersionNumber[] = "3.8.5p1";

const char* ReportVersionError(const char* expected, char got)
{
    LogReportFormat(kLogModeError, 0, "Invalid version provided - %s or end of string expected, got %c", expected, got);
    return nullptr;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A run of digits, or nothing at the end of the text.
const char* ParseNumber(const char* p, int32_t& out)
{
    // The end of the text leaves out untouched, so "3." parses like "3" with minor 0.
    if (*p == '\0')
        return p;
    if (!IsDigit(*p))
        return ReportVersionError("number digit(0 - 9)", *p);
    int32_t value = 0;
    for (; IsDigit(*p); ++p)
        value = value * 10 + (*p - '0');
    out = value;
    return p;
}
} // namespace

const char* ParseVersion(Version& out, const char* text)
{
    out = Version();
    const char* p = ParseNumber(text, out.major);
    if (p == nullptr)
        return nullptr;
    int32_t* parts[] = {&out.minor, &out.fix};
    for (int32_t* part : parts)
    {
        // A text may stop after major or minor: "3.8" gives 3, 8, 0 and counts as a final release.
        if (*p == '\0')
        {
            out.releaseType = Version::kFinal;
            return p;
        }
        if (*p != '.')
            return ReportVersionError("separator (.)", *p);
        p = ParseNumber(p + 1, *part);
        if (p == nullptr)
            return nullptr;
    }
    switch (*p)
    {
    case '\0':
        out.releaseType = Version::kFinal;
        return p;
    case 'a':
    case 'A':
        out.releaseType = Version::kAlpha;
        break;
    case 'b':
    case 'B':
        out.releaseType = Version::kBeta;
        break;
    case 'f':
    case 'F':
        out.releaseType = Version::kFinal;
        break;
    case 'p':
    case 'P':
        out.releaseType = Version::kPatch;
        break;
    case 'x':
    case 'X':
        out.releaseType = Version::kExperimental;
        // Returns at once for this type: digits after the letter are not read, and releaseNumber
        // stays 0.
        return p + 1;
    default:
        return ReportVersionError("release type(a|b|f|p|x)", *p);
    }
    return ParseNumber(p + 1, out.releaseNumber);
}

bool IsVersionLess(const Version& a, const Version& b)
{
    // Listed from most to least significant, so the first difference decides. The release type
    // ranks by its enum value: 3.8.5b2 comes before 3.8.5f1, which comes before 3.8.5p1.
    const int32_t x[] = {a.major, a.minor, a.fix, a.releaseType, a.releaseNumber};
    const int32_t y[] = {b.major, b.minor, b.fix, b.releaseType, b.releaseNumber};
    for (int i = 0; i < 5; ++i)
        if (x[i] != y[i])
            return x[i] < y[i];
    return false;
}

const char* GetCorvaVersion()
{
    return kCorvaVersion;
}

const Version& GetCorvaVersionNumber()
{
    // Parsed once, on the first call; later calls return the same object.
    static const Version version = []
    {
        Version v;
        ParseVersion(v, kCorvaVersionNumber);
        return v;
    }();
    return version;
}

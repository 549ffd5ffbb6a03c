/*
 * Checks what the device queries report, mostly through table-driven calls to the functions that
 * map a machine name, generation or locale to a value. The queries that depend on the host are
 * steered through environment variables, a replaceable interface source and a replaceable URL
 * opener. Those, like the screen state, belong to the whole process, so each test that changes one
 * puts it back before it ends.
 */
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/ScreenState.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/utsname.h>
#include <vector>

namespace
{
TEST(DeviceInfo, HostNamesComeFromUname)
{
    struct utsname host;
    ASSERT_EQ(uname(&host), 0);
    EXPECT_STREQ(CorvaGetSystemName(), host.sysname);
    EXPECT_STREQ(CorvaGetSystemVersion(), host.release);
    EXPECT_STREQ(CorvaGetDeviceModel(), host.machine);
    // A host machine is no device the table knows.
    EXPECT_EQ(CorvaGetDeviceGeneration(), 0);
    // Follows from generation 0, which has no density.
    EXPECT_EQ(CorvaGetScreenDpi(), 0.0f);
}

TEST(DeviceInfo, GenerationsFollowTheMachineTable)
{
    // A listed machine gives its own number. An unlisted one of a known family gives a family
    // number: "iPhone2,2" gives 10001, "iPad5,0" 10002 and "iPod4,2" 10003. Names outside the
    // families give 0.
    const struct
    {
        const char* machine;
        int32_t generation;
    } cases[] = {
        {"iPhone2,1", 3},   {"iPhone2,2", 10001}, {"iPhone5,2", 13},
        {"iPhone5,3", 17},  {"iPhone7,1", 22},    {"iPhone7,2", 21},
        {"iPhone9,4", 32},  {"iPod4,1", 9},       {"iPod4,2", 10003},
        {"iPad2,4", 10},    {"iPad2,5", 15},      {"iPad4,4", 20},
        {"iPad4,7", 23},    {"iPad5,0", 10002},   {"iPad5,3", 24},
        {"iPad6,5", 10002}, {"iPad6,11", 34},     {"iPad7,4", 36},
        {"iPad7,9", 10002}, {"x86_64", 0},        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceGenerationFromMachine(c.machine), c.generation) << c.machine;
    EXPECT_EQ(DeviceGenerationFromMachine(nullptr), 0);
}

TEST(DeviceInfo, ScreenDensityByGeneration)
{
    // The family numbers 10001 to 10003 have densities too, while generations without an entry,
    // such as 5 and 37, give 0.
    const struct
    {
        int32_t generation;
        float dpi;
    } cases[] = {{3, 163.0f},  {15, 163.0f}, {10, 132.0f},    {22, 401.0f},    {30, 264.0f},    {5, 0.0f}, {8, 326.0f},
                 {36, 264.0f}, {37, 0.0f},   {10001, 326.0f}, {10002, 264.0f}, {10003, 326.0f}, {0, 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(ScreenDpiForGeneration(c.generation), c.dpi) << c.generation;
}

TEST(DeviceInfo, LanguageNumbersFromTagsAndLocales)
{
    // Each locale is first made a tag, which drops encoding and modifier and turns "_" into "-":
    // "de_DE@euro" becomes "de-DE", then 15. For Chinese, script or region decides: "zh-Hans"
    // gives 40, "zh_TW" 41 and "zh_SG" 6. Unknown languages and the "C" and "POSIX" locales end at
    // 42.
    const struct
    {
        const char* locale;
        int32_t language;
    } cases[] = {
        {"pt_BR.UTF-8", 28}, {"zh_TW.UTF-8", 41},
        {"zh_HK", 41},       {"zh-Hant-TW", 41},
        {"zh-Hans", 40},     {"zh_SG.GB2312", 6},
        {"de_DE@euro", 15},  {"iw_IL", 17},
        {"nb_NO.UTF-8", 26}, {"en", 10},
        {"C", 42},           {"POSIX", 42},
        {"C.UTF-8", 42},     {"", 42},
        {"xx_YY", 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemLanguageFromTag(LanguageTagFromLocale(c.locale).c_str()), c.language) << c.locale;
    EXPECT_EQ(LanguageTagFromLocale("zh_TW.UTF-8@mod"), "zh-TW");
    EXPECT_EQ(SystemLanguageFromTag(nullptr), 42);
}

TEST(DeviceInfo, ThePreferredLanguageIsTheFirstLocaleVariableSet)
{
    // Listed in order of precedence; the values in the cases below follow the same order.
    const char* const variables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i)
    {
        const char* value = std::getenv(variables[i]);
        // Kept apart from the value, because an unset variable and an empty one must be restored
        // differently.
        had[i] = value != nullptr;
        saved[i] = had[i] ? value : "";
    }
    // An empty variable is passed over, so "" lets LANG decide. "C" counts as set and ends the
    // search: the tag is empty although LANG names Korean.
    const struct
    {
        const char* values[3]; // null: unset
        const char* tag;
    } cases[] = {
        {{nullptr, nullptr, "pt_BR.UTF-8"}, "pt-BR"},
        {{nullptr, "de_DE@euro", "pt_BR.UTF-8"}, "de-DE"},
        {{"zh_TW.Big5", "de_DE", "pt_BR"}, "zh-TW"},
        {{"", nullptr, "ko_KR.UTF-8"}, "ko-KR"},
        {{"C", nullptr, "ko_KR.UTF-8"}, ""},
        {{nullptr, "POSIX", nullptr}, ""},
        {{nullptr, nullptr, nullptr}, ""},
    };
    for (const auto& c : cases)
    {
        // All three are set or unset every time, so nothing is left over from the case before.
        for (int i = 0; i < 3; ++i)
        {
            if (c.values[i] != nullptr)
                setenv(variables[i], c.values[i], 1);
            else
                unsetenv(variables[i]);
        }
        EXPECT_EQ(c.tag, PreferredLanguageFromEnvironment()) << c.tag;
    }
    for (int i = 0; i < 3; ++i)
    {
        if (had[i])
            setenv(variables[i], saved[i].c_str(), 1);
        else
            unsetenv(variables[i]);
    }
}

TEST(DeviceInfo, ReachabilityNeedsAnUpNonLoopbackInterfaceWithAnAddress)
{
    // The flags after the name are up, loopback and has an address. Only an interface with true,
    // false, true makes the result 2.
    const struct
    {
        const char* name;
        std::vector<NetworkInterfaceState> interfaces;
        int32_t reachability;
    } cases[] = {
        {"none", {}, 0},
        {"loopback only", {{"lo", true, true, true}}, 0},
        {"down", {{"eth0", false, false, true}}, 0},
        {"no address", {{"eth0", true, false, false}}, 0},
        {"up with an address", {{"lo", true, true, true}, {"eth0", true, false, true}}, 2},
    };
    for (const auto& c : cases)
    {
        const std::vector<NetworkInterfaceState> interfaces = c.interfaces;
        SetNetworkInterfaceSource([interfaces] { return interfaces; });
        EXPECT_EQ(CorvaGetInternetReachability(), c.reachability) << c.name;
    }
    // Null brings back the host's real interfaces. Whether the machine is connected is unknown, so
    // both results are accepted.
    SetNetworkInterfaceSource(nullptr);
    const int32_t host = CorvaGetInternetReachability();
    EXPECT_TRUE(host == 0 || host == 2) << host;
}

TEST(DeviceInfo, OpenURLHandsTheURLToTheOpenerAsOneArgument)
{
    std::vector<std::vector<std::string>> opened;
    SetURLOpener(
        [&](const std::vector<std::string>& arguments)
        {
            opened.push_back(arguments);
            return true;
        });
    // The space and the shell characters must reach the opener unchanged, in one argument.
    CorvaOpenURL("https://example.invalid/a b;$(rm -rf x)");
    CorvaOpenURL(nullptr);
    {
        LogCapture log;
        // A leading "-" would read as an option to the program. The call is logged and never
        // reaches the opener, which is why only two entries are expected below.
        CorvaOpenURL("--help");
        EXPECT_NE(log.Text().find("cannot begin with '-'"), std::string::npos) << log.Text();
    }
    // The opener refers to the local list, so it is replaced before that goes out of scope.
    SetURLOpener(nullptr);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], (std::vector<std::string>{"xdg-open", "https://example.invalid/a b;$(rm -rf x)"}));
    EXPECT_EQ(opened[1], (std::vector<std::string>{"xdg-open", ""}));
}

TEST(DeviceInfo, AMissingOpenerIsLogged)
{
    // With no program on the search path the real opener cannot start.
    const char* path = std::getenv("PATH");
    // A copy, since the setenv() below may invalidate the pointer from getenv().
    const std::string saved = path != nullptr ? path : "";
    setenv("PATH", "/nonexistent-corva-path", 1);
    LogCapture log;
    CorvaOpenURL("https://example.invalid/");
    setenv("PATH", saved.c_str(), 1);
    EXPECT_NE(log.Text().find("cannot start 'xdg-open'"), std::string::npos) << log.Text();
}

TEST(DeviceInfo, SleepTimeoutTogglesTheIdleTimer)
{
    CorvaSetScreenSleepAllowed(false);
    EXPECT_FALSE(CorvaIsScreenSleepAllowed());
    CorvaSetScreenSleepAllowed(true);
    EXPECT_TRUE(CorvaIsScreenSleepAllowed());
}

TEST(ScreenState, OrientationIsCorrectedAgainstTheAspectAndTheRequestTurnsWithIt)
{
    ResetScreenState();
    // The size overrules the reported orientation: 1024x768 is wider than tall, so portrait
    // becomes landscape left, and 768x1024 turns landscape right into portrait.
    EXPECT_EQ(ReportScreenGeometry(1024, 768, kPortrait), kLandscapeLeft);
    EXPECT_EQ(ReportScreenGeometry(768, 1024, kLandscapeRight), kPortrait);
    EXPECT_EQ(GetCurrentScreenWidth(), 768);
    // A request waits for the next geometry report, so the width is still 768 right after it. The
    // report is portrait, so 1280x720 is then turned to 720x1280.
    SetRequestedScreenResolution(1280, 720);
    EXPECT_EQ(GetCurrentScreenWidth(), 768);
    ReportScreenGeometry(768, 1024, kPortrait);
    EXPECT_EQ(GetCurrentScreenWidth(), 720);
    EXPECT_EQ(GetCurrentScreenHeight(), 1280);
    // A zero side takes the screen's own size, here 768, while the height becomes the requested
    // 500.
    SetRequestedScreenResolution(0, 500);
    ReportScreenGeometry(768, 1024, kPortrait);
    EXPECT_EQ(GetCurrentScreenWidth(), 768);
    EXPECT_EQ(GetCurrentScreenHeight(), 500);
    // Orientation 0 changes nothing else.
    EXPECT_EQ(ReportScreenGeometry(10, 10, kOrientationUnknown), kOrientationUnknown);
    EXPECT_EQ(GetCurrentScreenWidth(), 768);
    ResetScreenState();
}

} // namespace

/*
 * Answers questions about the host's system, language and network, and hands URLs to the desktop.
 * Two chains do most of the work: uname's machine text becomes a generation number and then a DPI,
 * and the locale variables become a tag and then a language number. The results of both chains
 * stay in function-local statics, so a later change of the environment has no effect, while
 * reachability is worked out on each call. The interface list and the URL opener can each be
 * replaced by a function; while none is set, getifaddrs and posix_spawnp do the work.
 */
#include "Platform/UIKit/DeviceInfo.h"

#include "Platform/UIKit/HostInternal.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
struct HostNames
{
    std::string system;
    std::string release;
    std::string machine;
};

const HostNames& GetHostNames()
{
    // Filled on the first call and not changed afterwards, so the c_str() pointers handed out
    // below stay valid. If uname fails the three texts are empty, not null.
    static const HostNames names = []
    {
        HostNames found;
        struct utsname host;
        if (uname(&host) == 0)
        {
            found.system = host.sysname;
            found.release = host.release;
            found.machine = host.machine;
        }
        return found;
    }();
    return names;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The number after the prefix ("5,3" after "iPhone" gives 3 for "iPhone5,").
int32_t NumberAfter(const char* text, const char* prefix)
{
    // strtol stops at the first character that is not a digit and gives 0 when there is none. The
    // text must already be known to start with the prefix, or the offset could pass its end.
    return int32_t(std::strtol(text + std::strlen(prefix), nullptr, 10));
}

std::vector<NetworkInterfaceState> HostInterfaces()
{
    std::vector<NetworkInterfaceState> interfaces;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return interfaces;
    // getifaddrs lists one entry per address, so an interface can appear several times, and some
    // of its entries may carry no IP address.
    for (struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        NetworkInterfaceState state;
        state.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        // Up means switched on and running means operational; an enabled port without a cable
        // usually has only the first.
        state.up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
        state.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        state.hasAddress = entry->ifa_addr != nullptr &&
                           (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6);
        interfaces.push_back(state);
    }
    freeifaddrs(list);
    return interfaces;
}

NetworkInterfaceSource& InterfaceSource()
{
    static NetworkInterfaceSource source;
    return source;
}

std::vector<pid_t>& OpenerChildren()
{
    static std::vector<pid_t> children;
    return children;
}

void ReapFinishedOpeners()
{
    std::vector<pid_t>& children = OpenerChildren();
    for (size_t i = 0; i < children.size();)
    {
        int status = 0;
        // With WNOHANG, 0 means the child is still running. Its pid (finished) or -1 (nothing left
        // to wait for) both drop the entry, and the index then stays, because the next entry has
        // moved into its place.
        if (waitpid(children[i], &status, WNOHANG) != 0)
            children.erase(children.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

bool SpawnOpener(const std::vector<std::string>& arguments)
{
    // Finished openers stay as zombies until the next start collects them here.
    ReapFinishedOpeners();
    std::vector<char*> argv;
    // The pointers lead into the caller's strings, which must live until the spawn returns. The
    // list needs at least one entry, since argv[0] is the program to find on PATH.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp returns the error number itself, so errno is not consulted.
    const int error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0)
    {
        LogReportFormat(kLogModeError, 0, "OpenURL: cannot start '%s': %s", argv[0], std::strerror(error));
        return false;
    }
    // The opener may live as long as the browser it starts: it is not waited
    // for here, only reaped by a later call.
    OpenerChildren().push_back(child);
    return true;
}

URLOpener& Opener()
{
    static URLOpener opener;
    return opener;
}

bool s_ScreenSleepAllowed = true;
} // namespace

const char* CorvaGetSystemName()
{
    return GetHostNames().system.c_str();
}

const char* CorvaGetSystemVersion()
{
    return GetHostNames().release.c_str();
}

const char* CorvaGetDeviceModel()
{
    return GetHostNames().machine.c_str();
}

// Maps by prefix, with the specific models first and the bare family names last; moved up,
// "iPhone" would swallow every numbered iPhone case. An unlisted model still gets its family's
// number: "iPhone2,2" fails the exact test for "iPhone2,1" and ends at 10001.
int32_t DeviceGenerationFromMachine(const char* m)
{
    if (m == nullptr)
        return 0;
    if (std::strcmp(m, "iPhone2,1") == 0)
        return 3;
    if (StartsWith(m, "iPhone3,"))
        return 8;
    if (StartsWith(m, "iPhone4,"))
        return 11;
    // "iPhone5,2" gives 13 and "iPhone5,3" gives 17.
    if (StartsWith(m, "iPhone5,"))
        return NumberAfter(m, "iPhone5,") <= 2 ? 13 : 17;
    if (StartsWith(m, "iPhone6,"))
        return 18;
    if (StartsWith(m, "iPhone7,2"))
        return 21;
    if (StartsWith(m, "iPhone7,1"))
        return 22;
    if (StartsWith(m, "iPhone8,1"))
        return 25;
    if (StartsWith(m, "iPhone8,2"))
        return 26;
    if (StartsWith(m, "iPhone8,4"))
        return 29;
    if (StartsWith(m, "iPhone9,1") || StartsWith(m, "iPhone9,3"))
        return 31;
    if (StartsWith(m, "iPhone9,2") || StartsWith(m, "iPhone9,4"))
        return 32;
    if (std::strcmp(m, "iPod4,1") == 0)
        return 9;
    if (StartsWith(m, "iPod5,"))
        return 14;
    if (StartsWith(m, "iPod7,"))
        return 33;
    if (StartsWith(m, "iPad2,"))
        return NumberAfter(m, "iPad2,") <= 4 ? 10 : 15;
    if (StartsWith(m, "iPad3,"))
        return NumberAfter(m, "iPad3,") <= 3 ? 12 : 16;
    if (StartsWith(m, "iPad4,"))
    {
        const int32_t n = NumberAfter(m, "iPad4,");
        // "iPad4,3" gives 19, "iPad4,5" gives 20 and "iPad4,7" gives 23.
        return n <= 3 ? 19 : n <= 6 ? 20 : 23;
    }
    if (StartsWith(m, "iPad5,"))
    {
        const int32_t n = NumberAfter(m, "iPad5,");
        if (n == 1 || n == 2)
            return 28;
        if (n >= 3)
            return 24;
    }
    // A number outside the listed pairs leaves the block without an answer: "iPad6,5" falls
    // through to the family test and gives 10002.
    if (StartsWith(m, "iPad6,"))
    {
        const int32_t n = NumberAfter(m, "iPad6,");
        if (n == 3 || n == 4)
            return 30;
        if (n == 7 || n == 8)
            return 27;
        if (n == 11 || n == 12)
            return 34;
    }
    if (StartsWith(m, "iPad7,"))
    {
        const int32_t n = NumberAfter(m, "iPad7,");
        if (n == 1 || n == 2)
            return 35;
        if (n == 3 || n == 4)
            return 36;
    }
    if (StartsWith(m, "iPhone"))
        return 10001;
    if (StartsWith(m, "iPad"))
        return 10002;
    if (StartsWith(m, "iPod"))
        return 10003;
    return 0;
}

int32_t CorvaGetDeviceGeneration()
{
    static const int32_t generation = DeviceGenerationFromMachine(CorvaGetDeviceModel());
    return generation;
}

float ScreenDpiForGeneration(int32_t generation)
{
    switch (generation)
    {
    case 3:
    case 15:
        return 163.0f;
    case 10:
        return 132.0f;
    case 12:
    case 16:
    case 19:
    case 24:
    case 27:
    case 30:
    case 34:
    case 35:
    case 36:
    case 10002:
        return 264.0f;
    case 22:
    case 26:
    case 32:
        return 401.0f;
    case 10001:
    case 10003:
        return 326.0f;
    default:
        // The generations from 8 to 36 without a case of their own share one value: 11 gives 326,
        // while 0 and 37 give 0.
        return generation >= 8 && generation <= 36 ? 326.0f : 0.0f;
    }
}

float CorvaGetScreenDpi()
{
    static const float dpi = ScreenDpiForGeneration(CorvaGetDeviceGeneration());
    return dpi;
}

int32_t SystemLanguageFromTag(const char* tag)
{
    if (tag == nullptr || tag[0] == '\0')
        return 42;
    // The regional table has to be searched first: "zh-Hant-TW" gives 41 there, but the two-letter
    // table would give 6 for it. "zh-CN" matches no regional entry and does give 6. The older
    // codes "iw" and "in" share the numbers of "he" and "id".
    static const struct
    {
        const char* code;
        int32_t language;
    } kRegional[] = {{"zh-Hans", 40}, {"zh-Hant", 41}, {"zh-HK", 41}, {"zh-TW", 41}},
      kTwoLetter[] = {{"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31},
                      {"cs", 7},  {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14},
                      {"de", 15}, {"el", 16}, {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20},
                      {"it", 21}, {"ja", 22}, {"ko", 23}, {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26}, {"pl", 27},
                      {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35},
                      {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39}};
    for (const auto& entry : kRegional)
        if (StartsWith(tag, entry.code))
            return entry.language;
    for (const auto& entry : kTwoLetter)
        if (std::strncmp(tag, entry.code, 2) == 0)
            return entry.language;
    return 42;
}

std::string LanguageTagFromLocale(const char* locale)
{
    if (locale == nullptr)
        return std::string();
    std::string tag(locale);
    // The encoding and modifier are cut before the test for "C", so "C.UTF-8" also ends as an
    // empty tag.
    const size_t end = tag.find_first_of(".@");
    if (end != std::string::npos)
        tag.erase(end);
    if (tag == "C" || tag == "POSIX")
        return std::string();
    for (char& c : tag)
        if (c == '_')
            c = '-';
    return tag;
}

std::string PreferredLanguageFromEnvironment()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset, but the first one with text decides even when it
        // names no language: LC_ALL=C with LANG=de_DE.UTF-8 gives "", and so language 42.
        if (value != nullptr && value[0] != '\0')
            return LanguageTagFromLocale(value);
    }
    return std::string();
}

int32_t CorvaGetSystemLanguage()
{
    static const int32_t language = SystemLanguageFromTag(PreferredLanguageFromEnvironment().c_str());
    return language;
}

int32_t CorvaGetInternetReachability()
{
    const NetworkInterfaceSource& source = InterfaceSource();
    // Asked again on each call, so an interface that comes up or goes down shows in the next
    // answer.
    const std::vector<NetworkInterfaceState> interfaces = source ? source() : HostInterfaces();
    // One entry must meet all three conditions itself; an address on the loopback interface does
    // not help another entry without one.
    for (const NetworkInterfaceState& state : interfaces)
        if (state.up && !state.loopback && state.hasAddress)
            return 2;
    return 0;
}

void SetNetworkInterfaceSource(NetworkInterfaceSource source)
{
    // An empty function tests false in the reachability call, which then goes back to the host's
    // list.
    InterfaceSource() = std::move(source);
}

void CorvaOpenURL(const char* url)
{
    const std::string text = url != nullptr ? url : "";
    // The opener would read a leading "-" as one of its options.
    if (!text.empty() && text[0] == '-')
    {
        LogReportFormat(kLogModeError, 0, "OpenURL: refused '%s': a URL cannot begin with '-'", text.c_str());
        return;
    }
    // The URL is a single argument and no shell parses it, so spaces, quotes and "&" reach the
    // opener unchanged.
    const std::vector<std::string> arguments{"xdg-open", text};
    LogReportFormat(kLogModeLog, 0, "OpenURL: handing '%s' to xdg-open", text.c_str());
    const URLOpener& opener = Opener();
    // Neither branch's result is used; when the built-in opener fails to start, the caller gets no
    // sign of it beyond the log.
    if (opener)
        opener(arguments);
    else
        SpawnOpener(arguments);
}

void SetURLOpener(URLOpener opener)
{
    Opener() = std::move(opener);
}

bool CorvaIsScreenSleepAllowed()
{
    return s_ScreenSleepAllowed;
}

void CorvaSetScreenSleepAllowed(bool allowed)
{
    // Stored before the call, which is given no value, so CorvaIsScreenSleepAllowed() already
    // answers with the new setting while it runs.
    s_ScreenSleepAllowed = allowed;
    uikit::host::ApplyIdleTimer();
}

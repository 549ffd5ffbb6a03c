#pragma once

// What the engine asks the host about the device, the system, the user's
// language and the network. Answers that cannot change during a run are
// found once and kept.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// uname's system name and release.
const char* CorvaGetSystemName();
const char* CorvaGetSystemVersion();
// uname's machine: the device model and the processor architecture.
const char* CorvaGetDeviceModel();

// The device generation of a machine identifier by the generation table; 0
// for one the table does not know (every host machine).
int32_t DeviceGenerationFromMachine(const char* machine);
int32_t CorvaGetDeviceGeneration();
// The screen's dots per inch by device generation; 0 for an unknown one.
float ScreenDpiForGeneration(int32_t generation);
float CorvaGetScreenDpi();

// The scripting API's language number of a language tag ("pt-BR",
// "zh-Hant"), 42 for none or an unknown one.
int32_t SystemLanguageFromTag(const char* tag);
// A locale setting in the tag form: "zh_TW.UTF-8@euro" gives "zh-TW"; "C",
// "POSIX" and an empty setting give "".
std::string LanguageTagFromLocale(const char* locale);
// The user's preferred language in the tag form, from LC_ALL, else
// LC_MESSAGES, else LANG (the first one set); "" when none is set or that
// one names no language ("C", "POSIX").
std::string PreferredLanguageFromEnvironment();
// The language number of the preferred language; 42 without one. Computed
// once.
int32_t CorvaGetSystemLanguage();

// One network interface as reachability sees it.
struct NetworkInterfaceState
{
    std::string name;
    bool up = false;
    bool loopback = false;
    bool hasAddress = false;
};
typedef std::function<std::vector<NetworkInterfaceState>()> NetworkInterfaceSource;
// 2 (reachable through the local network) when an interface that is up and
// not the loopback one has an address, else 0. Never 1: the host has no
// carrier data link.
int32_t CorvaGetInternetReachability();
// Replaces the host's interface list (getifaddrs); null restores it.
void SetNetworkInterfaceSource(NetworkInterfaceSource source);

// Opens the URL with the desktop's opener ("xdg-open", started without a
// shell, never waited for), with a log line naming the URL. A URL that
// begins with "-" is refused; a missing opener is logged.
void CorvaOpenURL(const char* url);
// Starts the opener with its argument vector; returns whether it started.
typedef std::function<bool(const std::vector<std::string>& arguments)> URLOpener;
// Replaces the opener (tests never start a browser); null restores it.
void SetURLOpener(URLOpener opener);

// The idle timer: when sleep is not allowed the screen never dims (SDL's
// screen saver is off while the host runs).
bool CorvaIsScreenSleepAllowed();
void CorvaSetScreenSleepAllowed(bool allowed);

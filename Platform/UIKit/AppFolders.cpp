/*
 * Works out the folders the program uses from environment variables and the path of the running
 * executable. The two rule functions take all their inputs as arguments and touch neither
 * environment nor disk; the getters feed them the real values. Each getter keeps its result in a
 * function-local static, so a later change of the environment has no effect and the returned
 * pointer stays usable across calls.
 */
#include "Platform/UIKit/AppFolders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* kAppFolderName = "corva3d";

std::string ExecutablePath()
{
    char buffer[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    return std::string(buffer, size_t(length));
}

// mkdir -p with private permissions, as the XDG folders want.
void CreateFolders(const std::string& path)
{
    // The search starts at 1 to skip the root slash: "/home/u/.cache/corva3d" makes "/home",
    // "/home/u" and "/home/u/.cache" here, the whole path below. Results are ignored because mkdir
    // fails with EEXIST on each parent already there.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    mkdir(path.c_str(), 0700);
}

std::string AppFolderIn(const char* xdgVariable, const char* fallback)
{
    std::string base = UserFolderFrom(std::getenv(xdgVariable), std::getenv("HOME"), fallback);
    if (base.empty())
        return base;
    std::string folder = base + "/" + kAppFolderName;
    CreateFolders(folder);
    return folder;
}
} // namespace

std::string BundlePathFrom(const char* setting, const char* executablePath)
{
    if (setting != nullptr && setting[0] != '\0')
        return std::string(setting);
    if (executablePath == nullptr)
        return std::string();
    std::string path(executablePath);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // "/opt/game/run" gives "/opt/game"; "/run" gives "/", where a plain cut would give an empty
    // string.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string UserFolderFrom(const char* xdgValue, const char* home, const char* fallback)
{
    if (xdgValue != nullptr && xdgValue[0] == '/')
        return std::string(xdgValue);
    if (home == nullptr || home[0] == '\0')
        return std::string();
    std::string folder(home);
    if (folder.back() != '/')
        folder += '/';
    return folder + fallback;
}

const char* GetBundlePath()
{
    static const std::string path = BundlePathFrom(std::getenv("CORVA_BUNDLE_PATH"), ExecutablePath().c_str());
    return path.c_str();
}

const char* GetLibraryFolder()
{
    static const std::string path = AppFolderIn("XDG_DATA_HOME", ".local/share");
    return path.c_str();
}

const char* GetCachesFolder()
{
    static const std::string path = AppFolderIn("XDG_CACHE_HOME", ".cache");
    return path.c_str();
}

const char* GetConfigFolder()
{
    static const std::string path = AppFolderIn("XDG_CONFIG_HOME", ".config");
    return path.c_str();
}

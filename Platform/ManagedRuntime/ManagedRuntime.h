#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Start and stop of the managed runtime, in the order the engine calls them:
// arguments, the configuration and data folders, Initialize with the root
// domain's name, the configuration name; Shutdown at the very end. The
// runtime starts once per process and is never restarted.
namespace Nakri
{
class Assembly;

// An application domain: the runtime has one, the root domain.
class Domain
{
public:
    explicit Domain(const char* name) : m_Name(name != nullptr ? name : "") {}
    const std::string& GetName() const { return m_Name; }

    // The loaded assembly with exactly this file name ("Test.dll"); null for
    // any other text and for null.
    Assembly* OpenAssembly(const char* fileName) const;

private:
    std::string m_Name;
};

enum class RuntimeState
{
    NotStarted,
    Running,
    Stopped,
};

void SetCommandLineArguments(int count, const char* const* arguments);
void SetConfigFolder(const char* folder);
void SetDataFolder(const char* folder);

// Starts the collector on the calling thread, which becomes the runtime's
// main thread and is attached, creates the root domain and starts the
// finalizer thread. False, reported, when the runtime was started before
// (also after Shutdown).
bool Initialize(const char* rootDomainName);

void SetConfigurationName(const char* name);

// Ends the finalizer thread. Managed memory stays valid; the runtime cannot
// start again.
void Shutdown();

RuntimeState GetRuntimeState();

const std::vector<std::string>& GetCommandLineArguments();
const std::string& GetConfigFolder();
const std::string& GetDataFolder();
const std::string& GetConfigurationName();
// Null before Initialize.
Domain* GetRootDomain();

// A full collection now.
void CollectGarbage();
// Every byte the collector has handed out since it started, freed or not; a
// run of calls that allocates no managed memory leaves it unchanged. 0 before
// Initialize.
std::size_t GetTotalAllocatedBytes();
} // namespace Nakri

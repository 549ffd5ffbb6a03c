#pragma once

// What the cloud service tests share: a manager in its slot, a handler's
// folders under a scratch folder, clocks the test sets, a way to wait for a
// scheduler's queued work, and blocks written straight to an archive.

#include "Runtime/Network/CloudWebService/CloudJobScheduler.h"
#include "Runtime/Network/CloudWebService/CloudServiceClock.h"
#include "Runtime/Network/CloudWebService/CloudServiceHandler.h"
#include "Runtime/Network/CloudWebService/CloudWebServicesManager.h"
#include "Runtime/Network/CloudWebService/DataBlock.h"
#include "Runtime/Network/CloudWebService/EventRecord.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemiPhone.h"
#include "tests/Runtime/Network/WebRequestTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace CloudServiceTests
{
using namespace CorvaEngine::CloudWebService;

core::string Text(const std::string& text);
std::string ReadWhole(const std::string& path);
void WriteWhole(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// Returns once every job scheduled before the call has run.
void DrainScheduler(ICloudJobScheduler& scheduler);

// The clocks tests move by hand.
struct TestClocks
{
    static inline std::atomic<uint64_t> wallSeconds{1700000000};
    static inline std::atomic<double> sinceStartup{100.0};
    static void Install();
};

// The local disk, except that nothing below the prefix can be deleted.
class UndeletableFolder : public LocalFileSystemiPhone
{
public:
    explicit UndeletableFolder(std::string prefix) : m_Prefix(std::move(prefix)) {}
    bool OwnsPath(const char* path) override { return std::string(path).rfind(m_Prefix, 0) == 0; }
    bool Delete(FileEntry&, bool) override
    {
        deletes.fetch_add(1);
        return false;
    }
    bool DeleteRecursive(FileEntry&) override
    {
        deletes.fetch_add(1);
        return false;
    }

    std::atomic<int> deletes{0};

private:
    std::string m_Prefix;
};

// The local disk below the prefix, recording the file flags set there.
class FlagRecordingFolder : public LocalFileSystemiPhone
{
public:
    explicit FlagRecordingFolder(std::string prefix) : m_Prefix(std::move(prefix)) {}
    bool OwnsPath(const char* path) override { return std::string(path).rfind(m_Prefix, 0) == 0; }
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        flagged.push_back(std::string(entry.GetPath()).substr(m_Prefix.size()) + " " + std::to_string(mask) + " " +
                          std::to_string(value));
        return true;
    }
    std::vector<std::string> Flagged()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return flagged;
    }

private:
    std::string m_Prefix;
    std::mutex m_Mutex;
    std::vector<std::string> flagged;
};

// A block of events saved into an archive folder; returns its folder name.
std::string SaveBlock(const std::string& archive, const std::string& header, const std::vector<std::string>& events,
                      const std::string& tag = "");

class CloudServiceTest : public WebTests::WebRequestTest
{
public:
    // Where the handlers' folders go: the persistent data and caches paths.
    static inline std::string s_Persistent;
    static inline std::string s_Caches;

protected:
    void SetUp() override;
    void TearDown() override;

    // The analytics handler, initialised for the client name.
    CloudServiceHandler* NewHandler(const std::string& client = "game", uint32_t flags = 0);

    std::string Base() const { return s_Persistent; }

    WebTests::TemporaryFolder m_Folder;
    CloudWebServicesManager* m_Manager = nullptr;
    std::vector<CloudServiceHandler*> m_Handlers;
};
} // namespace CloudServiceTests

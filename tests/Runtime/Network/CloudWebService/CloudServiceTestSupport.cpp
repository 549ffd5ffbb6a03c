/*
 * Gives the cloud service tests a working manager over scratch folders and clocks set by hand. The
 * folder and clock tables hold plain functions without a context argument, so what they return
 * lives in static members. SetUp creates the folders and installs both tables before it makes the
 * manager, and TearDown takes this apart in reverse. The remaining helpers convert strings, read
 * and write files, wait for queued jobs and save blocks without a handler.
 */
#include "tests/Runtime/Network/CloudWebService/CloudServiceTestSupport.h"

#include "Runtime/Core/Object.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/TestSupport/SpinUntil.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace CloudServiceTests
{
namespace
{
// The player never registers the manager's class; these programs do.
const TestClassRegistration s_ManagerClass(&RegisterCloudWebServicesManagerClass);

core::string PersistentForTests()
{
    return core::string(CloudServiceTest::s_Persistent.c_str());
}

core::string CachesForTests()
{
    return core::string(CloudServiceTest::s_Caches.c_str());
}

const CloudServiceFolders kTestFolders = {&PersistentForTests, &CachesForTests};

uint64_t TestWallSeconds()
{
    return TestClocks::wallSeconds.load();
}

double TestSinceStartup()
{
    return TestClocks::sinceStartup.load();
}

const CloudServiceClocks kTestClocks = {&TestWallSeconds, &TestSinceStartup};
} // namespace

void TestClocks::Install()
{
    SetCloudServiceClocks(&kTestClocks);
}

core::string Text(const std::string& text)
{
    return core::string(text.data(), text.size(), kMemCloudService);
}

// A path that cannot be opened reads as an empty string, so a test that must tell a missing file
// from an empty one also asks Exists.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWhole(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// The marker job stands behind the work already queued, so its flag also tells that this work is
// done. Jobs queued after the marker are not waited for.
void DrainScheduler(ICloudJobScheduler& scheduler)
{
    std::atomic<bool> ran{false};
    ASSERT_TRUE(scheduler.ScheduleJob([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &ran));
    ASSERT_TRUE(SpinUntil([&] { return ran.load(); }));
}

std::string SaveBlock(const std::string& archive, const std::string& header, const std::vector<std::string>& events,
                      const std::string& tag)
{
    DataBlock block;
    block.SetFolder(Text(archive));
    block.SetHeader(Text(header));
    if (!tag.empty())
        block.SetTag(Text(tag));
    for (const std::string& text : events)
    {
        EventRecord* record = EventRecord::Create(Text(text));
        block.AddEvent(record);
        // The block holds its own reference after AddEvent, so the one from Create is given up
        // here.
        record->Release();
    }
    EXPECT_TRUE(block.Save());
    return block.GetName().c_str();
}

void CloudServiceTest::SetUp()
{
    WebRequestTest::SetUp();
    s_Persistent = m_Folder.Path() + "/documents";
    s_Caches = m_Folder.Path() + "/caches";
    std::filesystem::create_directories(s_Persistent);
    std::filesystem::create_directories(s_Caches);
    SetCloudServiceFolders(&kTestFolders);
    // The clocks are static and keep what the previous test stored, so both are set again.
    TestClocks::wallSeconds.store(1700000000);
    TestClocks::sinceStartup.store(100.0);
    TestClocks::Install();
    m_Manager = static_cast<CloudWebServicesManager*>(
        CreateObjectFromType(&TypeRecords::CloudWebServicesManager, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, m_Manager);
    SetGameManager(kManagerCloudWebServicesManager, m_Manager);
    ASSERT_EQ(m_Manager, GetCloudWebServicesManager());
}

void CloudServiceTest::TearDown()
{
    // Handlers go before the manager they came from, and the slot is emptied before the manager is
    // destroyed.
    for (CloudServiceHandler* handler : m_Handlers)
        handler->Release();
    m_Handlers.clear();
    SetGameManager(kManagerCloudWebServicesManager, nullptr);
    if (m_Manager != nullptr)
        DestroySingleObject(m_Manager);
    SetCloudServiceFolders(nullptr);
    SetCloudServiceClocks(nullptr);
    WebRequestTest::TearDown();
}

CloudServiceHandler* CloudServiceTest::NewHandler(const std::string& client, uint32_t flags)
{
    CloudServiceHandler* handler = m_Manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    EXPECT_NE(nullptr, handler);
    if (handler == nullptr)
        return nullptr;
    // Listed before Initialize, so TearDown releases the handler even if that fails. A test that
    // releases one itself must take it off the list first.
    m_Handlers.push_back(handler);
    EXPECT_TRUE(handler->Initialize(Text(client), flags));
    return handler;
}
} // namespace CloudServiceTests

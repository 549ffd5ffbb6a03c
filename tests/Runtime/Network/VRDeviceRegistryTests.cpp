/*
 * Checks the list of VR devices that plugins fill through a published interface table: which names
 * are let in, where a repeated name ends up, what is refused, and who hears of a change. The tests
 * run with build settings that enable two devices, because registration depends on the names
 * enabled there. The device list and the settings slot belong to the whole process, so the fixture
 * copies the list before a test and puts it back after. The last test runs the engine's cleanup,
 * which ends the registry, and so does its work in a child process.
 */
#include "Runtime/Network/VRDeviceRegistry.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PluginInterface.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Fills the whole record before writing the name, so that comparing kVRDeviceDescriptorSize bytes
// also covers what follows the name. The name must be short enough for its terminator to fall
// before the last byte, which is overwritten at the end: Descriptor("OCULUS", 'a') gives the name,
// a zero, a run of 'a' and a final 'b'.
VRDeviceDescriptor Descriptor(const char* name, char fill)
{
    VRDeviceDescriptor descriptor;
    std::memset(descriptor.bytes, fill, sizeof(descriptor.bytes));
    std::strcpy(descriptor.bytes, name);
    // The last byte differs, so a partial copy shows.
    descriptor.bytes[kVRDeviceDescriptorSize - 1] = static_cast<char>(fill + 1);
    return descriptor;
}

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const VRDeviceDescriptor& device : *GetVRDevices())
        names.push_back(device.GetName());
    return names;
}

class CountingVRModule : public IVRModule
{
public:
    void IssueDeviceEvent(uint32_t, uint32_t) override {}
    void DevicesChanged() override { ++changes; }
    int changes = 0;
};

ICorvaVRDevices* PublishedTable()
{
    return static_cast<ICorvaVRDevices*>(
        GetPluginInterfaceRegistry()->GetInterfaceSplit(kCorvaVRDevicesInterfaceHigh, kCorvaVRDevicesInterfaceLow));
}

class VRDeviceRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = NewTestObject<BuildSettings>();
        m_Settings->enabledVRDevices.push_back(core::string("oculus", kMemString));
        m_Settings->enabledVRDevices.push_back(core::string("Cardboard", kMemString));
        SetGameManager(kManagerBuildSettings, m_Settings);
        // The copy below dereferences the list, so a missing one has to stop the test here.
        ASSERT_NE(nullptr, GetVRDevices());
        m_Before = *GetVRDevices();
    }
    void TearDown() override
    {
        // The slot is emptied first, so that it does not point at destroyed settings.
        SetGameManager(kManagerBuildSettings, nullptr);
        DestroySingleObject(m_Settings);
        // Leave the process's list as it was.
        const_cast<dynamic_array<VRDeviceDescriptor>*>(GetVRDevices())->assign(m_Before.begin(), m_Before.end());
    }

    BuildSettings* m_Settings = nullptr;
    dynamic_array<VRDeviceDescriptor> m_Before{kMemVR};
};

TEST_F(VRDeviceRegistryTest, ThePublishedTableKeepsEnabledDevicesInRegistrationOrder)
{
    ICorvaVRDevices* table = PublishedTable();
    ASSERT_NE(nullptr, table);
    const_cast<dynamic_array<VRDeviceDescriptor>*>(GetVRDevices())->clear();

    const VRDeviceDescriptor oculus = Descriptor("OCULUS", 'a');
    const VRDeviceDescriptor cardboard = Descriptor("cardboard", 'b');
    table->RegisterDevice(&oculus);
    table->RegisterDevice(&cardboard);
    // Not enabled: the list stays.
    const VRDeviceDescriptor other = Descriptor("daydream", 'c');
    table->RegisterDevice(&other);
    EXPECT_EQ((std::vector<std::string>{"OCULUS", "cardboard"}), Names());

    // The same name in mixed case replaces the first and goes to the end.
    const VRDeviceDescriptor again = Descriptor("Oculus", 'd');
    table->RegisterDevice(&again);
    EXPECT_EQ((std::vector<std::string>{"cardboard", "Oculus"}), Names());
    const VRDeviceDescriptor* found = FindVRDevice("oCuLuS");
    // For an unknown name FindVRDevice returns the list's end, so that is ruled out before the
    // bytes are read.
    ASSERT_NE(GetVRDevices()->end(), found);
    EXPECT_EQ(0, std::memcmp(again.bytes, found->bytes, kVRDeviceDescriptorSize));
    EXPECT_EQ(0, std::memcmp(cardboard.bytes, FindVRDevice("CARDBOARD")->bytes, kVRDeviceDescriptorSize));
    EXPECT_EQ(GetVRDevices()->end(), FindVRDevice("daydream"));
}

TEST_F(VRDeviceRegistryTest, BadDescriptorsAreRefused)
{
    const_cast<dynamic_array<VRDeviceDescriptor>*>(GetVRDevices())->clear();
    VRDeviceDescriptor unterminated;
    std::memset(unterminated.bytes, 'x', sizeof(unterminated.bytes));
    // Six letters are copied without a terminator, so the record reads "oculus" followed by 'x' up
    // to its last byte. The name starts like an enabled one, which leaves the missing zero as the
    // reason for the refusal.
    std::memcpy(unterminated.bytes, "oculus", 6);
    {
        LogCapture capture;
        RegisterVRDevice(&unterminated);
        RegisterVRDevice(nullptr);
        EXPECT_EQ(1u, capture.Count("its name does not end in the record"));
        EXPECT_EQ(1u, capture.Count("without a descriptor"));
    }
    EXPECT_TRUE(GetVRDevices()->empty());

    // Without build settings nothing is enabled.
    SetGameManager(kManagerBuildSettings, nullptr);
    const VRDeviceDescriptor oculus = Descriptor("oculus", 'a');
    RegisterVRDevice(&oculus);
    EXPECT_TRUE(GetVRDevices()->empty());
    SetGameManager(kManagerBuildSettings, m_Settings);
}

TEST_F(VRDeviceRegistryTest, DevicesChangedReachesAnInstalledModuleOnly)
{
    ICorvaVRDevices* table = PublishedTable();
    ASSERT_NE(nullptr, table);
    // No module is installed yet, so this call has nobody to reach and must simply return. The two
    // changes counted at the end are one through the table and one through NotifyVRDevicesChanged.
    table->DevicesChanged();
    CountingVRModule module;
    SetVRModuleInterface(&module);
    table->DevicesChanged();
    NotifyVRDevicesChanged();
    SetVRModuleInterface(nullptr);
    EXPECT_EQ(2, module.changes);
}

// In a child process: the cleanup ends the registry for the rest of it.
TEST_F(VRDeviceRegistryTest, AfterCleanupTheTableDoesNothing)
{
    ICorvaVRDevices* table = PublishedTable();
    ASSERT_NE(nullptr, table);
    // What the child changes is lost with it, so the result travels in the exit code: 0 only if
    // the list is gone and the module counted no change.
    EXPECT_EXIT(
        {
            CountingVRModule module;
            SetVRModuleInterface(&module);
            RunRuntimeCleanups();
            const VRDeviceDescriptor oculus = Descriptor("oculus", 'a');
            table->RegisterDevice(&oculus);
            table->DevicesChanged();
            SetVRModuleInterface(nullptr);
            // No leak check in the child: the cleanup ended the engine midway.
            _exit(GetVRDevices() == nullptr && module.changes == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

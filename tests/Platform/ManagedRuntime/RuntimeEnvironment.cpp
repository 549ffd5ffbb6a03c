// One started runtime per test program, as the engine's start-up leaves it:
// internal calls registered first, then the arguments, the two folders, the
// root domain and the configuration name.

#include "tests/Platform/ManagedRuntime/RuntimeEnvironment.h"

#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Core/Utilities/CommandLine.h"

#include "tests/Platform/ManagedRuntime/ClassLibrary/ReflectionTestImage.h"
#include "tests/Platform/ManagedRuntime/MetadataTestImage.h"

#include <gtest/gtest.h>

namespace ManagedTests
{
int ExactWithParameters()
{
    return 1;
}
int ExactWithoutParameters()
{
    return 2;
}
int Shortened()
{
    return 3;
}
int FirstAdd()
{
    return 4;
}
int SecondAdd()
{
    return 5;
}

namespace
{
class RuntimeEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        Nakri::AddInternalCall("Test.Calls::Exact(System.String)",
                               reinterpret_cast<Nakri::InternalCallFunction>(&ExactWithParameters));
        Nakri::AddInternalCall("Test.Calls::Exact",
                               reinterpret_cast<Nakri::InternalCallFunction>(&ExactWithoutParameters));
        Nakri::AddInternalCall("Test.Calls::Shortened", reinterpret_cast<Nakri::InternalCallFunction>(&Shortened));
        Nakri::AddInternalCall("Test.Calls::Twice", reinterpret_cast<Nakri::InternalCallFunction>(&FirstAdd));
        Nakri::AddInternalCall("Test.Calls::Twice", reinterpret_cast<Nakri::InternalCallFunction>(&SecondAdd));

        ASSERT_TRUE(Nakri::AddImage("Test.dll", &RegisterTestImage));
        ASSERT_TRUE(Nakri::AddImage("Reflection.dll", &ReflectionTest::RegisterReflectionTestImage));
        const bool unsound = HasCommandLineArgument(kUnsoundImageArgument);
        if (unsound)
        {
            ASSERT_TRUE(Nakri::AddImage("Unsound.dll", &RegisterUnsoundImage));
        }

        const char* arguments[] = {""};
        Nakri::SetCommandLineArguments(1, arguments);
        Nakri::SetConfigFolder(kManagedFolder);
        Nakri::SetDataFolder(kManagedFolder);
        // With an unsound image the start fails, and the test that asked for
        // it checks what was left.
        ASSERT_EQ(Nakri::Initialize(kRootDomainName), !unsound);
        Nakri::SetConfigurationName(kConfigurationName);
    }
};

[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new RuntimeEnvironment);
} // namespace
} // namespace ManagedTests

// One started scripting runtime per test program, with the director tests'
// image: script playables need instances of a managed class, and the
// operations that scripts reach raise managed exceptions.

#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Director/DirectorTestSupport.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/Image.h"

namespace DirectorTests
{
constinit Nakri::ClassInfo Behaviour::s_Class{Nakri::DescribeClass<Behaviour>("DirectorTests", "Behaviour")};

void RegisterDirectorTestImage(Nakri::ImageBuilder& image)
{
    image.Class<Behaviour>().TypeAttributes(Nakri::kTypePublic).Field("value", &Behaviour::value, Nakri::kFieldPublic);
}

namespace
{
class DirectorEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        EnsureObjectModelStarted();
        SetScriptingExceptionsFatal(false);
        ASSERT_TRUE(Nakri::AddImage(kDirectorImageName, &RegisterDirectorTestImage));
        const char* const arguments[] = {""};
        ASSERT_TRUE(InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments));
    }
};

[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new DirectorEnvironment);
} // namespace
} // namespace DirectorTests

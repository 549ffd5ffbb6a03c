#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"
#include "tests/Platform/ManagedRuntime/MetadataTestImage.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/Marshal.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstring>
#include <string>

namespace
{
using ManagedTests::Tagged;
using ManagedTests::TaggedPair;
using ManagedTests::Vector3;
using System::Runtime::InteropServices::Marshal;
using System::Runtime::InteropServices::MarshalDirectiveException;

std::string MarshalMessageOf(const System::Exception* exception)
{
    return exception != nullptr ? System::String::ToUtf8(exception->GetMessage()) : std::string("(none)");
}

TEST(Marshal, PlainValuesAreCopiedWhole)
{
    Vector3 copied{};
    System::IntPtr destination{&copied};
    ASSERT_EQ(Nakri::RunGuarded(
                  [&] {
                      Marshal::StructureToPtr(Nakri::Box<Vector3>::New({1.0f, 2.0f, 3.0f}), destination, false);
                  }),
              nullptr);
    EXPECT_EQ(copied.x, 1.0f);
    EXPECT_EQ(copied.z, 3.0f);
}

TEST(Marshal, ValuesHoldingReferencesAreRefusedAndNothingIsWritten)
{
    // The holder of the field is named, also for a field of a nested value.
    const struct
    {
        const Nakri::ClassInfo* klass;
        const char* message;
    } cases[] = {
        {Nakri::ClassOf<Tagged>::Get(),
         "Cannot marshal field 'target' of type 'Tagged': Reference type field marshaling is not supported."},
        {Nakri::ClassOf<TaggedPair>::Get(),
         "Cannot marshal field 'target' of type 'Tagged': Reference type field marshaling is not supported."},
    };
    for (const auto& c : cases)
    {
        TaggedPair source{{1, nullptr}, {2, nullptr}};
        TaggedPair destination{{7, nullptr}, {7, nullptr}};
        System::Exception* raised =
            Nakri::RunGuarded([&] { Nakri::CopyValueToNative(c.klass, &source, &destination); });
        ASSERT_NE(raised, nullptr) << c.klass->GetName();
        EXPECT_EQ(raised->GetClass(), MarshalDirectiveException::StaticClass());
        EXPECT_EQ(MarshalMessageOf(raised), c.message);
        EXPECT_EQ(destination.first.tag, 7);
    }
}

TEST(Marshal, NullArgumentsAndReferenceObjectsRaise)
{
    Vector3 target{};
    System::Object* value = Nakri::Box<Vector3>::New({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(Nakri::RunGuarded([&] { Marshal::StructureToPtr(nullptr, System::IntPtr{&target}, false); })->GetClass(),
              System::ArgumentNullException::StaticClass());
    EXPECT_EQ(Nakri::RunGuarded([&] { Marshal::StructureToPtr(value, System::IntPtr{}, false); })->GetClass(),
              System::ArgumentNullException::StaticClass());
    EXPECT_EQ(
        Nakri::RunGuarded([&] { Marshal::StructureToPtr(System::String::New("x"), System::IntPtr{&target}, false); })
            ->GetClass(),
        System::ArgumentException::StaticClass());
}
} // namespace

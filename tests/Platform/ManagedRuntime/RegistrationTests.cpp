// Registrations that would make the runtime run on a wrong layout fail the
// start. The start itself happens once per process, so these run the checks
// the start runs on images that are never loaded.

#include "tests/Platform/ManagedRuntime/MetadataTestImage.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Image.h"

#include "tests/Runtime/Core/Memory/ChildProcess.h"

#include <gtest/gtest.h>

namespace
{
// The member `unregistered` takes offset 16, where the first field of a direct child of
// System::Object is expected, so `value` lands at 20. Registering `value` alone therefore gives
// the check a first field in the wrong place.
class LeadingMember : public System::Object
{
    NAKRI_CLASS(LeadingMember, System::Object)

public:
    int32_t unregistered;
    int32_t value;
};

// The two fields lie at offsets 16 and 20, which makes an instance of 24 bytes. The expected error
// texts in the table below contain these numbers, so changing a member here means changing them
// too.
class TwoFields : public System::Object
{
    NAKRI_CLASS(TwoFields, System::Object)

public:
    int32_t first;
    int32_t second;
};

class TwiceA : public System::Object
{
    NAKRI_CLASS(TwiceA, System::Object)
};

class TwiceB : public System::Object
{
    NAKRI_CLASS(TwiceB, System::Object)
};

class Base : public System::Object
{
    NAKRI_CLASS(Base, System::Object)

public:
    int64_t base;
};

class Derived : public Base
{
    NAKRI_CLASS(Derived, Base)

public:
    int64_t own;
};

// Has no System::Object base and no s_Class member of its own; its description is the
// ValueTypeClass<Plain> specialisation defined further down.
struct Plain
{
    int32_t a;
    int32_t b;
};
} // namespace

NAKRI_DECLARE_VALUE_TYPE(Plain);

namespace
{
// With constinit a description that needed code at start-up would not compile, so none of these
// depends on the order in which static objects are initialised.
constinit Nakri::ClassInfo LeadingMember::s_Class{Nakri::DescribeClass<LeadingMember>("Check", "LeadingMember")};
constinit Nakri::ClassInfo TwoFields::s_Class{Nakri::DescribeClass<TwoFields>("Check", "TwoFields")};
// TwiceA and TwiceB are separate C++ classes described under one managed name, Check.Twice. The
// case ClassNameTwice depends on that.
constinit Nakri::ClassInfo TwiceA::s_Class{Nakri::DescribeClass<TwiceA>("Check", "Twice")};
constinit Nakri::ClassInfo TwiceB::s_Class{Nakri::DescribeClass<TwiceB>("Check", "Twice")};
constinit Nakri::ClassInfo Base::s_Class{Nakri::DescribeClass<Base>("Check", "Base")};
constinit Nakri::ClassInfo Derived::s_Class{Nakri::DescribeClass<Derived>("Check", "Derived")};

// One row of the table: `listFunction` registers the classes, and `error` is text that has to turn
// up in the captured reports.
struct Case
{
    const char* name;
    Nakri::ImageListFunction listFunction;
    const char* error; // null: the image is sound
};

// The first row is the control, a registration that must pass without any report; each other row
// must be refused with its text. In FieldsOutOfDeclarationOrder the field `second` is given the
// member pointer of `first`, so both claim offset 16.
const Case kCases[] = {
    {"SoundImage",
     [](Nakri::ImageBuilder& image)
     {
         image.Class<TwoFields>().Field("first", &TwoFields::first).Field("second", &TwoFields::second);
         image.Class<Base>().Field("base", &Base::base);
         // Base::base fills bytes 16 to 23, so `own` at offset 24 follows the parent's fields as
         // the check demands.
         image.Class<Derived>().Field("own", &Derived::own);
         image.Class<Plain>().Field("a", &Plain::a).Field("b", &Plain::b);
     },
     nullptr},
    {"FirstFieldNotAt16", [](Nakri::ImageBuilder& image)
     { image.Class<LeadingMember>().Field("value", &LeadingMember::value); },
     "its first field value is at offset 20"},
    {"FieldsOutOfDeclarationOrder",
     [](Nakri::ImageBuilder& image)
     { image.Class<TwoFields>().Field("first", &TwoFields::first).Field("second", &TwoFields::first); },
     "the field second at offset 16 is not after the fields registered before it"},
    {"FieldBeforeTheParentsFields",
     [](Nakri::ImageBuilder& image)
     {
         image.Class<Base>().Field("base", &Base::base);
         // A member pointer would yield the real offset of `own`, so AddField is used to state
         // another one: offset 16 with size 8, exactly where Base::base already lies.
         image.Class<Derived>().AddField("own", &Nakri::ValueTypeClass<int64_t>::s_Class, 16, 8, Nakri::kFieldPublic,
                                         nullptr);
     },
     "the field own at offset 16 is not after"},
    {"ValueTypeFieldsOutOfOrder", [](Nakri::ImageBuilder& image)
     { image.Class<Plain>().Field("b", &Plain::b).Field("a", &Plain::a); },
     "Check.Plain"},
    {"FieldOutsideTheInstance",
     [](Nakri::ImageBuilder& image)
     {
         // Offset 24 plus 4 bytes ends at 28, but an instance of TwoFields ends at 24.
         image.Class<TwoFields>().AddField("beyond", &Nakri::ValueTypeClass<int32_t>::s_Class, 24, 4,
                                           Nakri::kFieldPublic, nullptr);
     },
     "ends at 28, outside the instance of 24 bytes"},
    {"ClassNameTwice", [](Nakri::ImageBuilder& image)
     {
         image.Class<TwiceA>();
         image.Class<TwiceB>();
     },
     "another class of the image has the same namespace and name"},
    {"ClassRegisteredTwice", [](Nakri::ImageBuilder& image)
     {
         // The very same ClassInfo comes twice here, which has its own error text, apart from the
         // one for two classes that share a name.
         image.Class<TwiceA>();
         image.Class<TwiceA>();
     },
     "the class is registered twice"},
    {"ClassOfAnotherImage", [](Nakri::ImageBuilder& image) { image.Class<ManagedTests::Animal>(); },
     "registered by another image"},
    {"NestedBeforeItsDeclaringClass", [](Nakri::ImageBuilder& image)
     { image.Class<TwiceA>().NestedIn(&TwiceB::s_Class); },
     "is not registered before it"},
    {"GenericInstanceOfANonGenericClass", [](Nakri::ImageBuilder& image)
     {
         // TwiceB is registered first, so what is wrong with it is not that it is absent but that
         // it is no generic definition.
         image.Class<TwiceB>();
         image.Class<TwiceA>().GenericInstanceOf(&TwiceB::s_Class, {&System::Object::s_Class});
     },
     "is not a registered generic definition"},
    {"AttributeBeforeAnyField", [](Nakri::ImageBuilder& image)
     { image.Class<TwiceA>().FieldAttribute<ManagedTests::TooltipAttribute>(); },
     "gives a field attribute before any field"},
    {"InterfaceThatIsNone", [](Nakri::ImageBuilder& image) { image.Class<TwiceA>().Interface<TwiceB>(); },
     "which is not an interface"},
};

class ClassRegistrationCheck : public testing::TestWithParam<Case>
{
};
} // namespace

namespace Nakri
{
// An explicit specialisation has to stand in a namespace that encloses its template, so this
// definition cannot join the others in the unnamed namespace.
template <> constinit ClassInfo ValueTypeClass<Plain>::s_Class{DescribeValueType<Plain>("Check", "Plain")};
}

TEST_P(ClassRegistrationCheck, UnsoundRegistrationsFailWithAClearError)
{
    const Case& c = GetParam();
    // The capture has to exist before the check runs, since the reports are made during the check.
    ManagedTests::ReportCapture reports;
    const bool sound = Nakri::Detail::CheckImageRegistration("Check.dll", c.listFunction);
    if (c.error == nullptr)
    {
        EXPECT_TRUE(sound);
        EXPECT_TRUE(reports.Errors().empty());
    }
    else
    {
        EXPECT_FALSE(sound);
        EXPECT_TRUE(reports.HasError(c.error)) << (reports.Errors().empty() ? "" : reports.Errors()[0]);
        EXPECT_TRUE(reports.HasError("in Check.dll"));
    }
    // Checking loads nothing.
    EXPECT_EQ(TwoFields::s_Class.GetImage(), nullptr);
    // The rows share their static ClassInfo objects (TwiceA serves in several of them), so a check
    // that left an image set on a class could change the outcome of a later row.
    EXPECT_EQ(Nakri::GetRootDomain()->OpenAssembly("Check.dll"), nullptr);
}

// The row's name becomes the last part of the test's name, so it must be unique and consist of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, ClassRegistrationCheck, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The global environment starts the runtime before the first test runs, so this call comes too
// late. The same list function was accepted for Test.dll before the start, so it is the moment
// that is refused here, not the content.
TEST(ManagedImageRegistration, ImagesAreAddedBeforeTheStartOnly)
{
    ManagedTests::ReportCapture reports;
    EXPECT_FALSE(Nakri::AddImage("Late.dll", &ManagedTests::RegisterTestImage));
    EXPECT_TRUE(reports.HasError("the managed runtime has started"));
    EXPECT_EQ(Nakri::GetRootDomain()->OpenAssembly("Late.dll"), nullptr);
}

// A process starts its runtime once, so the failing start needs a process of its own. The test
// runs itself again as a child with the argument that makes the environment add Unsound.dll and
// expect Initialize to return false.
TEST(ManagedImageRegistration, AnUnsoundImageFailsTheStart)
{
    // This branch is the child's whole test. Its return also keeps the child from starting a
    // further child.
    if (testing_child::InChild())
    {
        EXPECT_EQ(Nakri::GetRuntimeState(), Nakri::RuntimeState::Stopped);
        EXPECT_EQ(Nakri::GetRootDomain()->OpenAssembly("Unsound.dll"), nullptr);
        return;
    }
    const testing_child::ChildResult child =
        testing_child::RunCurrentTestInChild({std::string("-") + ManagedTests::kUnsoundImageArgument});
    // The expectations checked inside the child reach the parent only through the exit code; its
    // output is attached to show which one failed.
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("Class registration error: Test.Other in Unsound.dll"), std::string::npos)
        << child.output;
    EXPECT_NE(child.output.find("The managed runtime could not start"), std::string::npos);
}

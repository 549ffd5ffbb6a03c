#include "tests/Game/Scripts/GameScriptsTestImage.h"

#include "tests/Game/Scripts/EchoTestZones.h"

#include "Game/Scripts/Levels/GameUtil.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<GameScriptsTests::Mood>::s_Class{
    Nakri::DescribeEnum<GameScriptsTests::Mood>("GameScriptsTests", "Mood")};

namespace GameScriptsTests
{
constinit Nakri::ClassInfo TestFadeable::s_Class{
    Nakri::DescribeClass<TestFadeable>("GameScriptsTests", "TestFadeable")};
constinit Nakri::ClassInfo TestSprite::s_Class{Nakri::DescribeClass<TestSprite>("GameScriptsTests", "TestSprite")};
constinit Nakri::ClassInfo TestTextMesh::s_Class{
    Nakri::DescribeClass<TestTextMesh>("GameScriptsTests", "TestTextMesh")};
constinit Nakri::ClassInfo TestFontData::s_Class{
    Nakri::DescribeClass<TestFontData>("GameScriptsTests", "TestFontData")};

namespace
{
const Mood kCalm = Mood::Calm;
const Mood kTense = Mood::Tense;
} // namespace

void RegisterGameScriptsTestImage(Nakri::ImageBuilder& image)
{
    image.Class<Mood>().TypeAttributes(Nakri::kTypePublic).StaticField("Calm", &kCalm).StaticField("Tense", &kTense);
    RegisterEchoTestZones(image);
    image.Class<TestFadeable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Interface<Game::IAlphaTarget>()
        .Method<&TestFadeable::get_Alpha>("get_Alpha", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&TestFadeable::set_Alpha>("set_Alpha", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&TestFadeable::get_Opacity>("get_Opacity")
        .Method<&TestFadeable::set_Opacity>("set_Opacity");
    image.Class<TestSprite>().TypeAttributes(Nakri::kTypePublic);
    image.Class<TestTextMesh>().TypeAttributes(Nakri::kTypePublic);
    image.Class<TestFontData>().TypeAttributes(Nakri::kTypePublic);
}
} // namespace GameScriptsTests

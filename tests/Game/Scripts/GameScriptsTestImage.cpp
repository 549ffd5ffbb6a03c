/*
 * Registers the test image's classes in one callback: the Mood enum with its two constants, then
 * the zone, level scene and game data test classes.
 */
#include "tests/Game/Scripts/GameScriptsTestImage.h"

#include "tests/Game/Scripts/EchoTestZones.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/LevelSceneSupport.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<GameScriptsTests::Mood>::s_Class{
    Nakri::DescribeEnum<GameScriptsTests::Mood>("GameScriptsTests", "Mood")};

namespace GameScriptsTests
{

namespace
{
// StaticField is given an address, which an enumerator lacks, so each value has a constant with
// static storage.
const Mood kCalm = Mood::Calm;
const Mood kTense = Mood::Tense;
} // namespace

void RegisterGameScriptsTestImage(Nakri::ImageBuilder& image)
{
    image.Class<Mood>().TypeAttributes(Nakri::kTypePublic).StaticField("Calm", &kCalm).StaticField("Tense", &kTense);
    RegisterEchoTestZones(image);
    RegisterLevelSceneClasses(image);
    RegisterGameDataTestClasses(image);
}
} // namespace GameScriptsTests

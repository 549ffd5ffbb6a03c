/*
 * Describes the level audio and value area components to the managed runtime and registers their
 * fields by name, so the runtime can reach them; neither registers a method.
 */
#include "Game/Scripts/Levels/LevelObjects.h"

#include "Game/Scripts/Levels/LevelManager.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
// Constant-initialised, so both descriptions exist before run-time initialisers of other globals
// could refer to them.
constinit Nakri::ClassInfo LevelAudio::s_Class{Nakri::DescribeClass<LevelAudio>("", "LevelAudio")};
constinit Nakri::ClassInfo ValueArea::s_Class{Nakri::DescribeClass<ValueArea>("", "ValueArea")};

void LevelAudio::Register(Nakri::ImageBuilder& image)
{
    image.Class<LevelAudio>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("falloff", &LevelAudio::falloff)
        .Field("moverClip", &LevelAudio::moverClip)
        .Field("defaultMusic", &LevelAudio::defaultMusic);
}

void ValueArea::Register(Nakri::ImageBuilder& image)
{
    image.Class<ValueArea>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("levelManager", &ValueArea::levelManager)
        .Field("firstValue", &ValueArea::firstValue)
        .Field("secondValue", &ValueArea::secondValue);
}
} // namespace Game

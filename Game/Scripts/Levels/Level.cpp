/*
 * Answers what a level is called, what text it holds and how it is reported. The text comes from
 * the level file when there is one, else from SetText, and HasMarker searches whatever get_Text
 * returns. LevelList supplies the default name that get_DisplayName falls back on.
 */
#include "Game/Scripts/Levels/Level.h"

#include "Game/Scripts/GameLiterals.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
using Nakri::StringMembers;

constinit Nakri::ClassInfo Level::s_Class{Nakri::DescribeClass<Level>("", "Level")};

System::String* Level::get_DisplayName()
{
    return HasCustomName() ? customName : defaultName;
}

bool Level::HasCustomName()
{
    // Null and the empty string count as no name; a single space is already a custom name.
    return !StringMembers::IsNullOrEmpty(customName);
}

System::String* Level::get_Text()
{
    // With a file, its text is fetched on each call and overwrites the cache, so a text given by
    // SetText is lost. Without one the given text is returned, or null if none was set.
    if (levelFile)
        textCache = levelFile->get_text();
    return textCache;
}

bool Level::HasMarker()
{
    System::String* text = get_Text();
    return text != nullptr && StringMembers::Contains(text, System::String::New(GameLiterals::CollectibleMarker));
}

System::String* Level::get_AnalyticsLabel()
{
    // Tested before the file, so an excluded level gets the shared label even when it has a file
    // name.
    if (excluded)
        return System::String::New(GameLiterals::ExcludedLabel);
    // A level given its text has no file to be named by; its completion
    // must still be reported.
    if (!levelFile)
        return System::String::New("");
    return levelFile->get_name();
}

void Level::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kFieldNotSerialized;
    using Nakri::kFieldPrivate;
    // The private fields stay out of the serialized data: they are filled at run time.
    image.Class<Level>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("customName", &Level::customName)
        .Field("nameKey", &Level::nameKey)
        .Field("levelTag", &Level::levelTag)
        .Field("levelFile", &Level::levelFile)
        .Field("excluded", &Level::excluded)
        .Field("markA", &Level::markA)
        .Field("markB", &Level::markB)
        .Field("index", &Level::index)
        .Field("asksForReview", &Level::asksForReview)
        .Field("noMusic", &Level::noMusic)
        .Field("music", &Level::music)
        .Field("defaultName", &Level::defaultName, kFieldPrivate | kFieldNotSerialized)
        .Field("textCache", &Level::textCache, kFieldPrivate | kFieldNotSerialized)
        .Field("game", &Level::game, Nakri::kFieldPublic | kFieldNotSerialized)
        .Method<&Level::get_DisplayName>("get_DisplayName")
        .Method<&Level::SetDefaultName>("SetDefaultName")
        .Method<&Level::HasCustomName>("HasCustomName")
        .Method<&Level::get_Text>("get_Text")
        .Method<&Level::SetText>("SetText")
        .Method<&Level::HasMarker>("HasMarker")
        .Method<&Level::get_AnalyticsLabel>("get_AnalyticsLabel")
        .Method<&Level::Begin>("Begin", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace Game

/*
 * Maps the class name of a level script to the names its level file must hold and to the way each
 * one is used. RequiredLevelNames gives the pairs, RequiredKind turns a use into the builder kind
 * it demands, and UseName gives the word for messages. The names come from GameLiterals, and the
 * functions keep no state.
 */
#include "tools/DataBuilder/LevelScriptNames.h"

#include "Game/Scripts/GameLiterals.h"

namespace
{
namespace L = GameLiterals;
using Use = LevelNameUse;

// Indices into the builder's kind table.
constexpr int kYellowZoneKind = 2;
constexpr int kListenerKind = 4;
constexpr int kNamedAreaKind = 8;

// Each suffix gives four names: an area, a zone, and a point with a start and an end ending. The
// silence areas follow once, so 3 suffixes and 2 silence areas would give 3 * 4 + 2 = 14 names.
std::vector<RequiredLevelName> Relay()
{
    std::vector<RequiredLevelName> names;
    for (const char* suffix : L::RelaySuffixes)
    {
        names.push_back({std::string(L::RelayAreaPrefix) + suffix, Use::Area});
        names.push_back({std::string(L::RelayZonePrefix) + suffix, Use::Zone});
        names.push_back({std::string(L::RelayPointPrefix) + suffix + L::RelayStartSuffix, Use::Point});
        names.push_back({std::string(L::RelayPointPrefix) + suffix + L::RelayEndSuffix, Use::Point});
    }
    for (const char* area : L::RelaySilenceAreas)
        names.push_back({area, Use::Area});
    return names;
}
} // namespace

// The comparison is exact and case-sensitive. A script without a branch gets an empty list, so a
// new script that looks names up needs its own branch here or none of them will be required.
std::vector<RequiredLevelName> RequiredLevelNames(const std::string& script)
{
    if (script == "WalkTutorialLevel")
        return {{L::WalkTargetName, Use::Area}};
    if (script == "ListenerTutorialLevel")
        return {{L::ListenerLessonTarget, Use::Area}};
    if (script == "CutsceneLevel")
        return {{L::CutsceneFigureName, Use::Object},
                {L::CutsceneListenerName, Use::Listener},
                {L::CutscenePointA, Use::Point},
                {L::CutscenePointB, Use::Point},
                {L::CutscenePointC, Use::Point},
                {L::CutsceneStartArea, Use::Area},
                {L::CutsceneP1, Use::Point},
                {L::CutsceneP2, Use::Point},
                {L::CutsceneP3, Use::Point},
                {L::CutsceneZ1, Use::Zone},
                {L::CutsceneZ2, Use::Zone}};
    if (script == "EndingLevel")
        return {{L::EndingArea, Use::Area}};
    // Shares its two points with AmbushLevel below; only the area differs.
    if (script == "DelayedAmbushLevel")
        return {{L::AmbushP1, Use::Point}, {L::AmbushP2, Use::Point}, {L::DelayedAmbushArea, Use::Area}};
    if (script == "AmbushLevel")
        return {{L::AmbushP1, Use::Point}, {L::AmbushP2, Use::Point}, {L::AmbushArea, Use::Area}};
    if (script == "RelayAmbushLevel")
        return Relay();
    if (script == "PatrolLevel")
        return {{L::PatrolGuardName, Use::Listener},
                {L::PatrolPointA, Use::Point},
                {L::PatrolPointB, Use::Point},
                {L::PatrolPointC, Use::Point},
                {L::PatrolStartArea, Use::Area}};
    if (script == "PushLevel")
        return {{L::PushBlockName, Use::Object}};
    if (script == "FinaleLevel")
        return {{L::FinaleKeeperArrivalArea, Use::Area}, {L::FinaleKeeperSentArea, Use::Area},
                {L::FinaleLightArea, Use::Area},         {L::FinaleEndArea, Use::Area},
                {L::FinaleChaserA, Use::Listener},       {L::FinaleChaserB, Use::Listener},
                {L::FinaleKeeper, Use::Listener},        {L::FinaleStopPoint, Use::Point},
                {L::FinaleKeeperPoint, Use::Point},      {L::FinaleKeeperZone, Use::Zone},
                {L::FinaleLightZone, Use::Zone},         {L::FinaleLightPoint, Use::Point}};
    return {};
}

// The constants index KindNames by position, so reordering that table means changing them too. For
// example, Use::Zone returns entry 2.
const char* RequiredKind(LevelNameUse use)
{
    switch (use)
    {
    case Use::Area:
        return L::KindNames[kNamedAreaKind];
    case Use::Zone:
        return L::KindNames[kYellowZoneKind];
    case Use::Listener:
        return L::KindNames[kListenerKind];
    // These two leave the switch and return null, which places no demand on the kind.
    case Use::Object:
    case Use::Point:
        break;
    }
    return nullptr;
}

const char* UseName(LevelNameUse use)
{
    switch (use)
    {
    case Use::Object:
        return "object";
    case Use::Point:
        return "point";
    case Use::Area:
        return "area";
    case Use::Zone:
        return "zone";
    case Use::Listener:
        return "listener";
    }
    // Reached only for a value outside the enumeration, since every enumerator returns above.
    return "";
}

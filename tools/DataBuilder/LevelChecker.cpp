/*
 * Checks a level's JSON text and returns the problems as readable lines, an empty list meaning
 * none were found. CheckLevelText runs a Checker, which parses the text and holds walls and
 * objects against the key tables, going on after a bad entry so that one run reports as much as it
 * can. CheckLevelScriptNames asks a different question: whether the names a level script needs
 * exist, with the right kind, in both modes and on both first play and replay. Both parse under
 * RunGuarded, so a managed exception from the reader becomes a problem line, and both read values
 * through the same small helpers.
 */
#include "tools/DataBuilder/LevelChecker.h"

#include "tools/DataBuilder/LevelScriptNames.h"

#include "Game/Scripts/Data/JsonReader.h"
#include "Game/Scripts/GameLiterals.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>
#include <set>

namespace
{
namespace L = GameLiterals;

// The shapes a rule can ask of a value. Fits tests them and Expected words the message, so a new
// one needs a case in both.
enum class ValueKind
{
    Number,
    Integer,
    Bool,
    String,
    StringList,
    AnyList,
    Object,
};

// One allowed key of a JSON object. A required key is reported when absent; an optional one is
// checked just when it is there.
struct KeyRule
{
    const char* key;
    ValueKind kind;
    bool required;
};

// The keys every object may carry.
const KeyRule kCommonKeys[] = {
    {L::NameKey, ValueKind::String, false},       {L::OnKey, ValueKind::Bool, false},
    {L::ModeZeroOnlyKey, ValueKind::Bool, false}, {L::ModeOneOnlyKey, ValueKind::Bool, false},
    {L::ReplayOnlyKey, ValueKind::Bool, false},   {L::FirstPlayOnlyKey, ValueKind::Bool, false},
    {L::RectKey, ValueKind::Object, false},       {L::PositionKey, ValueKind::Object, false},
    {L::KindKey, ValueKind::String, true},        {L::PathKey, ValueKind::AnyList, false},
    {L::PathLoopKey, ValueKind::Bool, false},     {L::MoverNameKey, ValueKind::String, false},
};

// Each kind's own keys, by kind index, as the builder reads them.
const std::vector<KeyRule> kKindKeys[L::KindCount] = {
    /* BoxObstacle */ {{L::AngleKey, ValueKind::Number, true}},
    /* CircleObstacle */ {{L::RadiusKey, ValueKind::Number, true}},
    /* YellowZone */
    {{L::TargetsKey, ValueKind::StringList, true},
     {L::SoundKey, ValueKind::String, false},
     {L::HiddenKey, ValueKind::Bool, false},
     {L::GroupOnKey, ValueKind::Bool, false},
     {L::GroupKey, ValueKind::StringList, false},
     {L::GroupFlagKey, ValueKind::Bool, false}},
    /* ThrowablePickup */ {{L::CountKey, ValueKind::Integer, false}},
    /* Listener */
    {{L::FastKey, ValueKind::Bool, false},
     {L::AlertedKey, ValueKind::Bool, false},
     {L::PrefabFlagKey, ValueKind::Bool, false},
     {L::DeafKey, ValueKind::Bool, false}},
    /* HazardArea */ {},
    /* WhiteZone */ {},
    /* PlayerStart */ {{L::AngleKey, ValueKind::Number, false}},
    /* NamedArea */ {},
    /* FootstepZone */
    {{L::InnerRectKey, ValueKind::Object, true},
     {L::MultiplierKey, ValueKind::Number, false},
     {L::FirstClipsKey, ValueKind::StringList, true},
     {L::SecondClipsKey, ValueKind::StringList, true}},
    /* SoundEmitter */
    {{L::SoundKey, ValueKind::String, false},
     {L::EmitterSoundsKey, ValueKind::AnyList, false},
     {L::EmitterColourKey, ValueKind::String, false},
     {L::EmitterRayCountKey, ValueKind::Integer, false},
     {L::EmitterEnergyKey, ValueKind::Number, false},
     {L::EmitterFollowsSwitchKey, ValueKind::Bool, false},
     {L::EmitterLoopingKey, ValueKind::Bool, false},
     {L::EmitterPulseCountKey, ValueKind::Integer, false},
     {L::EmitterIntervalKey, ValueKind::Number, false},
     {L::EmitterDelayKey, ValueKind::Number, false},
     {L::EmitterStartDelayKey, ValueKind::Number, false},
     {L::EmitterScatterKey, ValueKind::Number, false},
     {L::EmitterFadeRaysKey, ValueKind::Bool, false},
     {L::EmitterFadeEnergyKey, ValueKind::Bool, false},
     {L::EmitterOverlapKey, ValueKind::Bool, false},
     {L::EmitterNearKey, ValueKind::Number, false},
     {L::EmitterFarKey, ValueKind::Number, false},
     {L::EmitterPanKey, ValueKind::Number, false}},
    /* ViewRotation */ {{L::AngleKey, ValueKind::Number, true}, {L::RandomKey, ValueKind::Bool, true}},
    /* BlueZone */ {},
    /* CollectibleArea */ {},
    /* DecorSprite */ {{L::AngleKey, ValueKind::Number, true}},
    /* Marker */ {{L::AngleKey, ValueKind::Number, false}},
    /* Walker */ {{L::StepLengthKey, ValueKind::Number, true}},
    /* ShoutTrigger */ {{L::RadiusKey, ValueKind::Number, true}, {L::TargetsKey, ValueKind::StringList, true}},
    /* TriggerZone */
    {{L::TargetsKey, ValueKind::StringList, true},
     {L::RandomTargetsKey, ValueKind::StringList, true},
     {L::ThresholdKey, ValueKind::Number, false}},
    /* ValueArea */ {{L::FirstValueKey, ValueKind::Number, false}, {L::SecondValueKey, ValueKind::Number, false}},
};
// These are positions in L::KindNames, which kKindKeys follows as well. Inserting a kind before
// one of them means renumbering it here.
constexpr int kSoundEmitterKind = 10;
constexpr int kCollectibleAreaKind = 13;
// Built without a registered name.
constexpr int kViewRotationKind = 11;

// Both coordinates are optional, so an empty object passes as a point; a waypoint, in contrast,
// must spell out its position and delay.
const KeyRule kPointKeys[] = {{L::XKey, ValueKind::Number, false}, {L::YKey, ValueKind::Number, false}};
const KeyRule kRectKeys[] = {{L::XKey, ValueKind::Number, false},
                             {L::YKey, ValueKind::Number, false},
                             {L::WidthKey, ValueKind::Number, false},
                             {L::HeightKey, ValueKind::Number, false}};
const KeyRule kWaypointKeys[] = {{L::XKey, ValueKind::Number, true},
                                 {L::YKey, ValueKind::Number, true},
                                 {L::DelayKey, ValueKind::Number, true},
                                 {L::LabelKey, ValueKind::String, false}};

// Compares the exact class of the box, so a boxed int32_t is no int64_t here. Null is simply no
// match, which lets callers pass the result of Lookup straight in.
template <class T> bool IsBoxed(const System::Object* value)
{
    return value != nullptr && value->GetClass() == &Nakri::ValueTypeClass<T>::s_Class;
}
bool IsString(const System::Object* value)
{
    return value != nullptr && value->GetClass() == System::String::StaticClass();
}
// Accepts both widths, so code that reads the number must go through IntegerOf, not cast to one
// box type.
bool IsInteger(const System::Object* value)
{
    return IsBoxed<int64_t>(value) || IsBoxed<int32_t>(value);
}
// Call this after IsInteger has said yes: anything that is not an int64_t box is cast to an
// int32_t box unchecked.
int64_t IntegerOf(const System::Object* value)
{
    return IsBoxed<int64_t>(value) ? static_cast<const Nakri::Box<int64_t>*>(value)->GetValue()
                                   : static_cast<const Nakri::Box<int32_t>*>(value)->GetValue();
}
// Whole numbers count as numbers too, so 5 and 5.0 both fit a Number rule, while 5.0 read as a
// double does not fit an Integer rule.
bool IsNumber(const System::Object* value)
{
    return IsInteger(value) || IsBoxed<double>(value) || IsBoxed<float>(value);
}
// A checked cast: null for a null value or one of another class, so callers can look up and test
// in a single step.
Game::JsonList* AsList(System::Object* value)
{
    return value != nullptr && value->GetClass()->IsSubclassOf(Game::JsonList::StaticClass())
               ? static_cast<Game::JsonList*>(value)
               : nullptr;
}
Game::JsonDictionary* AsObject(System::Object* value)
{
    return value != nullptr && value->GetClass()->IsSubclassOf(Game::JsonDictionary::StaticClass())
               ? static_cast<Game::JsonDictionary*>(value)
               : nullptr;
}

// A null value fits no kind, so a key that is present with null is reported as the wrong type even
// where the rule makes the key optional.
bool Fits(System::Object* value, ValueKind kind)
{
    switch (kind)
    {
    case ValueKind::Number:
        return IsNumber(value);
    case ValueKind::Integer:
        return IsInteger(value);
    case ValueKind::Bool:
        return IsBoxed<bool>(value);
    case ValueKind::String:
        return IsString(value);
    case ValueKind::AnyList:
        return AsList(value) != nullptr;
    case ValueKind::Object:
        return AsObject(value) != nullptr;
    case ValueKind::StringList:
        if (Game::JsonList* list = AsList(value))
        {
            // One element that is no string fails the whole list. An empty list passes, so a
            // required list of strings may still hold nothing.
            for (int32_t i = 0; i < list->Count(); ++i)
                if (!IsString((*list)[i]))
                    return false;
            return true;
        }
        return false;
    }
    return false;
}

const char* Expected(ValueKind kind)
{
    switch (kind)
    {
    case ValueKind::Number:
        return "expected a number";
    case ValueKind::Integer:
        return "expected a whole number";
    case ValueKind::Bool:
        return "expected true or false";
    case ValueKind::String:
        return "expected a string";
    case ValueKind::StringList:
        return "expected a list of strings";
    case ValueKind::AnyList:
        return "expected a list";
    case ValueKind::Object:
        return "expected an object";
    }
    return "";
}

// Null stands for an absent key as well as for a key stored with null. Use Has where the two must
// be told apart, as the required-key checks do.
System::Object* Lookup(Game::JsonDictionary* dictionary, const char* key)
{
    System::Object* value = nullptr;
    return dictionary->TryGetValue(System::String::New(key), &value) ? value : nullptr;
}
bool Has(Game::JsonDictionary* dictionary, const char* key)
{
    return dictionary->ContainsKey(System::String::New(key));
}

// Holds the state of one check: the problems found so far and the names already taken. Run is
// meant for a single call per instance, since neither is cleared. The text is kept by reference
// and must outlive the Checker.
class Checker
{
public:
    Checker(const std::string& fileName, const std::string& text) : m_File(fileName), m_Text(text) {}

    std::vector<std::string> Run()
    {
        System::Object* parsed = nullptr;
        // An exception raised by the reader is handed back here instead of passing through this
        // code; its message becomes the sole problem, as there is no tree to check.
        System::Exception* raised = Nakri::RunGuarded(
            [&] { parsed = Game::JsonReader::Parse(System::String::New(m_Text.c_str(), m_Text.size())); });
        if (raised != nullptr)
        {
            Problem("", "", "not JSON: " + System::String::ToUtf8(raised->GetMessage()));
            return m_Problems;
        }
        Game::JsonDictionary* root = AsObject(parsed);
        // The very first character must be the opening brace, so "{}" gets past this test while "
        // {}" with a leading space does not. The empty test comes first because the next one reads
        // character 0.
        if (m_Text.empty() || m_Text[0] != '{' || root == nullptr)
        {
            Problem("", "", "the level is no JSON object");
            return m_Problems;
        }
        CheckWalls(root);
        CheckObjects(root);
        return m_Problems;
    }

private:
    // Joins the non-empty parts with colons. With file "a.json", where "wall 2" and no key, the
    // line reads "a.json: wall 2: expected a list of four numbers".
    void Problem(const std::string& where, const std::string& key, const std::string& what)
    {
        std::string line = m_File + ": ";
        if (!where.empty())
            line += where + ": ";
        if (!key.empty())
            line += key + ": ";
        m_Problems.push_back(line + what);
    }

    // The wall list must be present, but it may be empty. A bad wall is reported by its index from
    // 0 and the loop goes on to the next.
    void CheckWalls(Game::JsonDictionary* root)
    {
        if (!Has(root, L::WallsKey))
            return Problem("", L::WallsKey, "missing required key");
        Game::JsonList* walls = AsList(Lookup(root, L::WallsKey));
        if (walls == nullptr)
            return Problem("", L::WallsKey, Expected(ValueKind::AnyList));
        for (int32_t i = 0; i < walls->Count(); ++i)
        {
            Game::JsonList* wall = AsList((*walls)[i]);
            // The length is settled before any element is read, and the loop stops once fits is
            // false, so a null or short wall is not indexed.
            bool fits = wall != nullptr && wall->Count() == 4;
            for (int32_t j = 0; fits && j < 4; ++j)
                fits = IsNumber((*wall)[j]);
            if (!fits)
                Problem("wall " + std::to_string(i), "", "expected a list of four numbers");
        }
    }

    // The rules' keys of one JSON object; where names the object.
    void CheckKeys(Game::JsonDictionary* o, const KeyRule* rules, size_t count, const std::string& where)
    {
        // The loop goes over the rules, not over the object's keys, so a key that no rule names
        // passes without a message.
        for (size_t r = 0; r < count; ++r)
        {
            const KeyRule& rule = rules[r];
            if (!Has(o, rule.key))
            {
                if (rule.required)
                    Problem(where, rule.key, "missing required key");
                continue;
            }
            if (!Fits(Lookup(o, rule.key), rule.kind))
                Problem(where, rule.key, Expected(rule.kind));
        }
    }
    // Takes the length from a fixed table. The kinds' own rules are vectors and go to the overload
    // with an explicit count.
    template <size_t N> void CheckKeys(Game::JsonDictionary* o, const KeyRule (&rules)[N], const std::string& where)
    {
        CheckKeys(o, rules, N, where);
    }

    // Names of objects and of movers share one set, so a mover may not reuse an object's name. The
    // comparison is by exact bytes, and empty names may repeat. A value that is no string returns
    // quietly, because the common rules have already reported it.
    void CheckName(System::Object* value, const std::string& where, const char* key)
    {
        if (!IsString(value))
            return;
        const std::string name = System::String::ToUtf8(static_cast<System::String*>(value));
        // The insert both tests and records the name: the first use succeeds, and the second and
        // later uses are reported at their own object.
        if (!name.empty() && !m_Names.insert(name).second)
            Problem(where, key, "duplicate name '" + name + "'");
    }

    void CheckObjects(Game::JsonDictionary* root)
    {
        if (!Has(root, L::ObjectsKey))
            return Problem("", L::ObjectsKey, "missing required key");
        Game::JsonList* objects = AsList(Lookup(root, L::ObjectsKey));
        if (objects == nullptr)
            return Problem("", L::ObjectsKey, Expected(ValueKind::AnyList));
        // The marker is searched for in the raw text, not in the parsed tree, so it counts
        // wherever in the level it stands. One search serves all objects.
        const bool marked = m_Text.find(L::CollectibleMarker) != std::string::npos;
        for (int32_t i = 0; i < objects->Count(); ++i)
        {
            const std::string where = "object " + std::to_string(i);
            Game::JsonDictionary* o = AsObject((*objects)[i]);
            if (o == nullptr)
            {
                Problem(where, "", Expected(ValueKind::Object));
                continue;
            }
            CheckKeys(o, kCommonKeys, where);
            // A rect of the wrong type gives null here and is skipped, as the common rules have
            // just reported it. The same holds for the position below.
            if (Game::JsonDictionary* rect = AsObject(Lookup(o, L::RectKey)))
                CheckKeys(rect, kRectKeys, where + " " + L::RectKey);
            if (Game::JsonDictionary* position = AsObject(Lookup(o, L::PositionKey)))
                CheckKeys(position, kPointKeys, where + " " + L::PositionKey);

            System::Object* kindValue = Lookup(o, L::KindKey);
            // Stays -1 when the kind is absent, is no string or is unknown. The first two were
            // reported by the common rules, the last is reported below.
            int kind = -1;
            if (IsString(kindValue))
            {
                const std::string kindName = System::String::ToUtf8(static_cast<System::String*>(kindValue));
                for (int k = 0; k < L::KindCount; ++k)
                    if (kindName == L::KindNames[k])
                        kind = k;
                if (kind < 0)
                    Problem(where, L::KindKey, "unknown kind '" + kindName + "'");
            }
            // Guards the table access, as -1 is no valid index. An object of unknown kind still
            // has its name and path checked further down.
            if (kind >= 0)
            {
                CheckKeys(o, kKindKeys[kind].data(), kKindKeys[kind].size(), where);
                // The group list is optional in the table but becomes required once the group
                // switch is true. A table rule cannot express that one key depends on another, so
                // it is tested by hand.
                if (IsBoxed<bool>(Lookup(o, L::GroupOnKey)) &&
                    static_cast<Nakri::Box<bool>*>(Lookup(o, L::GroupOnKey))->GetValue() && !Has(o, L::GroupKey))
                    Problem(where, L::GroupKey, "missing required key");
                if (Game::JsonDictionary* inner = AsObject(Lookup(o, L::InnerRectKey)))
                    CheckKeys(inner, kRectKeys, where + " " + L::InnerRectKey);
                if (kind == kCollectibleAreaKind && !marked)
                    Problem(where, L::KindKey, L::CollectibleError);
                // Each ray of a pulse comes from the ray pool: the game's
                // largest level sends 20 a pulse, a level at most
                // MaxEmitterRays (twice that).
                if (System::Object* rays = Lookup(o, L::EmitterRayCountKey);
                    kind == kSoundEmitterKind && IsInteger(rays) && IntegerOf(rays) > L::MaxEmitterRays)
                    Problem(where, L::EmitterRayCountKey,
                            std::to_string(IntegerOf(rays)) + " rays a pulse, more than the " +
                                std::to_string(L::MaxEmitterRays) + " a level may send");
            }

            // Done for unknown kinds too, so a misspelt kind does not hide a duplicate name.
            System::Object* name = Lookup(o, L::NameKey);
            CheckName(name, where, L::NameKey);
            if (Game::JsonList* path = AsList(Lookup(o, L::PathKey)))
            {
                // A missing name, a name of another type and an empty string all count as no name
                // here.
                if (!IsString(name) || static_cast<System::String*>(name)->GetLength() == 0)
                    Problem(where, L::PathKey, "path on an object without a name");
                // Waypoints are numbered from 0 in the messages, such as "object 3", the path key
                // and then 1 for the second point. An empty path gives no message.
                for (int32_t p = 0; p < path->Count(); ++p)
                {
                    const std::string point = where + " " + L::PathKey + " " + std::to_string(p);
                    if (Game::JsonDictionary* waypoint = AsObject((*path)[p]))
                        CheckKeys(waypoint, kWaypointKeys, point);
                    else
                        Problem(point, "", Expected(ValueKind::Object));
                }
                // The mover's name is registered just for an object whose path is a list, the same
                // condition under which NamedObjects lists a mover.
                CheckName(Lookup(o, L::MoverNameKey), where, L::MoverNameKey);
            }
        }
    }

    std::string m_File;
    // A reference, not a copy: the caller's string has to live as long as the Checker.
    const std::string& m_Text;
    std::vector<std::string> m_Problems;
    // Non-empty names seen so far, filled in object order by CheckName.
    std::set<std::string> m_Names;
};
} // namespace

namespace
{
// Absent, null and non-boolean values all read as false, so a malformed flag puts no limit on
// where the object is built. Reporting the wrong type is left to Checker.
bool Flag(Game::JsonDictionary* o, const char* key)
{
    System::Object* value = Lookup(o, key);
    return IsBoxed<bool>(value) && static_cast<Nakri::Box<bool>*>(value)->GetValue();
}

// A registered name of the level and the plays it is built in.
struct NamedObject
{
    std::string name;
    // Empty for a mover's own object.
    std::string kind;
    // The four flags narrow the plays independently. With none set the object is in all four
    // plays; with both mode flags set it is in none.
    bool modeZeroOnly = false;
    bool modeOneOnly = false;
    bool replayOnly = false;
    bool firstPlayOnly = false;

    // Each term rejects one conflict between a flag and the play. An object with modeOneOnly and
    // replayOnly fails for mode 0 and for a first play, which leaves mode 1 with replay.
    bool BuiltIn(int mode, bool replay) const
    {
        return !(modeOneOnly && mode != 1) && !(modeZeroOnly && mode != 0) && !(replayOnly && !replay) &&
               !(firstPlayOnly && replay);
    }
};

// Lists the names a script could look up. One JSON object gives up to two entries, its own and its
// mover's. Malformed parts are skipped in silence, and a level without an object list gives an
// empty result.
std::vector<NamedObject> NamedObjects(Game::JsonDictionary* root)
{
    std::vector<NamedObject> named;
    Game::JsonList* objects = AsList(Lookup(root, L::ObjectsKey));
    for (int32_t i = 0; objects != nullptr && i < objects->Count(); ++i)
    {
        Game::JsonDictionary* o = AsObject((*objects)[i]);
        if (o == nullptr)
            continue;
        NamedObject object;
        System::Object* kind = Lookup(o, L::KindKey);
        object.kind = IsString(kind) ? System::String::ToUtf8(static_cast<System::String*>(kind)) : "";
        object.modeZeroOnly = Flag(o, L::ModeZeroOnlyKey);
        object.modeOneOnly = Flag(o, L::ModeOneOnlyKey);
        object.replayOnly = Flag(o, L::ReplayOnlyKey);
        object.firstPlayOnly = Flag(o, L::FirstPlayOnlyKey);
        System::Object* name = Lookup(o, L::NameKey);
        // View rotations are left out, so a script that needs such a name is told it is missing
        // even though the level spells it.
        if (IsString(name) && object.kind != L::KindNames[kViewRotationKind])
        {
            object.name = System::String::ToUtf8(static_cast<System::String*>(name));
            named.push_back(object);
        }
        // The entry is reused for the mover, which therefore keeps the object's four play flags;
        // the name is replaced and the kind emptied. A mover name without a path list adds
        // nothing.
        System::Object* mover = Lookup(o, L::MoverNameKey);
        if (AsList(Lookup(o, L::PathKey)) != nullptr && IsString(mover))
        {
            object.name = System::String::ToUtf8(static_cast<System::String*>(mover));
            object.kind.clear();
            named.push_back(object);
        }
    }
    return named;
}

// The mode indexes the table directly, so it must be 0 or 1.
const char* PlayName(int mode, bool replay)
{
    static const char* const names[2][2] = {{"normal mode, first play", "normal mode, replay"},
                                            {"hard mode, first play", "hard mode, replay"}};
    return names[mode][replay ? 1 : 0];
}
} // namespace

std::vector<std::string> CheckLevelScriptNames(const std::string& fileName, const std::string& script,
                                               const std::string& text)
{
    std::vector<std::string> problems;
    const std::vector<RequiredLevelName> required = RequiredLevelNames(script);
    // A script that needs no names is done before the text is parsed, so broken JSON goes
    // unreported here for such a script.
    if (required.empty())
        return problems;
    System::Object* parsed = nullptr;
    System::Exception* raised =
        Nakri::RunGuarded([&] { parsed = Game::JsonReader::Parse(System::String::New(text.c_str(), text.size())); });
    // A raised exception and a root that is no object are treated alike, with one message for
    // both.
    Game::JsonDictionary* root = raised == nullptr ? AsObject(parsed) : nullptr;
    const std::string prefix = fileName + ": script " + script + ": ";
    if (root == nullptr)
    {
        problems.push_back(prefix + "the level is no JSON object");
        return problems;
    }
    const std::vector<NamedObject> named = NamedObjects(root);
    for (const RequiredLevelName& want : required)
    {
        // Null means that any kind will do, a path mover included.
        const char* kind = RequiredKind(want.use);
        const std::string what = std::string(UseName(want.use)) + " '" + want.name + "'";
        // What the four plays add up to: whether a fitting object turned up in at least one, the
        // first wrong kind met under that name, and the first play without a fitting object.
        bool anywhere = false;
        std::string wrongKind;
        std::string missingIn;
        for (int mode = 0; mode < 2; ++mode)
            for (bool replay : {false, true})
            {
                bool found = false;
                for (const NamedObject& object : named)
                {
                    if (object.name != want.name || !object.BuiltIn(mode, replay))
                        continue;
                    // A wrong kind does not end the search, as another object of the same name may
                    // fit. An empty kind marks a mover, or an object whose kind was no string, and
                    // is worded as a path mover.
                    if (kind != nullptr && object.kind != kind)
                    {
                        if (wrongKind.empty())
                            wrongKind = object.kind.empty() ? std::string("path mover") : object.kind;
                        continue;
                    }
                    found = true;
                }
                anywhere = anywhere || found;
                // Just the first gap is kept, in the order normal first play, normal replay, hard
                // first play, hard replay. An object with firstPlayOnly is found in the first play
                // of both modes, so the message names "normal mode, replay".
                if (!found && missingIn.empty())
                    missingIn = PlayName(mode, replay);
            }
        // No gap in any of the four plays, so the name is satisfied, even if an object of another
        // kind shares it.
        if (missingIn.empty())
            continue;
        // The wrong kind is blamed just when nothing fitted in any play. A recorded wrong kind
        // also implies that kind is not null, so appending it to the message is valid.
        if (!anywhere && !wrongKind.empty())
            problems.push_back(prefix + what + " is a " + wrongKind + ", not a " + kind);
        else if (!anywhere)
            problems.push_back(prefix + "missing " + what);
        else
            problems.push_back(prefix + what + " missing in " + missingIn);
    }
    return problems;
}

// The temporary Checker refers to text for the length of this call, and each call starts with an
// empty set of names, so duplicates are found within one level and not across levels.
std::vector<std::string> CheckLevelText(const std::string& fileName, const std::string& text)
{
    return Checker(fileName, text).Run();
}

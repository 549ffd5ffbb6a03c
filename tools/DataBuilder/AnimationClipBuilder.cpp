/*
 * Turns the JSON clip descriptions of the animations content folder into legacy AnimationClip
 * objects and registers them among the build's assets. BuildAnimations goes file by file and hands
 * each text to ReadClip, which checks the document strictly and passes the curves to
 * ReadFieldCurve or straight to ReadKeys. The curve readers refuse input by filling a reason and
 * returning false; ReadClip puts the file and curve number before it and pushes one error. The
 * final result is judged by the error count alone, so a refusal must push an error to be noticed.
 */
#include "tools/DataBuilder/AnimationClipBuilder.h"

#include "Game/Scripts/GameLiterals.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ContentJson.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <type_traits>

namespace
{
namespace fs = std::filesystem;

// Serves both as the folder searched for clips and as the start of the file name shown in each
// error.
constexpr const char* kFolder = GameLiterals::AnimationsContentFolder;
constexpr const char* kAssetPrefix = GameLiterals::AnimationAssetPrefix;

struct WrapName
{
    const char* name;
    int32_t mode;
};
// ReadClip matches these spellings exactly, case included, so "pingpong" is refused. Its error
// message lists the names by hand, so a new mode has to be added there as well.
constexpr WrapName kWrapModes[] = {{"default", AnimationClip::kWrapDefault},
                                   {"once", AnimationClip::kWrapOnce},
                                   {"loop", AnimationClip::kWrapLoop},
                                   {"pingPong", AnimationClip::kWrapPingPong},
                                   {"clampForever", AnimationClip::kWrapClampForever}};

size_t LineOf(const std::string& text, size_t offset)
{
    return 1 + size_t(std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n'));
}

// The type test has to come first, since RapidJSON's GetDouble asserts on a value that is not a
// number.
bool Finite(const rapidjson::Value& value)
{
    return value.IsNumber() && std::isfinite(value.GetDouble());
}

// The keys of a curve, [time, value...] with rising times, joined by
// straight lines: each key's slopes are those of the segments beside it
// (flat past the ends); stepped keys hold their value up to the next.
template <class Curve> bool ReadKeys(const rapidjson::Value& keys, bool stepped, Curve& curve, std::string& reason)
{
    using Value = decltype(Curve::Keyframe::value);
    // The curve's value type alone decides the shape of a key: four numbers for a vector curve,
    // two for a float curve. The same template thus serves positions and script fields.
    constexpr bool kVector = std::is_same_v<Value, Vector3f>;
    constexpr rapidjson::SizeType kWidth = kVector ? 4 : 2;
    const char* const form = kVector ? "[time, x, y, z]" : "[time, value]";
    if (!keys.IsArray() || keys.Size() < 2)
    {
        reason = std::string("keys: expected a list of at least two ") + form;
        return false;
    }
    // Keys are gathered here before any is inserted, because a key's outgoing slope needs the key
    // after it. A refusal in this loop also leaves the curve untouched.
    std::vector<std::pair<float, Value>> points;
    for (rapidjson::SizeType i = 0; i < keys.Size(); ++i)
    {
        const rapidjson::Value& key = keys[i];
        // The width is checked before the elements are read, so the index k stays inside the
        // array. The loop covers the time as well as the values and stops at the first bad one.
        bool valid = key.IsArray() && key.Size() == kWidth;
        for (rapidjson::SizeType k = 0; valid && k < kWidth; ++k)
            valid = Finite(key[k]);
        if (!valid)
        {
            reason = "keys[" + std::to_string(i) + "]: expected " + form + ", finite numbers";
            return false;
        }
        const float time = key[0].GetFloat();
        // Times are compared as floats, so two that differ in the file but round to the same float
        // are refused too. Strictly rising times keep the divisor in slope above zero.
        if (!points.empty() && time <= points.back().first)
        {
            reason = "keys[" + std::to_string(i) + "]: times must increase";
            return false;
        }
        if constexpr (kVector)
            points.push_back({time, Vector3f(key[1].GetFloat(), key[2].GetFloat(), key[3].GetFloat())});
        else
            points.push_back({time, key[1].GetFloat()});
    }
    // An infinite slope marks a key as held instead of sloped; for a vector it is set on all three
    // components.
    constexpr float kStep = std::numeric_limits<float>::infinity();
    Value flat, step;
    if constexpr (kVector)
    {
        flat = Vector3f(0.0f, 0.0f, 0.0f);
        step = Vector3f(kStep, kStep, kStep);
    }
    else
    {
        flat = 0.0f;
        step = kStep;
    }
    // Change in value per unit of time from key "from" to the next, so from + 1 must be a valid
    // index. The conditions in the loop below see to that at both ends.
    auto slope = [&](size_t from)
    { return (points[from + 1].second - points[from].second) / (points[from + 1].first - points[from].first); };
    for (size_t i = 0; i < points.size(); ++i)
    {
        // For the keys [0, 0], [2, 4], [4, 0] the segment slopes are 2 and -2. The first key gets
        // in 0 and out 2, the middle one in 2 and out -2, the last one in -2 and out 0.
        const Value in = stepped ? step : i > 0 ? slope(i - 1) : flat;
        const Value out = stepped ? step : i + 1 < points.size() ? slope(i) : flat;
        curve.InsertKey(typename Curve::Keyframe(points[i].first, points[i].second, in, out));
    }
    return true;
}

// The stored float or bool field of the script class (its own or a base's);
// null with the reason otherwise.
const Nakri::FieldInfo* AnimatableField(const Nakri::ClassInfo* klass, const std::string& name, std::string& reason)
{
    // Searches from the class itself up through its parents, so the field nearest to the class
    // wins. The first match settles the matter: if it is unsuitable, a base's field of the same
    // name is not tried.
    for (; klass != nullptr; klass = klass->GetParent())
        if (const Nakri::FieldInfo* field = klass->FindField(name.c_str()))
        {
            if ((field->GetFlags() & (Nakri::kFieldStatic | Nakri::kFieldNotSerialized)) != 0)
            {
                reason = "field: '" + name + "' is not a stored field";
                return nullptr;
            }
            // Types are compared by the address of their class record, so an int or a double field
            // is refused, not converted.
            if (field->GetType() != &Nakri::ValueTypeClass<float>::s_Class &&
                field->GetType() != &Nakri::ValueTypeClass<bool>::s_Class)
            {
                reason = "field: '" + name + "' is neither a float nor a bool";
                return nullptr;
            }
            return field;
        }
    reason = "field: the script has no field '" + name + "'";
    return nullptr;
}

// A curve over a script field: {"path", "script", "field", "keys"}.
bool ReadFieldCurve(const rapidjson::Value& curve, BuildObjects& made, FloatCurve& out, std::string& reason)
{
    // ReadClip takes a curve for a field curve when either key is present, so the presence of both
    // is checked here. It has also checked "path", which is read below without a test.
    if (!curve.HasMember("script") || !curve["script"].IsString() || !curve.HasMember("field") ||
        !curve["field"].IsString())
    {
        reason = "expected \"script\" (a class of the game) and \"field\" (its float or bool field)";
        return false;
    }
    const std::string className = curve["script"].GetString();
    MonoScript* script = made.ScriptOf(className.c_str());
    const Nakri::ClassInfo* klass = script != nullptr ? script->GetClass() : nullptr;
    // Covers two cases with one message: no script object for the name, and a script object that
    // has no class.
    if (klass == nullptr)
    {
        reason = "script: no script class '" + className + "' in the game's assembly";
        return false;
    }
    const Nakri::FieldInfo* field = AnimatableField(klass, curve["field"].GetString(), reason);
    if (field == nullptr)
        return false;
    // The output is filled before the keys are read, so it can be half set when this returns
    // false; the caller then drops it.
    out.path = curve["path"].GetString();
    out.attribute = field->GetName();
    out.classID = &TypeRecords::MonoBehaviour;
    out.script = PPtr<MonoScript>(script);
    if (!curve.HasMember("keys"))
    {
        reason = "keys: missing";
        return false;
    }
    // A bool field gets stepped keys, so its value does not pass through fractions between 0 and
    // 1; a float field gets sloped ones.
    return ReadKeys(curve["keys"], field->GetType() == &Nakri::ValueTypeClass<bool>::s_Class, out.curve, reason);
}

// Stops at the first fault and pushes exactly one error for it. The clip may by then hold some of
// its curves, so on false the caller must not register it.
bool ReadClip(const std::string& text, const std::string& file, BuildObjects& made, AnimationClip& clip,
              std::vector<std::string>& errors)
{
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError())
    {
        errors.push_back(file + ": line " + std::to_string(LineOf(text, document.GetErrorOffset())) + ": " +
                         rapidjson::GetParseError_En(document.GetParseError()));
        return false;
    }
    if (!document.IsObject())
    {
        errors.push_back(file + ": clip: expected a JSON object");
        return false;
    }
    // strcmp gives non-zero for different names, so a key is refused when it matches neither of
    // the two. A misspelt "wrapmode" is thus reported instead of leaving the default mode in place
    // unnoticed.
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
        if (std::strcmp(member->name.GetString(), "wrapMode") != 0 && std::strcmp(member->name.GetString(), "curves"))
        {
            errors.push_back(file + ": clip: " + member->name.GetString() + ": unknown key");
            return false;
        }
    clip.m_Legacy = true;
    clip.m_WrapMode = AnimationClip::kWrapDefault;
    if (document.HasMember("wrapMode"))
    {
        const rapidjson::Value& wrap = document["wrapMode"];
        // A wrapMode that is not a string matches no entry, so it ends in the same error as an
        // unknown name.
        const auto found = std::find_if(std::begin(kWrapModes), std::end(kWrapModes),
                                        [&](const WrapName& mode)
                                        { return wrap.IsString() && std::strcmp(wrap.GetString(), mode.name) == 0; });
        if (found == std::end(kWrapModes))
        {
            errors.push_back(file + ": clip: wrapMode: expected default, once, loop, pingPong or clampForever");
            return false;
        }
        clip.m_WrapMode = found->mode;
    }
    if (!document.HasMember("curves") || !document["curves"].IsArray() || document["curves"].Empty())
    {
        errors.push_back(file + ": clip: curves: expected a list of at least one curve");
        return false;
    }
    const rapidjson::Value& curves = document["curves"];
    for (rapidjson::SizeType i = 0; i < curves.Size(); ++i)
    {
        const std::string where = file + ": curve " + std::to_string(i) + ": ";
        const rapidjson::Value& curve = curves[i];
        if (!curve.IsObject())
        {
            errors.push_back(where + "expected an object");
            return false;
        }
        // Decides the curve's kind before its keys are checked, so that the allowed keys and the
        // message fit that kind. A curve with both "field" and "property" counts as a field curve,
        // and "property" is then the unknown key.
        const bool scripted = curve.HasMember("script") || curve.HasMember("field");
        for (auto member = curve.MemberBegin(); member != curve.MemberEnd(); ++member)
        {
            const char* key = member->name.GetString();
            const bool known = std::strcmp(key, "path") == 0 || std::strcmp(key, "keys") == 0 ||
                               (scripted ? std::strcmp(key, "script") == 0 || std::strcmp(key, "field") == 0
                                         : std::strcmp(key, "property") == 0);
            if (!known)
            {
                errors.push_back(where + key +
                                 (scripted ? ": unknown key (a field curve has path, script, field, keys)"
                                           : ": unknown key (a position curve has path, property, keys)"));
                return false;
            }
        }
        if (!curve.HasMember("path") || !curve["path"].IsString())
        {
            errors.push_back(where + "path: expected a text (\"\" for the animated object)");
            return false;
        }
        if (scripted)
        {
            FloatCurve field;
            std::string reason;
            if (!ReadFieldCurve(curve, made, field, reason))
            {
                errors.push_back(where + reason);
                return false;
            }
            clip.m_FloatCurves.push_back(std::move(field));
            continue;
        }
        if (!curve.HasMember("property") || !curve["property"].IsString() ||
            std::strcmp(curve["property"].GetString(), "position") != 0)
        {
            errors.push_back(where + "property: expected \"position\" (or script and field for a field curve)");
            return false;
        }
        Vector3Curve position;
        position.path = curve["path"].GetString();
        std::string reason;
        // With "keys" absent, ReadKeys is not called and the reason stays empty; that is how the
        // error below tells missing keys from refused ones.
        if (!curve.HasMember("keys") || !ReadKeys(curve["keys"], false, position.curve, reason))
        {
            errors.push_back(where + (reason.empty() ? "keys: missing" : reason));
            return false;
        }
        clip.m_PositionCurves.push_back(std::move(position));
    }
    return true;
}
} // namespace

// A refused file does not end the loop, so one run reports a fault for each bad file. Clips
// accepted before or after it stay registered even though the result is false.
bool BuildAnimations(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                     std::vector<std::string>& errors)
{
    const std::vector<fs::path> files = ContentJsonFiles(contentFolder, kFolder);
    // The list may already hold errors from earlier steps, so success means that it has not grown,
    // not that it is empty.
    const size_t errorsBefore = errors.size();
    for (const fs::path& path : files)
    {
        // The file name without its extension names the clip: Roll.json gives a clip called Roll,
        // registered under the asset prefix followed by Roll.
        const std::string name = path.stem().string();
        const std::string file = std::string(kFolder) + "/" + path.filename().string();
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            errors.push_back(file + ": clip: cannot be read");
            continue;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        AnimationClip* clip = made.New<AnimationClip>();
        if (clip == nullptr)
        {
            errors.push_back(file + ": clip: no clip could be made");
            continue;
        }
        clip->SetName(name.c_str());
        if (!ReadClip(text, file, made, *clip, errors))
            continue;
        // Comes after the whole file has been read, so a clip that was refused halfway is not
        // registered. A taken name also skips the scripts below.
        if (!assets.Add(std::string(kAssetPrefix) + name, *clip))
        {
            errors.push_back(file + ": clip: the name " + std::string(kAssetPrefix) + name + " is taken");
            continue;
        }
        // The script objects the field curves name go into the same file.
        for (const FloatCurve& curve : clip->m_FloatCurves)
            if (MonoScript* script = curve.script)
            {
                const std::string scriptName = std::string(GameLiterals::ScriptAssetPrefix) + script->GetName();
                // Several curves or clips can name the same script, so it is added only when its
                // name is not yet registered.
                if (assets.Find(scriptName) == nullptr)
                    assets.Add(scriptName, *script);
            }
    }
    return errors.size() == errorsBefore;
}

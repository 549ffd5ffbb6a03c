/*
 * Keeps the build's scene list and version and answers questions about them: which level file
 * belongs to a scene, whether the stored version is too old, and how scene names, paths and
 * indices map to each other. A scene's index is its position in scenes, and AfterLoad rebuilds
 * levelFileNames in the same order. Name lookups ignore letter case and return the first match.
 */
#include "Runtime/Player/BuildSettings.h"

#include "Runtime/Core/Utilities/Version.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <string_view>

CORVA_IMPLEMENT_OBJECT_CLASS(BuildSettings);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

const char* const BuildSettings::kOldestAcceptedVersion = "3.0.0f1";
// Lower than kOldestAcceptedVersion, so settings that still carry this default count as
// incompatible.
const char* const BuildSettings::kDefaultVersion = "2.6.1f1";

namespace
{
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // Equal lengths also keep b[i] in range in the loop.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToLower(a[i]) != ToLower(b[i]))
            return false;
    return true;
}

bool BeginsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Without the text from the last "." on, when that "." follows the last "/".
std::string_view WithoutExtension(std::string_view path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot inside a folder name is not an extension: "Assets/v1.2/Intro" is returned whole.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

std::string_view LastComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A missing type gets -1, so it can be ranked without being dereferenced.
int32_t RankOfClass(const TypeRecord* type)
{
    return type != nullptr ? type->persistentTypeID : -1;
}
} // namespace

// Orders by type ID and then by hash. Comparing IDs instead of the record pointers keeps the order
// independent of where the records lie in memory.
bool BuildSettings::ClassHash::operator<(const ClassHash& other) const
{
    const int32_t a = RankOfClass(type);
    const int32_t b = RankOfClass(other.type);
    if (a != b)
        return a < b;
    return hash < other.hash;
}

BuildSettings::BuildSettings(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), scenes(kMemDynamicArray), levelFileNames(kMemDynamicArray),
      preloadedPlugins(kMemDynamicArray), enabledVRDevices(kMemDynamicArray), buildTags(kMemDynamicArray),
      runtimeClassHashes(kMemDynamicArray), scriptHashes(kMemDynamicArray), hasShadows(true), hasSoftShadows(true),
      hasLocalLightShadows(true), enableDynamicBatching(true), isDebugBuild(true), usesOnMouseEvents(true),
      hasClusterRendering(false), m_AuthToken(kMemString), m_Version(kDefaultVersion, kMemString),
      m_GraphicsAPIs(kMemDynamicArray), m_Incompatible(false)
{
}

BuildSettings::~BuildSettings() {}

void BuildSettings::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // The names come from the index alone: the scene at index 2 gets "level2", whatever its path.
    // Names held before are overwritten.
    levelFileNames.resize(scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i)
        levelFileNames[i] = Format("level%d", static_cast<int32_t>(i));
}

bool BuildSettings::CheckIncompatibleVersion()
{
    // A text the parser refuses keeps what it parsed before the fault.
    Version stored;
    Version oldest;
    ParseVersion(stored, m_Version.c_str());
    ParseVersion(oldest, kOldestAcceptedVersion);
    // Only a strictly lower version is refused; one equal to the oldest accepted version passes.
    if (!IsVersionLess(stored, oldest))
        return false;
    LogReport(kLogModeError, "Incompatible build settings.", GetInstanceID());
    return true;
}

void BuildSettings::SortClassHashes()
{
    std::sort(runtimeClassHashes.begin(), runtimeClassHashes.end());
}

// An index out of range, negative ones included, gives an empty string.
core::string BuildSettings::GetScenePath(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= scenes.size())
        return core::string();
    return scenes[static_cast<size_t>(index)];
}

// A name without "/" is compared with bare file names, so "intro" finds
// "Assets/Levels/Intro.corva" but "Intro.corva" does not, because the extension is removed from
// the scene's side only. A name with "/" is treated as a path. Returns -1 when nothing matches.
int32_t BuildSettings::FindSceneIndex(const core::string& name) const
{
    const std::string_view text(name);
    const int32_t count = static_cast<int32_t>(scenes.size());
    if (text.find('/') == std::string_view::npos)
    {
        for (int32_t i = 0; i < count; ++i)
            if (EqualsIgnoringCase(text, WithoutExtension(LastComponent(std::string_view(scenes[i])))))
                return i;
        return -1;
    }

    // Full paths are tried over the whole list first, so an exact path wins over a shortened match
    // at a lower index.
    for (int32_t i = 0; i < count; ++i)
        if (EqualsIgnoringCase(text, std::string_view(scenes[i])))
            return i;
    for (int32_t i = 0; i < count; ++i)
    {
        // The shortened form lacks the extension and a leading "Assets/":
        // "Assets/Levels/Intro.corva" is matched by "Levels/Intro".
        std::string_view reduced = WithoutExtension(std::string_view(scenes[i]));
        if (BeginsWithIgnoringCase(reduced, "Assets/"))
            reduced = reduced.substr(reduced.find('/') + 1);
        if (EqualsIgnoringCase(text, reduced))
            return i;
    }
    return -1;
}

// Adds only the parts that are absent: "Levels/Intro" becomes "Assets/Levels/Intro.corva", while
// "assets/Intro.CORVA" comes back unchanged, its letter case kept.
core::string BuildSettings::CompleteScenePath(const core::string& name)
{
    const std::string_view text(name);
    core::string path(kMemString);
    if (!BeginsWithIgnoringCase(text, "Assets/"))
        path = "Assets/";
    path += name;
    const std::string_view extension(".corva");
    // The length test comes first because the subtraction would wrap around for a name shorter
    // than the extension.
    if (text.size() < extension.size() || !EqualsIgnoringCase(text.substr(text.size() - extension.size()), extension))
        path += ".corva";
    return path;
}

BuildSettings* GetBuildSettingsPtr()
{
    return GetGameManagerOfType<BuildSettings>(kManagerBuildSettings);
}

// Gives the same pointer as GetBuildSettingsPtr and adds no check of its own.
BuildSettings* GetBuildSettings()
{
    return GetBuildSettingsPtr();
}

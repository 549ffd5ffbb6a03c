/*
 * Keeps tag names in two maps, one for each direction, layer names in a map and an array by index,
 * and sorting layers in an ordered list. Reset empties all of them and registers the builtin names
 * through the same functions that loading uses for stored names. Lookups by number return
 * references into these containers, so such a reference must not be kept across a Reset or a load.
 */
#include "Runtime/Core/TagManager.h"

#include "Runtime/Services/Logging/LogAssert.h"

CORVA_IMPLEMENT_OBJECT_CLASS(TagManager);

namespace
{
const core::string& EmptyString()
{
    // A static, so that a lookup returning a reference has something lasting to refer to when it
    // finds nothing.
    static const core::string empty;
    return empty;
}

struct BuiltinName
{
    uint32_t number;
    const char* name;
};

// Registration order matters only for duplicates in stored data.
const BuiltinName kBuiltinTags[] = {
    {0, "Untagged"},   {1, "Respawn"},        {2, "Finish"}, {3, "EditorOnly"},
    {5, "MainCamera"}, {7, "GameController"}, {6, "Player"},
};

// Indices 3, 6 and 7 have no builtin name, and a load registers names only from index 8 upwards.
const BuiltinName kBuiltinLayers[] = {
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"},
};
} // namespace

TagManager::TagManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_DefaultSortingLayerIndex(0)
{
    Reset();
}

TagManager::~TagManager() {}

void TagManager::Reset()
{
    Super::Reset();
    // Clearing has to come before the registrations below: they keep an existing name or number,
    // so an old entry would win over a builtin one.
    m_TagNames.clear();
    m_TagNumbers.clear();
    m_LayerNames.clear();
    for (core::string& name : m_LayerNamesByIndex)
        name.clear();

    m_SortingLayers.clear();
    SortingLayerEntry& defaultLayer = m_SortingLayers.push_back();
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    m_DefaultSortingLayerIndex = 0;

    for (const BuiltinName& tag : kBuiltinTags)
        RegisterDefaultTag(tag.number, core::string(tag.name));
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterDefaultLayer(layer.number, core::string(layer.name));
}

void TagManager::RegisterDefaultTag(uint32_t number, const core::string& name)
{
    // The two inserts are independent, so the maps need not mirror each other. With "Player" at 6,
    // registering 20000 as "Player" leaves the name at 6 but still lets 20000 give "Player".
    // Unnamed tags share the empty key, hence no log for them.
    if (!m_TagNames.insert(NameToNumberMap::value_type(name, static_cast<int32_t>(number))).second && !name.empty())
        LogReportFormat(kLogModeLog, GetInstanceID(), "Default GameObject Tag: %s already registered", name.c_str());
    if (!m_TagNumbers.insert(NumberToNameMap::value_type(number, name)).second)
        LogReportFormat(kLogModeLog, GetInstanceID(), "Default GameObject Tag for name: %s already registered",
                        name.c_str());
}

void TagManager::RegisterDefaultLayer(uint32_t index, const core::string& name)
{
    if (index >= static_cast<uint32_t>(kLayerCount))
        CORVA_REPORT_RETURN(, kLogModeError, "Layer index out of bounds");
    if (!m_LayerNames.insert(NameToNumberMap::value_type(name, static_cast<int32_t>(index))).second && !name.empty())
        LogReportFormat(kLogModeLog, GetInstanceID(), "Default GameObject BitMask: %s already registered",
                        name.c_str());
    // An empty slot counts as free, so a layer registered without a name can still be given one
    // later.
    core::string& layer = m_LayerNamesByIndex[index];
    if (layer.empty())
        layer = name;
    else
        LogReportFormat(kLogModeLog, GetInstanceID(), "Default GameObject BitMask for name: %s already registered",
                        name.c_str());
}

int32_t TagManager::StringToTag(const core::string& name) const
{
    NameToNumberMap::const_iterator it = m_TagNames.find(name);
    return it != m_TagNames.end() ? it->second : -1;
}

const core::string& TagManager::TagToString(uint32_t number) const
{
    NumberToNameMap::const_iterator it = m_TagNumbers.find(number);
    return it != m_TagNumbers.end() ? it->second : EmptyString();
}

int32_t TagManager::StringToLayer(const core::string& name) const
{
    NameToNumberMap::const_iterator it = m_LayerNames.find(name);
    return it != m_LayerNames.end() ? it->second : -1;
}

const core::string& TagManager::LayerToString(uint32_t index) const
{
    if (index >= static_cast<uint32_t>(kLayerCount))
        CORVA_REPORT_RETURN(EmptyString(), kLogModeError, "Layer index out of bounds");
    return m_LayerNamesByIndex[index];
}

uint32_t TagManager::GetSortingLayerUniqueIDFromName(const core::string& name) const
{
    if (name.empty())
        return 0;
    // If two layers share a name, the one nearer the front is found.
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.name == name)
            return entry.uniqueID;
    return 0;
}

int32_t TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    // With the list Back, Default, Front the default index is 1, so Back gives 0 - 1 = -1 and
    // Front gives 2 - 1 = 1. An unknown ID gives 0, the same as "Default"; IsSortingLayerIDValid
    // tells the two apart.
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return static_cast<int32_t>(i) - m_DefaultSortingLayerIndex;
    return 0;
}

bool TagManager::IsSortingLayerIDValid(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == uniqueID)
            return true;
    return false;
}

// Inserting at the front moves the other entries up by one, so the cached default index has to be
// refreshed afterwards with UpdateDefaultSortingLayerIndex.
void TagManager::AddDefaultSortingLayerIfMissing()
{
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == 0)
            return;
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
}

// Finds the first entry with ID 0. Without such an entry the old index stays, which is why the
// missing entry is added first.
void TagManager::UpdateDefaultSortingLayerIndex()
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = static_cast<int32_t>(i);
            return;
        }
}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(TagManager)

TagManager* GetTagManager()
{
    return GetGameManagerOfType<TagManager>(kManagerTagManager);
}

/*
 * Implements the preload list's object class and collects the instance IDs behind its asset
 * references.
 */
#include "Runtime/SceneManager/PreloadData.h"

CORVA_IMPLEMENT_OBJECT_CLASS(PreloadData);

PreloadData::PreloadData(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assets(kMemDynamicArray), m_Dependencies(kMemDynamicArray)
{
}

PreloadData::~PreloadData() {}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(PreloadData)

void PreloadData::GetAssetInstanceIDs(dynamic_array<int32_t>& out) const
{
    // Counts what out already holds: 10 entries and 5 assets reserve 15.
    out.reserve(out.size() + m_Assets.size());
    for (const PPtr<Object>& asset : m_Assets)
        out.push_back(asset.GetInstanceID());
}

/*
 * Holds the tile map's settings asset and repairs it as it is read: an absent layer list gets a
 * default layer, and null layer records are replaced by default ones. GetLayerCount is the entry
 * to the layer list, and the other layer accessors call it before they touch the list. Sprite
 * lookups are plain range-checked array reads that answer null for an unknown id. Two small
 * helpers format and log the tile map's error texts, and Register describes the types to the
 * managed runtime.
 */
#include "Game/SpriteToolkit/TileMap/PixTileMapData.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/SerializedList.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

// These specialisations stand at global scope because C++ allows an explicit specialisation only
// in a namespace that encloses the template's own, which PixToolkit does not.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<PixToolkit::PixTileMapTileShape>::s_Class{
    Nakri::DescribeEnum<PixToolkit::PixTileMapTileShape>("", "PixTileMapTileShape")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<PixToolkit::PixTileMapSortOrder>::s_Class{
    Nakri::DescribeEnum<PixToolkit::PixTileMapSortOrder>("", "PixTileMapSortOrder")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<PixToolkit::PixTileFlags>::s_Class{
    Nakri::DescribeEnum<PixToolkit::PixTileFlags>("", "PixTileFlags")};

namespace PixToolkit
{
constinit Nakri::ClassInfo PixTileMapLayerSettings::s_Class{
    Nakri::DescribeClass<PixTileMapLayerSettings>("", "PixTileMapLayerSettings")};
constinit Nakri::ClassInfo PixTileMapTileSettings::s_Class{
    Nakri::DescribeClass<PixTileMapTileSettings>("", "PixTileMapTileSettings")};
constinit Nakri::ClassInfo PixTileMapData::s_Class{Nakri::DescribeClass<PixTileMapData>("", "PixTileMapData")};

std::string PixTileMapFormat(const char* format, ...)
{
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    // Text beyond 511 characters is cut off, and the result is still terminated. The arguments
    // must match the format's specifiers, as with printf, because a format taken from a constant
    // elsewhere is not checked here.
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return buffer;
}

void PixTileMapLogError(const std::string& text)
{
    PixUtil::LogError(text);
}

int32_t PixTileMapData::GetLayerCount()
{
    // After this the list exists and has at least one entry, so the count is never 0. Asking for
    // the count can therefore change the asset.
    if (layerSettings == nullptr || layerSettings->Count() == 0)
        InitDefaultLayers();
    return layerSettings->Count();
}

Nakri::Array<PixTileMapLayerSettings*>* PixTileMapData::GetLayerSettings()
{
    const int32_t count = GetLayerCount();
    auto* copy = Nakri::Array<PixTileMapLayerSettings*>::New(count);
    for (int32_t i = 0; i < count; ++i)
    {
        // The array is new but the records in it are shared with the asset, so editing one edits
        // the asset. A default made for a null slot is not written back to the list, unlike in
        // LayerSettingsAt.
        PixTileMapLayerSettings* settings = (*layerSettings)[i];
        // A missing record of a damaged asset reads as a default one.
        copy->GetData()[i] = settings != nullptr ? settings : PixTileMapNew<PixTileMapLayerSettings>();
    }
    return copy;
}

PixTileMapLayerSettings* PixTileMapData::LayerSettingsAt(int32_t layer)
{
    // For a layer of 0 or more, the GetLayerCount call also ensures that layerSettings is not null
    // before it is indexed below. Layer 0 therefore has a record even in an asset with no layers.
    if (layer < 0 || layer >= GetLayerCount())
        return nullptr;
    PixTileMapLayerSettings* settings = (*layerSettings)[layer];
    if (settings == nullptr)
    {
        settings = PixTileMapNew<PixTileMapLayerSettings>();
        // Stored in the list so that later calls return the same record and changes made to it
        // last.
        layerSettings->Set(layer, settings);
    }
    return settings;
}

void PixTileMapData::InitDefaultLayers()
{
    auto* settings = PixTileMapNew<PixTileMapLayerSettings>();
    settings->layerName = System::String::New(GameLiterals::TileMapDefaultLayerName);
    settings->layerHash = kDefaultLayerHash;
    // Set explicitly because a new record starts at 0.1; the default layer lies at depth 0.
    settings->depth = 0.0f;
    layerSettings = LayerSettingsList::New();
    layerSettings->Add(settings);
}

PixTileMapTileSettings* PixTileMapData::GetTileSettingsForSprite(int32_t spriteId)
{
    // LengthOf also serves as the null check on the array. A slot inside the range can still hold
    // null, so callers must test the result in either case.
    if (spriteId < 0 || spriteId >= Nakri::Array<PixTileMapTileSettings*>::LengthOf(tileSettings))
        return nullptr;
    return tileSettings->GetData()[spriteId];
}

Nakri::Array<PixTileMapTileSettings*>* PixTileMapData::ResizeTileSettings(int32_t count)
{
    if (count < 0)
        count = 0;
    // An array of the right length is returned as it is, without looking for null slots in it.
    if (tileSettings != nullptr && tileSettings->GetLength() == count)
        return tileSettings;
    auto* resized = Nakri::Array<PixTileMapTileSettings*>::New(count);
    // Growing from 3 to 5 keeps 3 records and adds 2 new ones; shrinking from 5 to 3 keeps the
    // first 3 and drops the rest.
    const int32_t kept = std::min(count, Nakri::Array<PixTileMapTileSettings*>::LengthOf(tileSettings));
    for (int32_t i = 0; i < kept; ++i)
        resized->GetData()[i] = tileSettings->GetData()[i];
    // Runs over the whole array, not just the added part, so null slots copied from the old array
    // are filled as well. It relies on a new array starting out with null slots.
    for (int32_t i = 0; i < count; ++i)
        if (resized->GetData()[i] == nullptr)
            resized->GetData()[i] = PixTileMapNew<PixTileMapTileSettings>();
    tileSettings = resized;
    return tileSettings;
}

void PixTileMapData::GetTileOffset(float& x, float& y) const
{
    // A fraction of a cell, not a distance: 0.5 is the half-cell shift of the staggered shape.
    // Applying it to the odd rows only is left to the caller.
    x = tileShape == PixTileMapTileShape::Staggered ? 0.5f : 0.0f;
    y = 0.0f;
}

CorvaEngine::GameObject* PixTileMapData::PrefabFor(int32_t spriteId) const
{
    if (spriteId < 0 || spriteId >= Nakri::Array<CorvaEngine::GameObject*>::LengthOf(tilePrefabs))
        return nullptr;
    CorvaEngine::GameObject* prefab = tilePrefabs->GetData()[spriteId];
    // A reference can be set and yet name an object that is no longer alive; that reads as no
    // prefab.
    return CorvaEngine::Object::IsAlive(prefab) ? prefab : nullptr;
}

void PixTileMapData::Register(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kPublicSerializable = Nakri::kTypePublic | Nakri::kTypeSerializable;
    image.Class<PixTileMapTileShape>().TypeAttributes(Nakri::kTypePublic);
    image.Class<PixTileMapSortOrder>().TypeAttributes(Nakri::kTypePublic);
    image.Class<PixTileFlags>().TypeAttributes(Nakri::kTypePublic);
    image.Class<PixTileMapLayerSettings>()
        .TypeAttributes(kPublicSerializable)
        .Field("layerName", &PixTileMapLayerSettings::layerName)
        .Field("layerHash", &PixTileMapLayerSettings::layerHash)
        .Field("useColor", &PixTileMapLayerSettings::useColor)
        .Field("generateCollider", &PixTileMapLayerSettings::generateCollider)
        .Field("depth", &PixTileMapLayerSettings::depth)
        .Field("objectLayer", &PixTileMapLayerSettings::objectLayer)
        .Field("sortingLayerName", &PixTileMapLayerSettings::sortingLayerName)
        .Field("sortingOrder", &PixTileMapLayerSettings::sortingOrder)
        .Field("skipRuntimeMesh", &PixTileMapLayerSettings::skipRuntimeMesh)
        .Field("physicMaterial", &PixTileMapLayerSettings::physicMaterial)
        .Field("physicsMaterial2D", &PixTileMapLayerSettings::physicsMaterial2D);
    // The layer list is a generic type, so its instance for this element type is registered
    // separately from the record class.
    Game::RegisterSerializedList<PixTileMapLayerSettings*>(image);
    image.Class<PixTileMapTileSettings>()
        .TypeAttributes(kPublicSerializable)
        .Field("label", &PixTileMapTileSettings::label)
        .Field("authoringId", &PixTileMapTileSettings::authoringId)
        .Field("authoringExclude", &PixTileMapTileSettings::authoringExclude)
        .Field("addPrefabPosition", &PixTileMapTileSettings::addPrefabPosition);
    image.Class<PixTileMapData>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("tileSize", &PixTileMapData::tileSize)
        .Field("tileOrigin", &PixTileMapData::tileOrigin)
        .Field("tileShape", &PixTileMapData::tileShape)
        .Field("sortOrder", &PixTileMapData::sortOrder)
        .Field("fixedLayerDepth", &PixTileMapData::fixedLayerDepth)
        .Field("useSortingLayers", &PixTileMapData::useSortingLayers)
        .Field("tilePrefabs", &PixTileMapData::tilePrefabs)
        .Field("tileSettings", &PixTileMapData::tileSettings)
        .Field("layerSettings", &PixTileMapData::layerSettings);
}
} // namespace PixToolkit

#pragma once

#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>
#include <string>

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
// A new script object of class T with its defaults.
template <class T> T* PixTileMapNew()
{
    return static_cast<T*>(T::StaticClass()->New());
}

// The tile map's error texts are printf formats.
std::string PixTileMapFormat(const char* format, ...);
void PixTileMapLogError(const std::string& text);

enum class PixTileMapTileShape : int32_t
{
    Rectangle = 0,
    // Every odd row shifted right by half a cell.
    Staggered = 1,
};

enum class PixTileMapSortOrder : int32_t
{
    BottomLeft = 0,
    TopLeft = 1,
    BottomRight = 2,
    TopRight = 3,
};

// The top byte of a raw tile value; the low 24 bits are the sprite id.
enum class PixTileFlags : int32_t
{
    None = 0,
    FlipX = 0x01000000,
    FlipY = 0x02000000,
    Rotate90 = 0x04000000,
};

class PixTileMapLayerSettings : public System::Object
{
    NAKRI_CLASS(PixTileMapLayerSettings, System::Object)

public:
    System::String* layerName = nullptr;
    int32_t layerHash = 0;
    bool useColor = true;
    bool generateCollider = true;
    float depth = 0.1f;
    int32_t objectLayer = 0;
    System::String* sortingLayerName = System::String::New("");
    int32_t sortingOrder = 0;
    bool skipRuntimeMesh = false;
    CorvaEngine::Ref<CorvaEngine::PhysicMaterial> physicMaterial;
    CorvaEngine::Ref<CorvaEngine::PhysicsMaterial2D> physicsMaterial2D;
};

class PixTileMapTileSettings : public System::Object
{
    NAKRI_CLASS(PixTileMapTileSettings, System::Object)

public:
    System::String* label = System::String::New("");
    // Authoring values; nothing at run time reads them.
    int32_t authoringId = 0;
    bool authoringExclude = false;
    bool addPrefabPosition = false;
};

// The tile map's settings asset.
class PixTileMapData : public CorvaEngine::ScriptableObject
{
    NAKRI_CLASS(PixTileMapData, CorvaEngine::ScriptableObject)

public:
    using LayerSettingsList = System::Collections::Generic::List<PixTileMapLayerSettings*>;
    static constexpr int32_t kDefaultLayerHash = 0x70D32B98;

    int32_t GetLayerCount();
    // A new array copied from the list on every call.
    Nakri::Array<PixTileMapLayerSettings*>* GetLayerSettings();
    void InitDefaultLayers();
    // The settings record of layer, or null past the list.
    PixTileMapLayerSettings* LayerSettingsAt(int32_t layer);
    PixTileMapTileSettings* GetTileSettingsForSprite(int32_t spriteId);
    Nakri::Array<PixTileMapTileSettings*>* ResizeTileSettings(int32_t count);
    void GetTileOffset(float& x, float& y) const;
    // The live prefab of a sprite id, or null.
    CorvaEngine::GameObject* PrefabFor(int32_t spriteId) const;

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Vector3 tileSize;
    CorvaEngine::Vector3 tileOrigin;
    PixTileMapTileShape tileShape = PixTileMapTileShape::Rectangle;
    PixTileMapSortOrder sortOrder = PixTileMapSortOrder::BottomLeft;
    bool fixedLayerDepth = false;
    bool useSortingLayers = false;
    Nakri::Array<CorvaEngine::GameObject*>* tilePrefabs = Nakri::Array<CorvaEngine::GameObject*>::New(0);
    Nakri::Array<PixTileMapTileSettings*>* tileSettings = Nakri::Array<PixTileMapTileSettings*>::New(0);
    LayerSettingsList* layerSettings = LayerSettingsList::New();
};
} // namespace PixToolkit

NAKRI_DECLARE_VALUE_TYPE(PixToolkit::PixTileMapTileShape);
NAKRI_DECLARE_VALUE_TYPE(PixToolkit::PixTileMapSortOrder);
NAKRI_DECLARE_VALUE_TYPE(PixToolkit::PixTileFlags);

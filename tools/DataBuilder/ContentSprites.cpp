/*
 * Makes the game's shaders, the shared materials and screen quad, and the sprite collections.
 * BuildShaders has to run first, as BuildSprites finds the sprite shader by asset name and stops
 * without it. For a collection, the recipes are rendered to images and packed into one page, which
 * becomes a texture and a material; a managed script then gets each sprite's quad and texture
 * coordinates. One bad shader or recipe does not keep the others from being tried, so a run
 * reports as many problems as it can.
 */
#include "tools/DataBuilder/ContentSprites.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/SpriteRecipes.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace
{
// The game's shader descriptions, in the order they are built.
const char* const kGameShaderFiles[] = {"Echo.shader", "ScreenFlash.shader", "Sprite.shader", "Text.shader"};

namespace fs = std::filesystem;

const char kShaderFolder[] = "Shaders/Game";
const char kSpriteFolder[] = "Sprites";
// Must equal the name BuildShaderObjects registers for Sprite.shader: "Shaders/" and the file's
// base name.
const char kSpriteShaderAsset[] = "Shaders/Sprite";
const int kDumpBackground[3] = {14, 16, 20};

// One string for the whole process, made on first use: SetAtlasDumpFolder writes it and
// BuildSprites reads it.
std::string& AtlasDumpFolder()
{
    static std::string folder;
    return folder;
}

// False only when the file cannot be opened. An empty file gives true and an empty text, which is
// left to the recipe reader to judge.
bool ReadWhole(const fs::path& path, std::string& out)
{
    std::ifstream input(path, std::ios::binary);
    if (!input)
        return false;
    out.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
    return true;
}

// "Echo.shader" gives "Echo", which serves both in the asset's name and as the key BuildMaterials
// looks up.
std::string BaseName(const std::string& file)
{
    return fs::path(file).stem().string();
}

// A Shader object holding what the writer wrote, read back through its own
// transfer: it stands for the written bytes in references (its own transfer
// would write no code) and answers the shader's name and properties.
Shader* ShaderFromWritten(const WrittenShader& written, BuildObjects& made)
{
    Shader* shader = made.New<Shader>();
    if (shader == nullptr)
        return nullptr;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(written.output.data.begin(), written.output.data.end());
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kTransferFileData);
    // The reader works on bytes through cacher, so both must outlive the transfer, which has to
    // lie between Begin and End.
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    shader->VirtualTransfer(reader);
    reader.GetCacheReader().End();
    // Set after the transfer, so that nothing read there can replace it.
    shader->SetName(written.name.c_str());
    return shader;
}

Material* NewMaterial(BuildObjects& made, const std::string& name, Shader& shader)
{
    Material* material = made.New<Material>();
    if (material == nullptr)
        return nullptr;
    material->SetName(name.c_str());
    material->SetShader(&shader);
    return material;
}

// The index adds the property when the material does not hold it and overwrites it otherwise. The
// two setters below work the same way.
void SetColor(Material& material, const char* name, const ColorRGBAf& value)
{
    FastPropertyName property;
    property.Init(name);
    material.GetSavedProperties().m_Colors[property] = value;
}
void SetFloat(Material& material, const char* name, float value)
{
    FastPropertyName property;
    property.Init(name);
    material.GetSavedProperties().m_Floats[property] = value;
}
// A null texture still makes the entry, so the property is present in the material with nothing
// bound to it.
void SetTexture(Material& material, const char* name, Texture* texture)
{
    FastPropertyName property;
    property.Init(name);
    material.GetSavedProperties().m_TexEnvs[property].m_Texture = PPtr<Texture>(texture);
}

// A failed shader is reported and skipped, so one run shows the problems of all of them. The
// result is errors.empty(), so the caller must pass a list that starts empty; BuildShaders does so
// with its own.
bool BuildShaderObjects(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                        std::map<std::string, Shader*>& shaders, std::vector<std::string>& errors)
{
    const std::string folder = contentFolder + "/" + kShaderFolder;
    for (const char* const name : kGameShaderFiles)
    {
        const std::string file = name;
        SerializedShader parsed;
        std::string error;
        WrittenShader written;
        // The writer runs only when the description was read, and both put their reason in error,
        // so a single message covers either failure.
        if (!ReadShaderDescription(folder, file, parsed, error) ||
            !WriteParsedShader(parsed.m_Name.c_str(), parsed, 0, written, error))
        {
            errors.push_back(std::string(kShaderFolder) + "/" + error);
            continue;
        }
        Shader* shader = ShaderFromWritten(written, made);
        if (shader == nullptr || !assets.AddRaw("Shaders/" + BaseName(file), *shader, kShaderClassID,
                                                written.output.data, written.output.tree))
        {
            errors.push_back(std::string(kShaderFolder) + "/" + file + ": cannot be registered");
            continue;
        }
        // Only registered shaders reach the map, so after a true result it holds every name in
        // kGameShaderFiles.
        shaders[BaseName(file)] = shader;
    }
    return errors.empty();
}

// The materials that do not belong to a collection.
bool BuildMaterials(BuildObjects& made, ContentAssets& assets, const std::map<std::string, Shader*>& shaders,
                    std::vector<std::string>& errors)
{
    // at() throws for a missing name; BuildShaders calls this only after all the shaders were
    // made. The sprite shader is not used here, since each collection makes its own material.
    Material* echo = NewMaterial(made, "Echo", *shaders.at("Echo"));
    Material* flash = NewMaterial(made, "ScreenFlash", *shaders.at("ScreenFlash"));
    Material* text = NewMaterial(made, "Text", *shaders.at("Text"));
    if (echo == nullptr || flash == nullptr || text == nullptr)
    {
        errors.push_back(std::string(kShaderFolder) + ": the materials cannot be made");
        return false;
    }
    // The dots' scripts set both every frame; these hold until the first.
    SetFloat(*echo, GameLiterals::EchoTimeProperty, 0.0f);
    SetFloat(*echo, GameLiterals::EchoLifetimeProperty, 2.0f);
    SetColor(*flash, GameLiterals::MaterialColourProperty, ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f));
    SetColor(*text, GameLiterals::MaterialColourProperty, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    SetTexture(*text, GameLiterals::MaterialMainTextureProperty, nullptr);
    // The screen flash's quad: a unit square about its centre, facing the
    // camera, which its object's scale stretches over the view.
    Mesh* quad = made.New<Mesh>();
    if (quad == nullptr)
    {
        errors.push_back(std::string(kShaderFolder) + ": the screen quad cannot be made");
        return false;
    }
    quad->SetName("Quad");
    // Bottom left, bottom right, top left, top right. The texture coordinates below follow the
    // same order, four pairs for four corners.
    const Vector3f corners[] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}};
    quad->SetVertices(corners, 4);
    const float uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
    quad->SetUv(0, uv, 2, 4);
    // Two triangles sharing the diagonal from corner 0 to corner 3. Both wind clockwise with x to
    // the right and y up; reversing one would turn it away from the other.
    const uint32_t triangles[] = {0, 2, 3, 0, 3, 1};
    quad->SetIndices(triangles, 6, 0, kMeshTopologyTriangles, 0);
    return assets.Add("Materials/Echo", *echo) && assets.Add("Materials/ScreenFlash", *flash) &&
           assets.Add("Materials/Text", *text) && assets.Add(GameLiterals::ScreenQuadAsset, *quad);
}

// The managed collection's fields hold managed objects, so the native material and texture go in
// through their wrappers.
template <class T> T* Wrapper(Object* object)
{
    return Nakri::Cast<T>(GetOrCreateScriptingWrapper(object));
}

// images, names, placements and recipe.sprites share one index throughout. Each failure adds a
// message to errors, and BuildSprites relies on those messages, not on the result.
bool BuildCollection(const std::string& file, const SpriteCollectionRecipe& recipe, Shader& spriteShader,
                     BuildObjects& made, ContentAssets& assets, std::vector<std::string>& errors,
                     const std::string& atlasDumpFolder)
{
    std::vector<SpriteImage> images;
    std::vector<std::string> names;
    for (const SpriteRecipe& sprite : recipe.sprites)
    {
        images.push_back(RenderSpriteRecipe(sprite));
        names.push_back(sprite.name);
    }
    int32_t width = 0, height = 0;
    std::vector<AtlasPlacement> placements;
    if (!PackAtlas(images, names, recipe.padding, kMaxAtlasSide, width, height, placements))
    {
        errors.push_back(file + ": the sprites do not fit one " + std::to_string(kMaxAtlasSide) + " x " +
                         std::to_string(kMaxAtlasSide) + " atlas");
        return false;
    }
    const SpriteImage page = ComposeAtlas(images, placements, width, height, recipe.padding);

    Texture2D* texture = made.New<Texture2D>();
    if (texture == nullptr || !texture->InitTexture(width, height, kTexFormatRGBA32, 0u, 1, -1, 0))
    {
        errors.push_back(file + ": the atlas texture cannot be made");
        return false;
    }
    texture->SetName((recipe.name + "Atlas").c_str());
    // A raw copy with no conversion: page and texture must both be width x height at four bytes a
    // texel. A 256 x 128 page is 131072 bytes.
    std::memcpy(texture->GetTextureData()->GetDataPtr(), page.rgba.data(), page.rgba.size());
    texture->GetSettings().m_FilterMode = kTexFilterBilinear;
    // Clamping keeps filtering at the page's edge from blending in texels of the opposite side.
    texture->GetSettings().m_WrapU = texture->GetSettings().m_WrapV = kTexWrapClamp;
    texture->SetIsReadable(false);

    Material* material = NewMaterial(made, "Sprites" + recipe.name, spriteShader);
    if (material == nullptr)
    {
        errors.push_back(file + ": the atlas material cannot be made");
        return false;
    }
    SetTexture(*material, GameLiterals::MaterialMainTextureProperty, texture);
    SetColor(*material, GameLiterals::MaterialColourProperty, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));

    // The script needs an object to sit on. It is the script, not this holder, that is registered
    // as the collection below.
    GameObject* holder = made.NewGameObject(recipe.name.c_str(), "Transform", nullptr, Vector3f(0.0f, 0.0f, 0.0f));
    MonoBehaviour* behaviour = holder != nullptr ? made.AddSceneScript(*holder, "PixSpriteCollectionData") : nullptr;
    if (behaviour == nullptr)
    {
        errors.push_back(file + ": the game has no PixSpriteCollectionData script");
        return false;
    }
    auto* collection = Nakri::Cast<PixToolkit::PixSpriteCollectionData>(behaviour->GetInstance());
    // Managed code runs inside the guard: an exception comes back as raised and is reported for
    // this file, leaving the other collections to be built.
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            using CorvaEngine::Vector2;
            using CorvaEngine::Vector3;
            CorvaEngine::Material* managedMaterial = Wrapper<CorvaEngine::Material>(material);
            // Units per texel: 100 pixels a unit gives 0.01. pixelsPerUnit must not be zero here.
            const float perTexel = 1.0f / recipe.pixelsPerUnit;
            const float texelU = 1.0f / float(width), texelV = 1.0f / float(height);
            auto* definitions = Nakri::Array<PixToolkit::PixSpriteDefinition*>::New(int32_t(recipe.sprites.size()));
            for (size_t i = 0; i < recipe.sprites.size(); ++i)
            {
                const SpriteRecipe& sprite = recipe.sprites[i];
                const AtlasPlacement& at = placements[i];
                auto* definition = static_cast<PixToolkit::PixSpriteDefinition*>(
                    PixToolkit::PixSpriteDefinition::StaticClass()->New());
                definition->name = System::String::New(sprite.name.c_str());
                const float w = float(sprite.width) * perTexel, h = float(sprite.height) * perTexel;
                // The anchor is a fraction of the sprite's size, and the quad is moved so that it
                // lies on the origin. A sprite 64 wide at 100 pixels a unit has w = 0.64; anchor
                // 0.5 puts it from -0.32 to 0.32, and anchor 0 from 0 to 0.64.
                const float x0 = -sprite.anchorX * w, y0 = -sprite.anchorY * h, x1 = x0 + w, y1 = y0 + h;
                const Vector3 corners[4] = {{x0, y0, 0.0f}, {x1, y0, 0.0f}, {x0, y1, 0.0f}, {x1, y1, 0.0f}};
                definition->vertexPositions = Nakri::Array<Vector3>::NewCopying(4, corners, 4);
                // Texel positions become fractions of the page: x = 2 and width 64 on a page 256
                // wide give 2/256 = 0.0078 and 66/256 = 0.2578. The coordinates follow the corner
                // order above, so v0 goes with the lower edge.
                const float u0 = float(at.x) * texelU, u1 = float(at.x + at.width) * texelU;
                const float v0 = float(at.y) * texelV, v1 = float(at.y + at.height) * texelV;
                const Vector2 uvs[4] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
                definition->vertexUvs = Nakri::Array<Vector2>::NewCopying(4, uvs, 4);
                // The centre first, then the full size, not half of it. Sprites are not trimmed,
                // so both bounds get the same values.
                const Vector3 bounds[2] = {{(x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0.0f}, {w, h, 0.0f}};
                definition->meshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
                definition->untrimmedMeshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
                definition->unitsPerTexel = Vector2(perTexel, perTexel);
                definition->material = managedMaterial;
                // An index into the collection's materials, which holds just one entry.
                definition->materialIndex = 0;
                // The sprites bring no collider of their own: a collider the
                // scene puts beside one (a button's box) is left as authored,
                // where None would park it out of reach of every touch.
                definition->colliderKind = PixToolkit::PixSpriteColliderKind::Unset;
                definitions->GetData()[i] = definition;
            }
            collection->definitions = definitions;
            collection->collectionName = System::String::New(recipe.name.c_str());
            collection->assetName = System::String::New(recipe.name.c_str());
            collection->defaultMaterial = managedMaterial;
            collection->materials = Nakri::Array<CorvaEngine::Material*>::New(1);
            collection->materials->GetData()[0] = managedMaterial;
            collection->textures = Nakri::Array<CorvaEngine::Texture*>::New(1);
            collection->textures->GetData()[0] = Wrapper<CorvaEngine::Texture>(texture);
            // The single element keeps its initial zero, which ties material 0 to texture 0.
            collection->materialTextureIndex = Nakri::Array<int32_t>::New(1);
            collection->textureFilterMode = 1;
            // Pixels-per-unit sizing: an orthographic size of 0.5 over the
            // reference of pixelsPerUnit texels.
            collection->inverseOrthoSize = 2.0f;
            // This agrees with perTexel: at 100 pixels a unit it is 50, and 2 x 50 = 100, whose
            // inverse is 0.01.
            collection->halfReferenceHeight = recipe.pixelsPerUnit * 0.5f;
        });
    if (raised != nullptr)
    {
        errors.push_back(file + ": the collection cannot be filled: " + System::String::ToUtf8(raised->GetMessage()));
        return false;
    }
    // Registered only once the collection is filled, so a collection that raised leaves no asset
    // names behind. The first name refused stops the rest.
    if (!assets.Add("Textures/" + recipe.name + "Atlas", *texture) ||
        !assets.Add("Materials/Sprites" + recipe.name, *material) || !assets.Add("Sprites/" + recipe.name, *behaviour))
    {
        errors.push_back(file + ": the collection's names are taken");
        return false;
    }
    if (!atlasDumpFolder.empty())
    {
        // The result is ignored because a folder that could not be made shows up as a failed write
        // below.
        std::error_code ignored;
        fs::create_directories(atlasDumpFolder, ignored);
        // Over the game's dark background: white shapes on clear texels
        // would not show in a picture viewer.
        SpriteImage shown = page;
        for (size_t i = 0; i < shown.rgba.size(); i += 4)
        {
            // Read before the alpha byte is overwritten below. Adding 127 rounds the division:
            // white at alpha 128 over a background of 14 gives (255 * 128 + 14 * 127 + 127) / 255
            // = 135.
            const int alpha = shown.rgba[i + 3];
            for (size_t c = 0; c < 3; ++c)
                shown.rgba[i + c] =
                    uint8_t((shown.rgba[i + c] * alpha + kDumpBackground[c] * (255 - alpha) + 127) / 255);
            shown.rgba[i + 3] = 255;
        }
        const std::vector<uint8_t> png = EncodePNG(shown);
        std::ofstream dump(fs::path(atlasDumpFolder) / (recipe.name + ".png"), std::ios::binary);
        dump.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        // A look-at copy only: the data does not depend on it.
        if (!dump)
            std::fprintf(stderr, "corva-databuild: the atlas picture of %s cannot be written\n", recipe.name.c_str());
    }
    return true;
}
} // namespace

// Takes effect for later calls of BuildSprites; an empty folder, the initial state, writes no
// pictures.
void SetAtlasDumpFolder(const std::string& folder)
{
    AtlasDumpFolder() = folder;
}

bool BuildShaders(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                  std::vector<std::string>& errors)
{
    std::vector<std::string> own;
    std::map<std::string, Shader*> shaders;
    // The && matters: BuildMaterials needs every shader in the map, so it is skipped when any of
    // them failed.
    const bool built =
        BuildShaderObjects(contentFolder, made, assets, shaders, own) && BuildMaterials(made, assets, shaders, own);
    errors.insert(errors.end(), own.begin(), own.end());
    return built && own.empty();
}

bool BuildSprites(const std::string& contentFolder, BuildObjects& made, ContentAssets& assets,
                  std::vector<std::string>& errors)
{
    const std::string atlasDumpFolder = AtlasDumpFolder();
    const size_t before = errors.size();
    std::vector<std::string> own;
    auto* spriteShader = dynamic_cast<Shader*>(assets.Find(kSpriteShaderAsset));
    if (spriteShader == nullptr)
    {
        errors.push_back(std::string(kSpriteFolder) + ": the sprite shader \"" + kSpriteShaderAsset +
                         "\" is not registered before the sprites");
        return false;
    }
    // Sorted, so that the collections come in one order on every machine.
    // Content without a sprite folder has no collections.
    std::vector<std::string> files;
    std::error_code failed;
    const fs::path spriteFolder = fs::path(contentFolder) / kSpriteFolder;
    // A missing folder makes exists false without setting failed, so it passes quietly; a real
    // error while looking or listing sets it and is reported below.
    if (fs::exists(spriteFolder, failed))
        for (fs::directory_iterator it(spriteFolder, failed), end; !failed && it != end; it.increment(failed))
            if (it->is_regular_file() && it->path().extension() == ".json")
                files.push_back(it->path().filename().string());
    if (failed)
        own.push_back(std::string(kSpriteFolder) + ": cannot be listed");
    std::sort(files.begin(), files.end());
    for (const std::string& name : files)
    {
        const std::string file = std::string(kSpriteFolder) + "/" + name;
        std::string text;
        SpriteCollectionRecipe recipe;
        // The recipe reader adds its own messages to own, so a refused recipe needs none here and
        // the loop goes on.
        if (!ReadWhole(fs::path(contentFolder) / file, text))
            own.push_back(file + ": cannot be read");
        else if (ReadSpriteCollectionRecipe(file, text, recipe, own))
            BuildCollection(file, recipe, *spriteShader, made, assets, own, atlasDumpFolder);
    }
    errors.insert(errors.end(), own.begin(), own.end());
    // Compared with the count on entry, so errors of earlier steps do not make this one fail.
    return errors.size() == before;
}

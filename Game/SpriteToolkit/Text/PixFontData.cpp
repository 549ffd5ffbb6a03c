/*
 * Answers text layout's questions about a bitmap font: which glyph a code has, how a pair is
 * kerned and which material to draw with. GetActiveData picks the font itself or its platform
 * variant and resolves that font's material instance. Glyphs come either from an array indexed by
 * code or from a dictionary built on first use out of two parallel lists. Faults in the stored
 * data are logged once per font and lookups carry on with a fallback. PixFont's part is a one-time
 * upgrade of its size settings.
 */
#include "Game/SpriteToolkit/Text/PixFontData.h"
#include "Game/SpriteToolkit/PixUtil.h"

#include "Game/SpriteToolkit/PixSystem.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <string>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixFontChar::s_Class{Nakri::DescribeClass<PixFontChar>("", "PixFontChar")};
constinit Nakri::ClassInfo PixFontKerning::s_Class{Nakri::DescribeClass<PixFontKerning>("", "PixFontKerning")};
constinit Nakri::ClassInfo PixFontData::s_Class{Nakri::DescribeClass<PixFontData>("", "PixFontData")};
constinit Nakri::ClassInfo PixFont::s_Class{Nakri::DescribeClass<PixFont>("", "PixFont")};

using CorvaEngine::Object;

namespace
{
std::string NameOf(Object* object)
{
    // The name is read from a live object only, so a null or destroyed one can still appear in a
    // log message.
    return Object::IsAlive(object) ? System::String::ToUtf8(object->get_name()) : std::string("(none)");
}
} // namespace

void PixFontData::ReportFault(Fault fault)
{
    // Each fault is one bit of reportedFaults. After faults 2 and 4 the field holds 6, so a second
    // duplicate key finds 6 & 2 set and returns without logging.
    if ((reportedFaults & fault) != 0)
        return;
    reportedFaults |= fault;
    const char* what = "";
    switch (fault)
    {
    case kFaultNoFallbackGlyph:
        what = "has no fallback glyph (code 0); characters it lacks draw nothing";
        break;
    case kFaultDuplicateKey:
        what = "has duplicate character codes in its map; the first of each is kept";
        break;
    case kFaultShortGradientUvs:
        what = "has glyphs with fewer than four gradient coordinates";
        break;
    case kFaultBadChannel:
        what = "has glyphs with a channel outside 0-3; they use the alpha channel";
        break;
    }
    PixUtil::LogError("Font '" + NameOf(this) + "' " + what);
}

// Chooses among three sources: the shared material itself, the sprite collection's instance of it,
// or a private clone. Only the clone belongs to this font, and OnDestroy repeats these conditions
// to recognise it.
void PixFontData::ResolveMaterialInstance()
{
    if (!instantiateMaterial)
    {
        materialInstance = material.Get();
        return;
    }
    if (PixSpriteCollectionData* collection = spriteCollection.Get(); Object::IsAlive(collection))
    {
        PixSpriteCollectionData* resolved = collection->get_ResolvedInstance();
        if (resolved == nullptr || resolved->materials == nullptr || resolved->materialInstances == nullptr)
            return;
        const int32_t count = resolved->materials->GetLength();
        // The two arrays run in parallel: a material found at index 2 of materials is drawn with
        // materialInstances[2]. If it is not found, or the instance array is too short,
        // materialInstance keeps its current value.
        for (int32_t i = 0; i < count; ++i)
            if (Object::op_Equality(resolved->materials->GetData()[i], material.Get()))
            {
                if (i < resolved->materialInstances->GetLength())
                    materialInstance = resolved->materialInstances->GetData()[i];
                return;
            }
        return;
    }
    if (!Object::IsAlive(material.Get()))
    {
        materialInstance = nullptr;
        return;
    }
    auto* clone = Object::Instantiate(material.Get());
    // The clone exists for this run alone, so it is marked to stay out of saved data.
    clone->set_hideFlags(CorvaEngine::HideFlags::DontSave);
    materialInstance = clone;
}

PixFontData* PixFontData::GetActiveData()
{
    // The cached font counts only while it has a material instance. Clearing that instance is
    // therefore enough to make the next call resolve again.
    if (activeData && activeData->materialInstance)
        return activeData.Get();
    if (!hasPlatformVariants)
    {
        activeData = this;
        ResolveMaterialInstance();
        return this;
    }
    System::String* assetId = PixSystem::VariantAssetId(platformNames, platformAssetIds);
    PixFontData* variant = assetId != nullptr ? PixSystem::LoadResourceByAssetId<PixFontData>(assetId) : nullptr;
    if (!Object::IsAlive(variant))
    {
        // Drawing this font's own glyphs beats a null font; the next call
        // tries the variant again.
        PixUtil::LogError("Font '" + NameOf(this) + "' cannot load its platform variant '" +
                          System::String::ToUtf8(assetId) + "'; drawing with its own data");
        ResolveMaterialInstance();
        return this;
    }
    // The choice is cached on this font but the material instance is set on the variant, which is
    // where the test at the top of this method looks for it.
    activeData = variant;
    variant->ResolveMaterialInstance();
    return variant;
}

void PixFontData::BuildCharacterMap()
{
    // A map that exists is kept, so later changes to mapKeys or mapValues have no effect on
    // lookups until characterMap is null again.
    if (!useCharacterMap || characterMap != nullptr)
        return;
    const int32_t keys = mapKeys != nullptr ? mapKeys->Count() : 0;
    const int32_t values = mapValues != nullptr ? mapValues->Count() : 0;
    CharacterMap* map = CharacterMap::New(keys);
    for (int32_t i = 0; i < keys; ++i)
    {
        const int32_t key = (*mapKeys)[i];
        // Dictionary's Add throws on a key it already holds, hence the test. Keys 65, 66, 65 with
        // glyphs a, b, c give 65 to a and 66 to b, and c is dropped.
        if (map->ContainsKey(key))
        {
            ReportFault(kFaultDuplicateKey);
            continue;
        }
        // A key beyond the end of the value list is still entered, with a null glyph. Looking it
        // up then succeeds and yields null under its own code, without going to the fallback.
        map->Add(key, i < values ? (*mapValues)[i] : nullptr);
    }
    characterMap = map;
}

// The reverse of BuildCharacterMap: entry i of both lists comes from the same pair. The lists are
// the registered form of the map; characterMap itself is not registered and is left as it was
// here.
void PixFontData::StoreCharacterMap(CharacterMap* map)
{
    if (map == nullptr)
        Nakri::RaiseNullReferenceException();
    auto* keys = System::Collections::Generic::List<int32_t>::New(map->Count());
    auto* values = System::Collections::Generic::List<PixFontChar*>::New(map->Count());
    auto* entries = map->GetEnumerator();
    while (entries->MoveNext())
    {
        keys->Add(entries->GetCurrent().key);
        values->Add(entries->GetCurrent().value);
    }
    mapKeys = keys;
    mapValues = values;
}

void PixFontData::ForgetPlatformData()
{
    // A variant keeps its own material instance, so the reference to it has to be dropped. A font
    // without variants is its own active data, and for it clearing materialInstance below has the
    // same effect.
    if (hasPlatformVariants && Object::IsAlive(activeData.Get()))
        activeData = nullptr;
    materialInstance = nullptr;
}

void PixFontData::OnDestroy()
{
    // Destroys just the clone that ResolveMaterialInstance made. In the other cases the instance
    // is the shared material or belongs to the collection, and destroying it would take it from
    // other users.
    if (instantiateMaterial && !spriteCollection && Object::IsAlive(materialInstance.Get()))
        Object::DestroyImmediate(materialInstance.Get());
}

// Reached for map fonts and for codes outside the table. With a table of 128 glyphs, code 200
// returns glyph 0 and resolved 0. If code 0 is missing too, the result is null, the fault is
// reported and resolved is still 0.
PixFontChar* PixFontData::LookUpGlyph(int32_t c, int32_t* resolved)
{
    PixFontChar* glyph = nullptr;
    int32_t code = c;
    if (useCharacterMap)
    {
        // Built on demand, so callers need not prepare the map before asking for a glyph.
        BuildCharacterMap();
        if (!characterMap->TryGetValue(c, &glyph))
        {
            code = 0;
            if (!characterMap->TryGetValue(0, &glyph))
                ReportFault(kFaultNoFallbackGlyph);
        }
    }
    else
    {
        const int32_t count = Nakri::Array<PixFontChar*>::LengthOf(characters);
        // An empty or null table has count 0: every code becomes 0, the test below fails, and the
        // array is not read.
        if (c < 0 || c >= count)
            code = 0;
        if (code < count)
            glyph = characters->GetData()[code];
        else
            ReportFault(kFaultNoFallbackGlyph);
    }
    if (resolved != nullptr)
        *resolved = code;
    return glyph;
}

float PixFontData::Kerning(int32_t a, int32_t b) const
{
    // A linear scan in which the first match wins. Order matters: a pair stored for (65, 86) does
    // not apply to (86, 65).
    const int32_t count = Nakri::Array<PixFontKerning*>::LengthOf(kerningPairs);
    for (int32_t i = 0; i < count; ++i)
        if (const PixFontKerning* pair = kerningPairs->GetData()[i];
            pair != nullptr && pair->first == a && pair->second == b)
            return pair->amount;
    return 0.0f;
}

void PixFont::UpgradeSettings()
{
    if (settingsVersion >= kCurrentSettingsVersion)
        return;
    CorvaEngine::Debug::Log(System::String::New(
        ("Font '" + NameOf(this) + "' upgraded its settings from version " + std::to_string(settingsVersion)).c_str()));
    if (settingsVersion == 0)
    {
        if (sizeSettings == nullptr)
            Nakri::RaiseNullReferenceException();
        sizeSettings->SetFromLegacy(useToolkitCamera, targetOrthoSize, float(targetHeight));
    }
    // Set last: if sizeSettings is null the raise leaves the version at 0, and a later call tries
    // the upgrade again. Once it is set, further calls return at the top.
    settingsVersion = kCurrentSettingsVersion;
}

void PixFontData::Register(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kPublicSerializable = Nakri::kTypePublic | Nakri::kTypeSerializable;
    image.Class<PixFontChar>()
        .TypeAttributes(kPublicSerializable)
        .Field("posTopLeft", &PixFontChar::posTopLeft)
        .Field("posBottomRight", &PixFontChar::posBottomRight)
        .Field("uvTopLeft", &PixFontChar::uvTopLeft)
        .Field("uvBottomRight", &PixFontChar::uvBottomRight)
        .Field("flippedInAtlas", &PixFontChar::flippedInAtlas)
        .Field("gradientUvs", &PixFontChar::gradientUvs)
        .Field("advance", &PixFontChar::advance)
        .Field("channel", &PixFontChar::channel);
    // The glyph map's value list: without its class the serializer knows no
    // list of glyphs and leaves the map out of a stored font.
    using GlyphList = System::Collections::Generic::List<PixFontChar*>;
    // Static because registration takes its address, which has to outlive this call.
    static constexpr int32_t kDefaultCapacity = GlyphList::kDefaultCapacity;
    image.Class<GlyphList>()
        .TypeAttributes(kPublicSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class,
                           {Nakri::ClassOf<PixFontChar*>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &GlyphList::_items, Nakri::kFieldPrivate)
        .Field("_size", &GlyphList::_size, Nakri::kFieldPrivate)
        .Field("_version", &GlyphList::_version, Nakri::kFieldPrivate);
    image.Class<PixFontKerning>()
        .TypeAttributes(kPublicSerializable)
        .Field("first", &PixFontKerning::first)
        .Field("second", &PixFontKerning::second)
        .Field("amount", &PixFontKerning::amount);
    // activeData, characterMap, materialInstance and reportedFaults are left out on purpose: they
    // are runtime state that the methods above work out again.
    image.Class<PixFontData>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("version", &PixFontData::version)
        .Field("lineHeight", &PixFontData::lineHeight)
        .Field("characters", &PixFontData::characters)
        .Field("mapKeys", &PixFontData::mapKeys)
        .Field("mapValues", &PixFontData::mapValues)
        .Field("platformNames", &PixFontData::platformNames)
        .Field("platformAssetIds", &PixFontData::platformAssetIds)
        .Field("hasPlatformVariants", &PixFontData::hasPlatformVariants)
        .Field("managedFont", &PixFontData::managedFont)
        .Field("instantiateMaterial", &PixFontData::instantiateMaterial)
        .Field("channelPacked", &PixFontData::channelPacked)
        .Field("premultipliedAlpha", &PixFontData::premultipliedAlpha)
        .Field("spriteCollection", &PixFontData::spriteCollection)
        .Field("useCharacterMap", &PixFontData::useCharacterMap)
        .Field("kerningPairs", &PixFontData::kerningPairs)
        .Field("largestWidth", &PixFontData::largestWidth)
        .Field("material", &PixFontData::material)
        .Field("gradientTexture", &PixFontData::gradientTexture)
        .Field("hasTextureGradients", &PixFontData::hasTextureGradients)
        .Field("gradientCount", &PixFontData::gradientCount)
        .Field("texelSize", &PixFontData::texelSize)
        .Field("orthoSizeFactor", &PixFontData::orthoSizeFactor)
        .Field("targetHalfHeight", &PixFontData::targetHalfHeight)
        .Method<&PixFontData::OnDestroy>("OnDestroy");
    image.Class<PixFont>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("useToolkitCamera", &PixFont::useToolkitCamera)
        .Field("targetHeight", &PixFont::targetHeight)
        .Field("targetOrthoSize", &PixFont::targetOrthoSize)
        .Field("sizeSettings", &PixFont::sizeSettings)
        .Field("manageMaterial", &PixFont::manageMaterial)
        .Field("settingsVersion", &PixFont::settingsVersion);
}
} // namespace PixToolkit

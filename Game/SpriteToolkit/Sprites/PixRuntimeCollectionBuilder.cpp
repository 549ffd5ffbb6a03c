/*
 * Builds sprite collections in memory from a texture and rectangles, or from the text of an atlas
 * packer. The CreateFromTexture overloads all end in the one that takes a parent, which checks its
 * input, makes the collection and one shared material, and calls CreateDefinition for each region.
 * CreateFromPackerText first parses the whole text into parallel lists and then takes the same
 * path. A refusal is logged and returns null. Regions, trims and anchors are in texels with y
 * running down, while the finished vertices are in world units with y running up.
 */
#include "Game/SpriteToolkit/Sprites/PixRuntimeCollectionBuilder.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Shader.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixRuntimeCollectionBuilder::s_Class{
    Nakri::DescribeClass<PixRuntimeCollectionBuilder>("", "PixRuntimeCollectionBuilder")};


using CorvaEngine::Rect;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

namespace
{
// Allocates through the runtime class description instead of C++ new; a Material made this way
// still needs its Construct call.
template <class T> T* NewManagedOf()
{
    return static_cast<T*>(T::StaticClass()->New());
}

void RuntimeBuildError(const std::string& text)
{
    PixUtil::LogError("Runtime sprite collection: " + text);
}

// An int as int.Parse reads it: white space around an optional sign and
// decimal digits, within 32 bits.
bool ParsePackerInteger(std::u16string_view text, int32_t& value)
{
    // A line feed is not listed, because the text has already been cut there.
    auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; };
    size_t begin = 0, end = text.size();
    while (begin < end && space(text[begin]))
        ++begin;
    while (end > begin && space(text[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (text[begin] == u'-' || text[begin] == u'+'))
        negative = text[begin++] == u'-';
    // Empty text, blanks alone and a lone sign all end here, and value keeps what it had.
    if (begin == end)
        return false;
    // Held in 64 bits and tested after each digit, so it cannot overflow. The limit is one above
    // the largest int, which lets -2147483648 through; the positive 2147483648 is refused further
    // down.
    int64_t magnitude = 0;
    for (size_t i = begin; i < end; ++i)
    {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        magnitude = magnitude * 10 + (text[i] - u'0');
        if (magnitude > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return false;
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int32_t>::max())
        return false;
    value = int32_t(signedValue);
    return true;
}

// The keyword and four integers of an "s" or "o" line, split at white space.
bool ParsePackerRect(std::u16string_view line, Rect& rect)
{
    std::vector<std::u16string_view> fields;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t' || line[i] == u'\r'))
            ++i;
        const size_t start = i;
        while (i < line.size() && !(line[i] == u' ' || line[i] == u'\t' || line[i] == u'\r'))
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    // The keyword counts as a field, so "s0 0 64 32" has only four and is refused.
    if (fields.size() < 5)
        return false;
    // The rectangle is assigned only when all four numbers parse, so a failure leaves the caller's
    // value whole.
    int32_t values[4];
    for (int k = 0; k < 4; ++k)
        if (!ParsePackerInteger(fields[size_t(k) + 1], values[k]))
            return false;
    rect = Rect(float(values[0]), float(values[1]), float(values[2]), float(values[3]));
    return true;
}

std::string PackerLineText(std::u16string_view line)
{
    return System::String::ToUtf8(System::String::NewUtf16(line.data(), int32_t(line.size())));
}

void PackerLineError(int32_t lineNumber, std::u16string_view line, const char* what)
{
    RuntimeBuildError("packer text line " + std::to_string(lineNumber) + " (\"" + PackerLineText(line) + "\") " +
                      what + "; nothing is built");
}
} // namespace

// One region is the list case with arrays of length one.
PixSpriteCollectionData* PixRuntimeCollectionBuilder::CreateFromTexture(CorvaEngine::Texture* texture,
                                                                        PixSpriteSizing* sizing, Rect region,
                                                                        Vector2 anchor)
{
    auto* names = Nakri::Array<System::String*>::New(1);
    names->GetData()[0] = System::String::New(GameLiterals::RuntimeSpriteName);
    auto* regions = Nakri::Array<Rect>::NewCopying(1, &region, 1);
    auto* anchors = Nakri::Array<Vector2>::NewCopying(1, &anchor, 1);
    return CreateFromTexture(texture, sizing, names, regions, anchors);
}

PixSpriteCollectionData* PixRuntimeCollectionBuilder::CreateFromTexture(CorvaEngine::Texture* texture,
                                                                        PixSpriteSizing* sizing,
                                                                        Nakri::Array<System::String*>* names,
                                                                        Nakri::Array<Rect>* regions,
                                                                        Nakri::Array<Vector2>* anchors)
{
    // The size is read from the texture here, so a live one is required. The overloads that are
    // given a size can go on without it.
    if (!CorvaEngine::Object::IsAlive(texture))
    {
        RuntimeBuildError("no texture to take the size from; nothing is built");
        return nullptr;
    }
    return CreateFromTexture(nullptr, texture, sizing, names, regions, nullptr, anchors, texture->get_width(),
                             texture->get_height(), nullptr);
}

// Takes the size from the caller and passes no parent, so the collection gets a game object of its
// own.
PixSpriteCollectionData* PixRuntimeCollectionBuilder::CreateFromTexture(
    CorvaEngine::Texture* texture, PixSpriteSizing* sizing, Nakri::Array<System::String*>* names,
    Nakri::Array<Rect>* regions, Nakri::Array<Rect>* trims, Nakri::Array<Vector2>* anchors,
    Nakri::Array<bool>* rotated, int32_t width, int32_t height)
{
    return CreateFromTexture(nullptr, texture, sizing, names, regions, trims, anchors, width, height, rotated);
}

PixSpriteCollectionData* PixRuntimeCollectionBuilder::CreateFromTexture(
    CorvaEngine::GameObject* parent, CorvaEngine::Texture* texture, PixSpriteSizing* sizing,
    Nakri::Array<System::String*>* names, Nakri::Array<Rect>* regions, Nakri::Array<Rect>* trims,
    Nakri::Array<Vector2>* anchors, int32_t width, int32_t height, Nakri::Array<bool>* rotated)
{
    // Everything is checked before anything is made: a refusal leaves nothing.
    if (sizing == nullptr)
    {
        RuntimeBuildError("no sizing given; nothing is built");
        return nullptr;
    }
    if (width <= 0 || height <= 0)
    {
        RuntimeBuildError("the texture size " + std::to_string(width) + " x " + std::to_string(height) +
                          " is not positive; nothing is built");
        return nullptr;
    }
    // The regions set the length the other lists must match. Trims and rotated flags may be null,
    // meaning untrimmed and upright; empty lists pass and give a collection without definitions.
    const int32_t count = Nakri::Array<Rect>::LengthOf(regions);
    if (Nakri::Array<System::String*>::LengthOf(names) != count ||
        Nakri::Array<Vector2>::LengthOf(anchors) != count ||
        (trims != nullptr && trims->GetLength() != count) || (rotated != nullptr && rotated->GetLength() != count))
    {
        RuntimeBuildError("the names, regions, anchors, trims and rotated flags are not lists of one length; "
                          "nothing is built");
        return nullptr;
    }
    // This value becomes a divisor in the scale, so zero, NaN and infinity are refused. orthoSize
    // is tested only in the mode that reads it.
    const float referencePixels =
        sizing->mode == PixSpriteSizingMode::PixelsPerMeter ? sizing->pixelsPerMeter : sizing->referenceHeight;
    const float orthoSize = sizing->orthoSize;
    if (!(std::isfinite(referencePixels) && referencePixels != 0.0f) ||
        (sizing->mode != PixSpriteSizingMode::PixelsPerMeter && !(std::isfinite(orthoSize) && orthoSize != 0.0f)))
    {
        RuntimeBuildError("the sizing gives no finite scale; nothing is built");
        return nullptr;
    }
    // The shader is looked up before any object exists, so a missing one leaves nothing to undo.
    CorvaEngine::Shader* shader = CorvaEngine::Shader::Find(System::String::New(GameLiterals::RuntimeSpriteShader));
    if (!CorvaEngine::Object::IsAlive(shader))
    {
        RuntimeBuildError(std::string("the shader \"") + GameLiterals::RuntimeSpriteShader +
                          "\" is not loaded; nothing is built");
        return nullptr;
    }

    CorvaEngine::GameObject* holder = CorvaEngine::Object::IsAlive(parent) ? parent : nullptr;
    // Remembers only an object created by this call. It stays null when the caller supplied a live
    // parent, so a failure does not destroy that parent.
    CorvaEngine::GameObject* made = nullptr;
    if (holder == nullptr)
        holder = made = PixUtil::CreateGameObject(System::String::New(GameLiterals::RuntimeCollectionObjectName));
    auto* collection = holder->AddComponent<PixSpriteCollectionData>();
    if (collection == nullptr)
    {
        PixUtil::DestroyImmediate(made);
        RuntimeBuildError("the collection component cannot be added; nothing is built");
        return nullptr;
    }
    collection->createdAtRuntime = true;
    collection->dataVersion = 3;

    // World units per texel. In both modes it equals 1 / (inverseOrthoSize * halfReferenceHeight):
    // 100 pixels per meter gives 1 / (2 * 50) = 0.01, and orthoSize 5 with referenceHeight 1000
    // gives 1 / (0.2 * 500) = 0.01. A change to one of the three values has to keep this relation.
    float scale;
    if (sizing->mode == PixSpriteSizingMode::PixelsPerMeter)
    {
        collection->inverseOrthoSize = 2.0f;
        collection->halfReferenceHeight = sizing->pixelsPerMeter * 0.5f;
        scale = 1.0f / sizing->pixelsPerMeter;
    }
    else
    {
        collection->inverseOrthoSize = 1.0f / sizing->orthoSize;
        collection->halfReferenceHeight = sizing->referenceHeight * 0.5f;
        scale = 2.0f * sizing->orthoSize / sizing->referenceHeight;
    }

    collection->premultipliedAlpha = false;
    // One material serves the collection and each of its definitions. A texture that is not alive
    // leaves the material without a main texture.
    auto* material = NewManagedOf<CorvaEngine::Material>();
    material->Construct(shader);
    collection->defaultMaterial = material;
    material->set_mainTexture(CorvaEngine::Object::IsAlive(texture) ? texture : nullptr);
    collection->materials = Nakri::Array<CorvaEngine::Material*>::New(1);
    collection->materials->GetData()[0] = material;
    collection->textures = Nakri::Array<CorvaEngine::Texture*>::New(1);
    collection->textures->GetData()[0] = texture;
    collection->buildStamp = CorvaEngine::Random::Range(0, 2147483647);

    collection->definitions = Nakri::Array<PixSpriteDefinition*>::New(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const Rect region = regions->GetData()[i];
        const bool turned = rotated != nullptr && rotated->GetData()[i];
        // A region is measured as it lies in the atlas, a trim as the sprite stands upright. A
        // turned region of 32 by 64 therefore gets a trim of 64 by 32.
        Rect trim = trims != nullptr ? trims->GetData()[i]
                                     : (turned ? Rect(0.0f, 0.0f, region.height, region.width)
                                               : Rect(0.0f, 0.0f, region.width, region.height));
        PixSpriteDefinition* definition = CreateDefinition(names->GetData()[i], turned, width, height, scale, region,
                                                           trim, anchors->GetData()[i]);
        definition->material = material;
        collection->definitions->GetData()[i] = definition;
    }
    return collection;
}

// Makes one quad with corners in the order bottom left, bottom right, top left, top right, which
// kQuadTriangleIndices relies on. The region says where the texels are; the trim gives the full
// size of the sprite and where the region sits inside it.
PixSpriteDefinition* PixRuntimeCollectionBuilder::CreateDefinition(System::String* name, bool rotated,
                                                                   int32_t textureWidth, int32_t textureHeight,
                                                                   float scale, Rect region, Rect trim,
                                                                   Vector2 anchor)
{
    auto* definition = NewManagedOf<PixSpriteDefinition>();
    definition->name = name;
    definition->atlasOrientation = rotated ? 2 : 0;
    definition->colliderKind = PixSpriteColliderKind::Unset;

    const float W = float(textureWidth), H = float(textureHeight);
    const float x = region.x, y = region.y, w = region.width, h = region.height;
    const float uLeft = (x + kUvMargin) / W;
    const float uRight = (x + w - kUvMargin) / W;
    // Region rows count down from the top, while v counts up from the bottom, hence the
    // subtraction from 1. Leaving kUvMargin aside, y 0 and h 64 in a texture 256 high give v from
    // 0.75 to 1.
    const float vBottom = 1.0f - (y + h + kUvMargin) / H;
    const float vTop = 1.0f - (y - kUvMargin) / H;

    // The top left corner of the visible part, seen from the anchor. Anchor (32, 32) and a trim
    // starting at (4, 6) give (-28, 26) texels, or (-0.28, 0.26) at scale 0.01.
    Vector2 offset(trim.x - anchor.x, anchor.y - trim.y);
    // A turned sprite stands w texels high, so going down by w makes the offset its bottom left
    // corner. This has to come before the scaling, since w is in texels.
    if (rotated)
        offset.y -= w;
    offset = Vector2(offset.x * scale, offset.y * scale);

    Vector3 positions[4];
    Vector2 uvs[4];
    // Width and height change places when turned. The sprite's bottom edge lies along the region's
    // left side from top to bottom, so the step from corner 0 to corner 1 changes v and leaves u
    // alone.
    if (rotated)
    {
        positions[0] = Vector3(offset.x, offset.y, 0.0f);
        positions[1] = Vector3(offset.x + h * scale, offset.y, 0.0f);
        positions[2] = Vector3(offset.x, offset.y + w * scale, 0.0f);
        positions[3] = Vector3(offset.x + h * scale, offset.y + w * scale, 0.0f);
        uvs[0] = Vector2(uLeft, vTop);
        uvs[1] = Vector2(uLeft, vBottom);
        uvs[2] = Vector2(uRight, vTop);
        uvs[3] = Vector2(uRight, vBottom);
    }
    else
    {
        // Upright, the offset is the top left corner, and the quad hangs down from it by h.
        positions[0] = Vector3(offset.x, offset.y - h * scale, 0.0f);
        positions[1] = Vector3(offset.x + w * scale, offset.y - h * scale, 0.0f);
        positions[2] = Vector3(offset.x, offset.y, 0.0f);
        positions[3] = Vector3(offset.x + w * scale, offset.y, 0.0f);
        uvs[0] = Vector2(uLeft, vBottom);
        uvs[1] = Vector2(uRight, vBottom);
        uvs[2] = Vector2(uLeft, vTop);
        uvs[3] = Vector2(uRight, vTop);
    }
    definition->vertexPositions = Nakri::Array<Vector3>::NewCopying(4, positions, 4);
    definition->vertexUvs = Nakri::Array<Vector2>::NewCopying(4, uvs, 4);
    // Empty arrays rather than null: the sprite has neither normals nor tangents.
    definition->vertexNormals = Nakri::Array<Vector3>::New(0);
    definition->vertexTangents = Nakri::Array<CorvaEngine::Vector4>::New(0);
    definition->triangleIndices = Nakri::Array<int32_t>::NewCopying(6, kQuadTriangleIndices, 6);

    // The bounds cover the whole untrimmed sprite, so trim.x and trim.y play no part. Size 64 by
    // 64 with anchor (32, 32) at scale 0.01 runs from -0.32 to 0.32 on both axes.
    const Vector3 lo(-anchor.x * scale, (anchor.y - trim.height) * scale, 0.0f);
    const Vector3 hi((trim.width - anchor.x) * scale, anchor.y * scale, 0.0f);
    // Stored as centre, then full size, the layout the sprite's ReshapeBounds reads.
    const Vector3 bounds[2] = {Vector3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, 0.0f),
                               Vector3(hi.x - lo.x, hi.y - lo.y, 0.0f)};
    definition->meshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
    definition->untrimmedMeshBounds = Nakri::Array<Vector3>::NewCopying(2, bounds, 2);
    definition->unitsPerTexel = Vector2(scale, scale);
    return definition;
}

// Reads a header up to the first "~" line, then entries that each end with "~". An entry is added
// only at its closing line, so text after the last "~" adds no sprite. No array or object is made
// until the whole text has parsed.
PixSpriteCollectionData* PixRuntimeCollectionBuilder::CreateFromPackerText(PixSpriteSizing* sizing,
                                                                           System::String* text,
                                                                           CorvaEngine::Texture* texture)
{
    if (text == nullptr)
    {
        RuntimeBuildError("no packer text; nothing is built");
        return nullptr;
    }
    const std::u16string_view all(text->GetChars(), size_t(text->GetLength()));
    // Names stay views into the text until the arrays are made: the
    // collector does not look into std::vector.
    std::vector<std::u16string_view> names;
    std::vector<Rect> regions, trims;
    std::vector<Vector2> anchors;
    std::vector<bool> turned;
    // A header that lacks "w" or "h" leaves zero here, which the final build refuses as not
    // positive.
    int32_t width = 0, height = 0;
    bool inHeader = true;
    // What the entry being read has set; the region and trim carry over.
    std::u16string_view name;
    bool rotated = false, hasTrim = false;
    Rect region, trim;

    size_t lineStart = 0;
    int32_t lineNumber = 0;
    // The last line need not end in a line feed: its end is the text's end, which puts lineStart
    // past the size and stops the loop. The equal case only gives an empty line, which is skipped.
    while (lineStart <= all.size())
    {
        size_t lineEnd = all.find(u'\n', lineStart);
        if (lineEnd == std::u16string_view::npos)
            lineEnd = all.size();
        std::u16string_view line = all.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // Counted before blank lines are skipped, so error messages match the numbering of the
        // text, starting at 1.
        ++lineNumber;
        // Takes off the carriage return of a two-character line ending, so it does not end up in a
        // name.
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const char16_t kind = line[0];
        // Skips the keyword and one separator: "n hero" gives "hero", and a bare "n" gives an
        // empty name. Rectangle lines are parsed from the whole line instead.
        const std::u16string_view value = line.size() > 2 ? line.substr(2) : std::u16string_view();
        if (inHeader)
        {
            if (kind == u'~')
                inHeader = false;
            else if (kind == u'w' || kind == u'h')
            {
                int32_t number = 0;
                if (!ParsePackerInteger(value, number))
                {
                    PackerLineError(lineNumber, line, "holds no integer");
                    return nullptr;
                }
                (kind == u'w' ? width : height) = number;
            }
            continue;
        }
        switch (kind)
        {
        case u'n':
            name = value;
            break;
        case u's':
            if (!ParsePackerRect(line, region))
            {
                PackerLineError(lineNumber, line, "holds no four integers");
                return nullptr;
            }
            break;
        case u'o':
            if (!ParsePackerRect(line, trim))
            {
                PackerLineError(lineNumber, line, "holds no four integers");
                return nullptr;
            }
            hasTrim = true;
            break;
        case u'r':
        {
            int32_t number = 0;
            if (!ParsePackerInteger(value, number))
            {
                PackerLineError(lineNumber, line, "holds no integer");
                return nullptr;
            }
            // Only 1 means turned; other integers count as upright.
            rotated = number == 1;
            break;
        }
        case u'~':
        {
            names.push_back(name);
            turned.push_back(rotated);
            regions.push_back(region);
            // Without an "o" line of its own, the entry is untrimmed, with width and height
            // exchanged when turned.
            if (!hasTrim)
                trim = rotated ? Rect(0.0f, 0.0f, region.height, region.width)
                               : Rect(0.0f, 0.0f, region.width, region.height);
            trims.push_back(trim);
            // The anchor is the centre of the full sprite cut to whole texels: 65 by 33 gives (32,
            // 16).
            anchors.push_back(Vector2(std::trunc(trim.width * 0.5f), std::trunc(trim.height * 0.5f)));
            // The name and both flags are reset so that they do not leak into the next entry.
            name = std::u16string_view();
            rotated = false;
            hasTrim = false;
            break;
        }
        default:
            // "p", "q" and anything else carry nothing the build reads.
            break;
        }
    }

    const int32_t count = int32_t(names.size());
    auto* nameArray = Nakri::Array<System::String*>::New(count);
    // An empty view may hold a null pointer, so an empty literal is passed in its place with
    // length 0.
    for (int32_t i = 0; i < count; ++i)
        nameArray->GetData()[i] = System::String::NewUtf16(names[size_t(i)].empty() ? u"" : names[size_t(i)].data(),
                                                         int32_t(names[size_t(i)].size()));
    auto* regionArray = Nakri::Array<Rect>::NewCopying(count, regions.data(), count);
    auto* trimArray = Nakri::Array<Rect>::NewCopying(count, trims.data(), count);
    auto* anchorArray = Nakri::Array<Vector2>::NewCopying(count, anchors.data(), count);
    // std::vector<bool> packs its values and has no plain bool array to copy from, so the flags
    // are copied one at a time.
    auto* rotatedArray = Nakri::Array<bool>::New(count);
    for (int32_t i = 0; i < count; ++i)
        rotatedArray->GetData()[i] = turned[size_t(i)];
    // The size comes from the header, not from the texture, so the regions are measured against
    // the atlas the text describes.
    return CreateFromTexture(nullptr, texture, sizing, nameArray, regionArray, trimArray, anchorArray, width, height,
                             rotatedArray);
}

// Only the sealed type itself is registered, with no field or method entries.
void PixRuntimeCollectionBuilder::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixRuntimeCollectionBuilder>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}
} // namespace PixToolkit

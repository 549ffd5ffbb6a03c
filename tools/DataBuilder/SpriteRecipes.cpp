/*
 * Reads a sprite collection from JSON, draws its shapes into RGBA images, packs images into one
 * atlas page and encodes an image as PNG. Drawing rests on signed distances: ShapeDistance gives
 * how far a pixel centre lies from a shape's edge, and RenderSpriteRecipe turns that into coverage
 * and blends it. PackAtlas chooses the places that ComposeAtlas then copies to, and both must be
 * given the same images in the same order and the same padding. The reader gathers faults in a
 * shared error list, and its output is meant for use when it returns true.
 */
#include "tools/DataBuilder/SpriteRecipes.h"

#include "Game/Scripts/Data/JsonObject.h"
#include "Game/Scripts/Data/JsonReader.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <set>

namespace
{
using Point = std::array<float, 2>;

float Length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

// Projects p onto the line through a and b and clamps t to the segment, which gives strokes round
// ends. For a (0,0), b (10,0) and p (13,4), t is cut from 1.3 to 1 and the distance is 5. When a
// equals b, t stays 0 and the distance is to that point.
float SegmentDistance(const Point& p, const Point& a, const Point& b)
{
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float lengthSquared = dx * dx + dy * dy;
    float t = 0.0f;
    if (lengthSquared > 0.0f)
        t = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / lengthSquared, 0.0f, 1.0f);
    return Length(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

// Negative inside (even-odd), positive outside.
float PolygonDistance(const Point& p, const std::vector<Point>& points)
{
    float nearest = INFINITY;
    bool inside = false;
    // j trails i and starts at the last point, so the closing edge is included. With no points the
    // loop does not run and the distance is infinite.
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
    {
        const Point& a = points[i];
        const Point& b = points[j];
        nearest = std::min(nearest, SegmentDistance(p, a, b));
        // An edge counts when its ends lie on different sides of p's row and it crosses that row
        // to the right of p. The first test also rules out horizontal edges, for which the
        // division would be by zero.
        if ((a[1] > p[1]) != (b[1] > p[1]) && p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0])
            inside = !inside;
    }
    return inside ? -nearest : nearest;
}

float RingDistance(const Point& p, const SpriteShape& s)
{
    const float dx = p[0] - s.a[0], dy = p[1] - s.a[1];
    // The radius runs to the middle of the band: with radius 10 and width 4, a point 13 from the
    // centre is 1 outside.
    const float band = std::fabs(Length(dx, dy) - s.radius) - s.width * 0.5f;
    if (!s.arc)
        return band;
    const float angle = std::atan2(dy, dx) * 180.0f / float(M_PI);
    // Both angles are taken relative to the arc's start, so an arc may pass through 0. From 350 to
    // 10 the span is 380 mod 360 = 20, and a pixel at angle 0 lies 370 mod 360 = 10 along it,
    // inside the arc.
    const float along = std::fmod(angle - s.fromDegrees + 720.0f, 360.0f);
    float span = std::fmod(s.toDegrees - s.fromDegrees + 720.0f, 360.0f);
    // Ends a whole number of turns apart, such as 0 and 360, mean the full circle rather than an
    // empty arc.
    if (span == 0.0f)
        span = 360.0f;
    if (along <= span)
        return band;
    // Past the arc's ends: round caps.
    auto end = [&](float degrees)
    {
        const float r = degrees * float(M_PI) / 180.0f;
        return Point{s.a[0] + s.radius * std::cos(r), s.a[1] + s.radius * std::sin(r)};
    };
    const Point e0 = end(s.fromDegrees), e1 = end(s.toDegrees);
    return std::min(Length(p[0] - e0[0], p[1] - e0[1]), Length(p[0] - e1[0], p[1] - e1[1])) - s.width * 0.5f;
}

// The signed distance from the pixel centre p to the shape's edge.
float ShapeDistance(const Point& p, const SpriteShape& s)
{
    float d = INFINITY;
    switch (s.kind)
    {
    case SpriteShape::kRect:
    {
        const float hx = s.b[0] * 0.5f, hy = s.b[1] * 0.5f;
        // The corner radius cannot exceed half the shorter side, or the corners would overlap.
        const float r = std::min({s.radius, hx, hy});
        const float qx = std::fabs(p[0] - (s.a[0] + hx)) - (hx - r);
        const float qy = std::fabs(p[1] - (s.a[1] + hy)) - (hy - r);
        // The rectangle is shrunk by the corner radius, measured, and grown back. With at (0,0),
        // size 10 by 6 and radius 2, the point (12,3) gives qx 4 and qy -1, so 4 + 0 - 2 = 2
        // outside; the centre (5,3) gives qx -3 and qy -1, so 0 - 1 - 2 = -3.
        d = Length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
        break;
    }
    case SpriteShape::kCircle:
        d = Length(p[0] - s.a[0], p[1] - s.a[1]) - s.radius;
        break;
    case SpriteShape::kRing:
        // Kinds with a width of their own return directly and so skip the stroke step at the end.
        return RingDistance(p, s);
    case SpriteShape::kLine:
        return SegmentDistance(p, s.a, s.b) - s.width * 0.5f;
    case SpriteShape::kPolyline:
        // Taking the nearest segment merges the pieces into one outline, so a half-transparent
        // polyline is not darker at its joints.
        for (size_t i = 1; i < s.points.size(); ++i)
            d = std::min(d, SegmentDistance(p, s.points[i - 1], s.points[i]));
        return d - s.width * 0.5f;
    case SpriteShape::kPolygon:
        d = PolygonDistance(p, s.points);
        break;
    case SpriteShape::kArrow:
    {
        const float dx = s.b[0] - s.a[0], dy = s.b[1] - s.a[1];
        // The lower bound avoids a division by zero when both ends coincide.
        const float length = std::max(Length(dx, dy), 1e-6f);
        const float ux = dx / length, uy = dy / length;
        // On an arrow shorter than its head, the head shrinks to the arrow's length. The head is
        // as wide at its base as it is long.
        const float head = std::min(s.head, length);
        const Point base{s.b[0] - ux * head, s.b[1] - uy * head};
        const float half = head * 0.5f;
        const std::vector<Point> tip = {
            s.b, {base[0] - uy * half, base[1] + ux * half}, {base[0] + uy * half, base[1] - ux * half}};
        // The shaft ends inside the head, so that the two join smoothly.
        const Point shaftEnd{base[0] + ux * head * 0.5f, base[1] + uy * head * 0.5f};
        return std::min(SegmentDistance(p, s.a, shaftEnd) - s.width * 0.5f, PolygonDistance(p, tip));
    }
    }
    // Turns the filled shape into an outline centred on its edge. With stroke 2, a point 3 inside
    // has |-3| - 1 = 2 and so lies outside the line, which leaves the middle hollow.
    if (s.stroke > 0.0f)
        d = std::fabs(d) - s.stroke * 0.5f;
    return d;
}

uint8_t ToByte(float value)
{
    // Rounds to nearest, so 0.5 becomes 128.
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}
} // namespace

SpriteImage RenderSpriteRecipe(const SpriteRecipe& recipe)
{
    SpriteImage image;
    image.width = recipe.width;
    image.height = recipe.height;
    // Negative sides count as 0, which gives an empty pixel buffer.
    const size_t count = size_t(std::max(recipe.width, 0)) * size_t(std::max(recipe.height, 0));
    // Premultiplied while drawing, so that "over" is one multiply-add.
    std::vector<std::array<float, 4>> canvas(count, {0.0f, 0.0f, 0.0f, 0.0f});
    // Shapes are drawn in list order, so a later one covers, or erases, what came before it.
    for (const SpriteShape& shape : recipe.shapes)
        for (int32_t y = 0; y < recipe.height; ++y)
            for (int32_t x = 0; x < recipe.width; ++x)
            {
                // Sampled at pixel centres, with an edge ramp one pixel wide: a distance of -0.5
                // or less is full coverage, 0 is half and 0.5 or more is none.
                const float coverage =
                    std::clamp(0.5f - ShapeDistance({float(x) + 0.5f, float(y) + 0.5f}, shape), 0.0f, 1.0f);
                if (coverage <= 0.0f)
                    continue;
                std::array<float, 4>& pixel = canvas[size_t(y) * size_t(recipe.width) + size_t(x)];
                const float alpha = shape.color[3] * coverage;
                if (shape.erase)
                {
                    // Scaling the four premultiplied channels alike fades the pixel without
                    // changing its hue. The shape's alpha sets how much is removed; its red, green
                    // and blue play no part.
                    for (float& channel : pixel)
                        channel *= 1.0f - alpha;
                    continue;
                }
                for (int c = 0; c < 3; ++c)
                    pixel[c] = shape.color[c] * alpha + pixel[c] * (1.0f - alpha);
                // Alpha 0.5 drawn over alpha 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
                pixel[3] = alpha + pixel[3] * (1.0f - alpha);
            }
    image.rgba.resize(count * 4);
    for (size_t i = 0; i < count; ++i)
    {
        const std::array<float, 4>& pixel = canvas[i];
        const float a = pixel[3];
        // Undoes the premultiplication, since the output holds straight alpha. Untouched pixels
        // have alpha 0 and become black without a division.
        for (int c = 0; c < 3; ++c)
            image.rgba[i * 4 + size_t(c)] = a > 0.0f ? ToByte(pixel[c] / a) : 0;
        image.rgba[i * 4 + 3] = ToByte(a);
    }
    return image;
}

bool PackAtlas(const std::vector<SpriteImage>& images, const std::vector<std::string>& names, int32_t padding,
               int32_t maxSide, int32_t& width, int32_t& height, std::vector<AtlasPlacement>& placements)
{
    // Indices are sorted rather than images, so that placements keep the order of the input.
    std::vector<size_t> order(images.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Tallest first, so that a shelf wastes little height under its later images. Equal heights go
    // by name, which keeps the layout independent of input order when names are unique; names
    // needs an entry for every image.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b)
              {
                  if (images[a].height != images[b].height)
                      return images[a].height > images[b].height;
                  return names[a] < names[b];
              });
    // Tries square pages of 64, 128 and so on and keeps the first that holds everything. A maxSide
    // below 64 fails without a try.
    for (int32_t side = 64; side <= maxSide; side *= 2)
    {
        placements.assign(images.size(), AtlasPlacement{});
        int32_t x = padding, y = padding, shelf = 0;
        bool fits = true;
        for (size_t index : order)
        {
            const SpriteImage& image = images[index];
            // Starts a new shelf when the row is full. On a 64 page with padding 2, a first image
            // of 30 by 20 sits at x 2; a second would need 34 + 30 + 2 = 66, so it goes to x 2, y
            // 24.
            if (x + image.width + padding > side)
            {
                y += shelf + padding;
                x = padding;
                shelf = 0;
            }
            // Tested again because an image may be too wide even for a fresh shelf, or the new
            // shelf may run past the bottom.
            if (x + image.width + padding > side || y + image.height + padding > side)
            {
                fits = false;
                break;
            }
            placements[index] = AtlasPlacement{x, y, image.width, image.height};
            x += image.width + padding;
            shelf = std::max(shelf, image.height);
        }
        if (fits)
        {
            // The page is only as tall as its shelves need.
            width = side;
            // Doubles from 16 until the last shelf and its padding fit: two shelves of 20 with
            // padding 2 need 24 + 20 + 2 = 46, so the height is 64.
            for (height = 16; height < y + shelf + padding; height *= 2)
            {
            }
            return true;
        }
    }
    // On failure the placements are emptied, while width and height keep the caller's values.
    placements.clear();
    return false;
}

SpriteImage ComposeAtlas(const std::vector<SpriteImage>& images, const std::vector<AtlasPlacement>& placements,
                         int32_t width, int32_t height, int32_t padding)
{
    SpriteImage page;
    page.width = width;
    page.height = height;
    page.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    for (size_t i = 0; i < images.size() && i < placements.size(); ++i)
    {
        const SpriteImage& image = images[i];
        const AtlasPlacement& at = placements[i];
        // Edge texels repeat one texel out, where the padding leaves room,
        // so that filtering at a sprite's border does not fade what fills it.
        const int32_t bleed = padding >= 2 ? 1 : 0;
        // Two neighbours at least 2 texels apart can each spread by 1 without touching. With less
        // padding the bleed would overwrite the next sprite, so it is left out.
        for (int32_t row = -bleed; row < image.height + bleed; ++row)
            for (int32_t column = -bleed; column < image.width + bleed; ++column)
            {
                const int32_t x = at.x + column, y = at.y + row;
                if (x < 0 || y < 0 || x >= width || y >= height)
                    continue;
                // Positions outside the image take the nearest edge texel, so column -1 repeats
                // column 0 and the corners are filled as well.
                const int32_t sx = std::clamp(column, 0, image.width - 1), sy = std::clamp(row, 0, image.height - 1);
                std::memcpy(&page.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4],
                            &image.rgba[(size_t(sy) * size_t(image.width) + size_t(sx)) * 4], 4);
            }
    }
    return page;
}

std::vector<uint8_t> EncodePNG(const SpriteImage& image)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Reached when either structure could not be made; the destroy call accepts a null png.
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    // A libpng error in the calls below jumps back here. Bytes already written are dropped, so a
    // failure gives an empty vector and not a truncated file.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return std::vector<uint8_t>();
    }
    // Each block libpng produces is appended to out through the io pointer. Nothing is buffered in
    // between, so no flush function is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length)
        {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores the top row first, while row 0 of an image is its bottom row, so the rows go out
    // in reverse: 2, 1, 0 for a height of 3. Shape coordinates therefore have y pointing up.
    for (int32_t row = image.height - 1; row >= 0; --row)
        png_write_row(png, &image.rgba[size_t(row) * size_t(image.width) * 4]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace
{
// Gives null both for a missing key and for a null value. Readers of optional keys ask ContainsKey
// first, so that a key present with null is reported and not taken as absent.
System::Object* Lookup(Game::JsonDictionary* dictionary, const char* key)
{
    System::Object* value = nullptr;
    return dictionary->TryGetValue(System::String::New(key), &value) ? value : nullptr;
}

bool IsString(const System::Object* value)
{
    return value != nullptr && value->GetClass() == System::String::StaticClass();
}

// Accepts boxed integers and doubles; strings and booleans are refused. On failure out is left as
// it was, which lets callers keep a default.
bool ToNumber(System::Object* value, float& out)
{
    if (value == nullptr)
        return false;
    double number = 0.0;
    if (value->GetClass() == &Nakri::ValueTypeClass<int64_t>::s_Class)
        number = double(static_cast<Nakri::Box<int64_t>*>(value)->GetValue());
    else if (value->GetClass() == &Nakri::ValueTypeClass<double>::s_Class)
        number = static_cast<Nakri::Box<double>*>(value)->GetValue();
    else
        return false;
    // The limit keeps the float conversion exact for whole numbers and lets callers cast to
    // int32_t without overflow.
    if (!std::isfinite(number) || std::fabs(number) > 1e6)
        return false;
    out = float(number);
    return true;
}

// A new kind needs an entry here and in kShapeKeys: ReadShape finds the kind by name and then
// calls at() on the key table, which throws when the kind is absent.
const std::map<std::string, SpriteShape::Kind> kShapeKinds = {
    {"rect", SpriteShape::kRect},   {"circle", SpriteShape::kCircle},     {"ring", SpriteShape::kRing},
    {"line", SpriteShape::kLine},   {"polyline", SpriteShape::kPolyline}, {"polygon", SpriteShape::kPolygon},
    {"arrow", SpriteShape::kArrow},
};

// The keys each kind reads, besides "kind", "color" and "erase".
const std::map<SpriteShape::Kind, std::set<std::string>> kShapeKeys = {
    {SpriteShape::kRect, {"at", "size", "radius", "stroke"}},
    {SpriteShape::kCircle, {"center", "radius", "stroke"}},
    {SpriteShape::kRing, {"center", "radius", "width", "from", "to"}},
    {SpriteShape::kLine, {"from", "to", "width"}},
    {SpriteShape::kPolyline, {"points", "width"}},
    {SpriteShape::kPolygon, {"points", "stroke"}},
    {SpriteShape::kArrow, {"from", "to", "width", "head"}},
};

// Reads one collection and carries on past most faults, so that one run reports many of them. It
// holds the error list by reference, so the list must outlive the reader. Problem returns false,
// which lets a method report and fail in one statement.
class CollectionReader
{
public:
    CollectionReader(const std::string& file, std::vector<std::string>& errors) : m_File(file), m_Errors(errors) {}

    bool Read(const std::string& text, SpriteCollectionRecipe& out)
    {
        System::Object* parsed = nullptr;
        // The parser signals bad text by raising a managed exception. The guard turns that into a
        // return value, and both a raise and a root that is not an object end in the same error.
        System::Exception* raised = Nakri::RunGuarded(
            [&] { parsed = Game::JsonReader::Parse(System::String::New(text.c_str(), text.size())); });
        auto* root = raised == nullptr ? Nakri::TryCast<Game::JsonDictionary>(parsed) : nullptr;
        if (root == nullptr)
            return Problem("", "the collection is no JSON object");
        // Success is judged by whether the list grew from here, since faults below do not stop the
        // reading.
        const size_t before = m_Errors.size();
        Keys(root, {"pixelsPerUnit", "padding", "sprites"}, "");
        if (root->ContainsKey(System::String::New("pixelsPerUnit")) &&
            (!Number(root, "pixelsPerUnit", "", out.pixelsPerUnit) || out.pixelsPerUnit <= 0.0f))
            Problem("pixelsPerUnit", "expected a number above 0");
        // Starts from the recipe's default, so a collection without the key writes the same value
        // back.
        float padding = float(out.padding);
        if (root->ContainsKey(System::String::New("padding")) &&
            (!Number(root, "padding", "", padding) || padding < 0.0f || padding > 16.0f ||
             padding != std::floor(padding)))
            Problem("padding", "expected a whole number from 0 to 16");
        out.padding = int32_t(padding);
        auto* sprites = Nakri::TryCast<Game::JsonList>(Lookup(root, "sprites"));
        if (sprites == nullptr || sprites->Count() == 0)
            return Problem("sprites", "expected a list of sprites");
        std::set<std::string> names;
        for (int32_t i = 0; i < sprites->Count(); ++i)
        {
            SpriteRecipe sprite;
            std::string where = "sprite " + std::to_string(i);
            auto* o = Nakri::TryCast<Game::JsonDictionary>((*sprites)[i]);
            if (o == nullptr)
            {
                Problem(where, "expected an object");
                continue;
            }
            // The name is read before the rest so that later errors can carry it, as in "sprite 2
            // (coin): size". Without a usable name the sprite is skipped.
            System::Object* name = Lookup(o, "name");
            if (!IsString(name) || !GoodName(System::String::ToUtf8(static_cast<System::String*>(name))))
            {
                Problem(where + ": name", "expected a name of letters, digits, '_' and '-'");
                continue;
            }
            sprite.name = System::String::ToUtf8(static_cast<System::String*>(name));
            where += " (" + sprite.name + ")";
            // A duplicate is reported but still read, so that its own faults show up in the same
            // run.
            if (!names.insert(sprite.name).second)
                Problem(where + ": name", "another sprite of the collection has this name");
            ReadSprite(o, where, sprite);
            // Added even when parts of it were faulty, so out can hold incomplete sprites when the
            // result is false.
            out.sprites.push_back(std::move(sprite));
        }
        return m_Errors.size() == before;
    }

private:
    static bool GoodName(const std::string& name)
    {
        return !name.empty() && name.size() <= 64 &&
               std::all_of(name.begin(), name.end(),
                           [](unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '-'; });
    }

    bool Problem(const std::string& where, const std::string& what)
    {
        m_Errors.push_back(m_File + ": " + (where.empty() ? "" : where + ": ") + what);
        return false;
    }

    void Keys(Game::JsonDictionary* o, const std::set<std::string>& known, const std::string& where)
    {
        // Sorted, so that the errors come in one order.
        std::set<std::string> unknown;
        // Keys are checked against a fixed set so that a misspelt optional key is an error and
        // does not silently fall back to its default.
        auto* keys = o->GetEnumerator();
        while (keys->MoveNext())
        {
            const std::string key = System::String::ToUtf8(keys->GetCurrent().key);
            if (known.count(key) == 0)
                unknown.insert(key);
        }
        for (const std::string& key : unknown)
            Problem(where.empty() ? key : where + ": " + key, "unknown key");
    }

    bool Number(Game::JsonDictionary* o, const char* key, const std::string&, float& out)
    {
        return ToNumber(Lookup(o, key), out);
    }

    // A list of exactly n numbers.
    bool Numbers(System::Object* value, size_t n, float* out)
    {
        auto* list = Nakri::TryCast<Game::JsonList>(value);
        if (list == nullptr || size_t(list->Count()) != n)
            return false;
        // Values ahead of a bad one are already written: [3, "x"] sets out[0] to 3 and returns
        // false.
        for (size_t i = 0; i < n; ++i)
            if (!ToNumber((*list)[int32_t(i)], out[i]))
                return false;
        return true;
    }

    void ReadSprite(Game::JsonDictionary* o, const std::string& where, SpriteRecipe& sprite)
    {
        Keys(o, {"name", "size", "anchor", "shapes"}, where);
        // Zeroed, so that a missing size fails the range test and the casts below still have
        // defined values.
        float size[2] = {0.0f, 0.0f};
        if (!Numbers(Lookup(o, "size"), 2, size) || size[0] < 1.0f || size[1] < 1.0f ||
            size[0] > float(kMaxSpriteSide) || size[1] > float(kMaxSpriteSide) || size[0] != std::floor(size[0]) ||
            size[1] != std::floor(size[1]))
            Problem(where + ": size",
                    "expected [width, height], whole numbers from 1 to " + std::to_string(kMaxSpriteSide));
        sprite.width = int32_t(size[0]);
        sprite.height = int32_t(size[1]);
        // Optional, and without a range test against the sprite's size, so an anchor may lie
        // outside the sprite.
        if (o->ContainsKey(System::String::New("anchor")))
        {
            float anchor[2];
            if (!Numbers(Lookup(o, "anchor"), 2, anchor))
                Problem(where + ": anchor", "expected [x, y]");
            else
            {
                sprite.anchorX = anchor[0];
                sprite.anchorY = anchor[1];
            }
        }
        auto* shapes = Nakri::TryCast<Game::JsonList>(Lookup(o, "shapes"));
        if (shapes == nullptr || shapes->Count() == 0)
        {
            Problem(where + ": shapes", "expected a list of shapes");
            return;
        }
        for (int32_t i = 0; i < shapes->Count(); ++i)
        {
            SpriteShape shape;
            // Faulty shapes are left out, but the index in the message still counts positions in
            // the source list.
            if (ReadShape((*shapes)[i], where + ": shape " + std::to_string(i), shape))
                sprite.shapes.push_back(std::move(shape));
        }
    }

    bool ReadShape(System::Object* value, const std::string& where, SpriteShape& shape)
    {
        auto* o = Nakri::TryCast<Game::JsonDictionary>(value);
        if (o == nullptr)
            return Problem(where, "expected an object");
        System::Object* kindValue = Lookup(o, "kind");
        const std::string kindName =
            IsString(kindValue) ? System::String::ToUtf8(static_cast<System::String*>(kindValue)) : std::string();
        const auto kind = kShapeKinds.find(kindName);
        if (kind == kShapeKinds.end())
            return Problem(where + ": kind", "expected one of rect, circle, ring, line, polyline, polygon, arrow");
        shape.kind = kind->second;
        std::set<std::string> known = kShapeKeys.at(shape.kind);
        known.insert({"kind", "color", "erase"});
        // The list is shared with other shapes and sprites, so this shape is judged by what is
        // added after this point.
        const size_t before = m_Errors.size();
        Keys(o, known, where);
        if (o->ContainsKey(System::String::New("color")))
        {
            // The range test runs once all four numbers have been read.
            if (!Numbers(Lookup(o, "color"), 4, shape.color.data()) ||
                std::any_of(shape.color.begin(), shape.color.end(), [](float c) { return c < 0.0f || c > 1.0f; }))
                Problem(where + ": color", "expected [r, g, b, a], each from 0 to 1");
        }
        if (o->ContainsKey(System::String::New("erase")))
        {
            System::Object* erase = Lookup(o, "erase");
            if (erase == nullptr || erase->GetClass() != &Nakri::ValueTypeClass<bool>::s_Class)
                Problem(where + ": erase", "expected true or false");
            else
                shape.erase = static_cast<Nakri::Box<bool>*>(erase)->GetValue();
        }
        auto point = [&](const char* key, std::array<float, 2>& into)
        {
            if (!Numbers(Lookup(o, key), 2, into.data()))
                Problem(where + ": " + key, "expected [x, y]");
        };
        // A number of the shape: required ones must be there; all of them
        // from minimum up (above it when strictly).
        auto number = [&](const char* key, float& into, bool required, float minimum, bool strictly)
        {
            if (!o->ContainsKey(System::String::New(key)))
            {
                if (required)
                    Problem(where + ": " + key, "missing required key");
                return;
            }
            // The minimum itself passes unless strictly is set: a radius of 0 is fine for a rect's
            // corners but not for a circle.
            if (!Number(o, key, where, into) || into < minimum || (strictly && into == minimum))
                Problem(where + ": " + key, std::string("expected a number ") + (strictly ? "above " : "from ") +
                                                std::to_string(int(minimum)));
        };
        auto points = [&](size_t least)
        {
            auto* list = Nakri::TryCast<Game::JsonList>(Lookup(o, "points"));
            if (list == nullptr || size_t(list->Count()) < least)
            {
                Problem(where + ": points", "expected a list of at least " + std::to_string(least) + " [x, y]");
                return;
            }
            for (int32_t i = 0; i < list->Count(); ++i)
            {
                Point p{};
                if (!Numbers((*list)[i], 2, p.data()))
                {
                    // Stops at the first bad point, so one malformed list gives a single error.
                    Problem(where + ": points: " + std::to_string(i), "expected [x, y]");
                    return;
                }
                shape.points.push_back(p);
            }
        };
        switch (shape.kind)
        {
        case SpriteShape::kRect:
            point("at", shape.a);
            if (!Numbers(Lookup(o, "size"), 2, shape.b.data()) || shape.b[0] <= 0.0f || shape.b[1] <= 0.0f)
                Problem(where + ": size", "expected [width, height] above 0");
            number("radius", shape.radius, false, 0.0f, false);
            // Zero is refused because ShapeDistance takes a stroke of 0 to mean a filled shape.
            number("stroke", shape.stroke, false, 0.0f, true);
            break;
        case SpriteShape::kCircle:
            point("center", shape.a);
            number("radius", shape.radius, true, 0.0f, true);
            number("stroke", shape.stroke, false, 0.0f, true);
            break;
        case SpriteShape::kRing:
        {
            point("center", shape.a);
            number("radius", shape.radius, true, 0.0f, true);
            number("width", shape.width, true, 0.0f, true);
            const bool from = o->ContainsKey(System::String::New("from"));
            const bool to = o->ContainsKey(System::String::New("to"));
            // One angle alone is an error; with neither key the ring is closed.
            if (from != to)
                Problem(where, "an arc needs both from and to");
            else if (from)
            {
                // Without this flag RingDistance returns the whole band and does not look at the
                // angles.
                shape.arc = true;
                number("from", shape.fromDegrees, true, -360.0f, false);
                number("to", shape.toDegrees, true, -360.0f, false);
            }
            break;
        }
        case SpriteShape::kLine:
            point("from", shape.a);
            point("to", shape.b);
            number("width", shape.width, true, 0.0f, true);
            break;
        case SpriteShape::kPolyline:
            // Two points make one segment; a polygon below needs three to enclose an area.
            points(2);
            number("width", shape.width, true, 0.0f, true);
            break;
        case SpriteShape::kPolygon:
            points(3);
            number("stroke", shape.stroke, false, 0.0f, true);
            break;
        case SpriteShape::kArrow:
            point("from", shape.a);
            point("to", shape.b);
            number("width", shape.width, true, 0.0f, true);
            number("head", shape.head, true, 0.0f, true);
            // The head's direction comes from the difference of the two points, which is zero
            // here.
            if (shape.a == shape.b)
                Problem(where, "an arrow's from and to are the same point");
            break;
        }
        return m_Errors.size() == before;
    }

    std::string m_File;
    std::vector<std::string>& m_Errors;
};
} // namespace

bool ReadSpriteCollectionRecipe(const std::string& file, const std::string& text, SpriteCollectionRecipe& out,
                                std::vector<std::string>& errors)
{
    // Starts from defaults, so nothing from an earlier read survives and absent keys have defined
    // values.
    out = SpriteCollectionRecipe{};
    // The collection is named after its file: "Sprites/coins.json" gives "coins". Only the last
    // extension goes, so "a.b.json" gives "a.b".
    const size_t slash = file.find_last_of('/');
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    if (const size_t dot = base.rfind('.'); dot != std::string::npos)
        base.resize(dot);
    out.name = base;
    // Errors carry the file string as given, not the shortened name.
    CollectionReader reader(file, errors);
    return reader.Read(text, out);
}

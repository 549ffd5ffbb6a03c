#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The game's images as recipes: each sprite is a small canvas of shapes
// drawn in order, anti-aliased by their distance to each pixel centre, and
// packed with the others of its collection into one atlas page.
//
// A collection file (Content/Sprites/<Collection>.json):
//     {"pixelsPerUnit": 100, "padding": 2, "sprites": [
//       {"name": "ring", "size": [64, 64], "anchor": [0.5, 0.5], "shapes": [
//         {"kind": "ring", "center": [32, 32], "radius": 28, "width": 4,
//          "color": [1, 1, 1, 1]}]}]}
// Canvas coordinates are pixels from the bottom-left corner. Shape kinds:
//     rect      "at" [x, y], "size" [w, h], "radius" (corner, optional)
//     circle    "center", "radius"
//     ring      "center", "radius", "width"; "from"/"to" degrees (an arc,
//               counter-clockwise from +x; both or neither)
//     line      "from" [x, y], "to" [x, y], "width" (round ends)
//     polyline  "points" [[x, y], ...], "width" (round joints)
//     polygon   "points" (convex or not; even-odd filled)
//     arrow     "from", "to" (the tip), "width", "head" (the head's
//               length, which is also the width of its base)
// Every shape takes "color" [r, g, b, a] (0..1, straight alpha), and the
// closed ones (rect, circle, polygon) an optional "stroke" width that draws
// their outline instead of filling them; "erase": true cuts the shape out
// of what is drawn below it.
struct SpriteShape
{
    enum Kind
    {
        kRect,
        kCircle,
        kRing,
        kLine,
        kPolyline,
        kPolygon,
        kArrow,
    };
    Kind kind = kRect;
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    // rect: at and size; circle and ring: center; line and arrow: from, to.
    std::array<float, 2> a{0.0f, 0.0f};
    std::array<float, 2> b{0.0f, 0.0f};
    float radius = 0.0f;
    float width = 0.0f;
    float stroke = 0.0f;
    float head = 0.0f;
    bool arc = false;
    float fromDegrees = 0.0f;
    float toDegrees = 0.0f;
    bool erase = false;
    std::vector<std::array<float, 2>> points;
};

struct SpriteRecipe
{
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    // The sprite's origin as a fraction of its size.
    float anchorX = 0.5f;
    float anchorY = 0.5f;
    std::vector<SpriteShape> shapes;
};

struct SpriteCollectionRecipe
{
    std::string name;
    float pixelsPerUnit = 100.0f;
    int32_t padding = 2;
    std::vector<SpriteRecipe> sprites;
};

// RGBA32 pixels, rows bottom-up as textures keep them, straight alpha.
struct SpriteImage
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The recipe drawn on its own canvas; the same recipe always gives the same
// bytes.
SpriteImage RenderSpriteRecipe(const SpriteRecipe& recipe);

// Where each sprite sits in the atlas, in texels from its bottom-left.
struct AtlasPlacement
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Sprites packed on shelves (tallest first, then by name) into the
// narrowest power-of-two page width from 64 up to maxSide that holds them
// all with padding texels between neighbours and at the edges, the height
// the smallest power of two (from 16, at most the width) that the shelves
// need; false when no width does.
bool PackAtlas(const std::vector<SpriteImage>& images, const std::vector<std::string>& names, int32_t padding,
               int32_t maxSide, int32_t& width, int32_t& height, std::vector<AtlasPlacement>& placements);

// The images copied into a page of width x height at their placements, each
// one's edge texels repeated one texel out when the padding is 2 or more.
SpriteImage ComposeAtlas(const std::vector<SpriteImage>& images, const std::vector<AtlasPlacement>& placements,
                         int32_t width, int32_t height, int32_t padding);

// PNG bytes of the image (rows written top-down, as PNG keeps them); empty
// when libpng fails.
std::vector<uint8_t> EncodePNG(const SpriteImage& image);

// The largest canvas side and atlas page the recipes may ask for.
inline constexpr int32_t kMaxSpriteSide = 1024;
inline constexpr int32_t kMaxAtlasSide = 2048;

// Reads a collection file's text (file: its Content-relative name for the
// errors; the collection takes the file's base name). False with the
// reasons in errors ("<file>: sprite <index> (<name>): shape <index>: ...")
// when anything is refused.
bool ReadSpriteCollectionRecipe(const std::string& file, const std::string& text, SpriteCollectionRecipe& out,
                                std::vector<std::string>& errors);

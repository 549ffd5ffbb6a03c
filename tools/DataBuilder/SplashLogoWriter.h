#pragma once

#include <cstdint>
#include <string>

class Sprite;
class Texture2D;

// The engine's splash logo in the built-in resources: the texture and the
// sprite both named "CorvaSplash-cube.png", at these local file IDs.
constexpr int64_t kSplashLogoTextureIdentifier = 10403;
constexpr int64_t kSplashLogoSpriteIdentifier = 10404;

// The authored image in the content folder.
std::string SplashLogoImagePath(const std::string& contentFolder);

// The logo texture (RGBA32 with its mips, clamped) of the PNG file and a
// sprite that shows the whole of it; false (nothing made) when the file does
// not read or decode. The caller destroys both.
bool MakeSplashLogo(const std::string& pngPath, Texture2D*& texture, Sprite*& sprite);

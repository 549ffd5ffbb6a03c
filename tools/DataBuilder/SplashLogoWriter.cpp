/*
 * Loads the splash image from the content folder into a texture and builds a sprite over it. The
 * texture is decoded first, and the sprite is created once that has succeeded, so a failure leaves
 * no half-made pair.
 */
#include "tools/DataBuilder/SplashLogoWriter.h"

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "tools/DataBuilder/TextureWriter.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace
{
const char kSplashLogoName[] = "CorvaSplash-cube.png";
}

std::string SplashLogoImagePath(const std::string& contentFolder)
{
    return contentFolder + "/Splash/" + kSplashLogoName;
}

bool MakeSplashLogo(const std::string& pngPath, Texture2D*& texture, Sprite*& sprite)
{
    // Cleared up front, so that the early returns leave the caller with null pointers.
    texture = nullptr;
    sprite = nullptr;
    std::ifstream file(pngPath, std::ios::binary);
    if (!file)
        return false;
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Texture2D* made = MakeTextureFromPNG(png, kSplashLogoName, true, false);
    if (made == nullptr)
        return false;
    made->SetWrapMode(kTexWrapClamp);
    auto* logo =
        static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
    logo->Reset();
    logo->SetName(kSplashLogoName);
    // Measured from the decoded texture, so the sprite follows the image's size.
    const Rectf whole(0.0f, 0.0f, float(made->GetDataWidth()), float(made->GetDataHeight()));
    logo->Initialize(whole, Vector2f(0.5f, 0.5f), 100.0f);
    logo->GetRenderData().texture = PPtr<Texture2D>(made);
    logo->GetRenderData().textureRect = whole;
    // Handed over together at the end, when both objects are complete.
    texture = made;
    sprite = logo;
    return true;
}

#pragma once

// The test image's own classes.

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace GameScriptsTests
{
inline constexpr const char* kGameScriptsTestImageName = "GameScriptsTests.dll";

enum class Mood : int32_t
{
    Calm = 0,
    Tense = 2,
};

void RegisterGameScriptsTestImage(Nakri::ImageBuilder& image);
} // namespace GameScriptsTests

NAKRI_DECLARE_VALUE_TYPE(GameScriptsTests::Mood);

#include "Managed/CorvaEngine/Object.h"

namespace GameScriptsTests
{
// The toolkit's two fadeable kinds as the tests give them: an alpha and an
// opacity each.
class TestFadeable : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(TestFadeable, CorvaEngine::MonoBehaviour)

public:
    float alpha = 1.0f;
    float opacity = 1.0f;
    float get_Alpha() const { return alpha; }
    void set_Alpha(float value) { alpha = value; }
    float get_Opacity() const { return opacity; }
    void set_Opacity(float value) { opacity = value; }
};
class TestSprite : public TestFadeable
{
    NAKRI_CLASS(TestSprite, TestFadeable)
};
class TestTextMesh : public TestFadeable
{
    NAKRI_CLASS(TestTextMesh, TestFadeable)
};

// The toolkit's font data, as a font prefab holds it.
class TestFontData : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(TestFontData, CorvaEngine::MonoBehaviour)
};
} // namespace GameScriptsTests

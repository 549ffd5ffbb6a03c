/*
 * Declares the test image's name, its registration callback and a managed enum whose values 0 and
 * 2 leave 1 without a name.
 */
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

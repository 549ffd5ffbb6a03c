#pragma once

#include "tools/DataBuilder/SoundSynth.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Reads outside bytes as a sound recipe. A refused recipe gives a reason
// that names the file; an accepted one renders to its length in samples,
// every one finite and within the recipe's peak.
inline void ExerciseSoundRecipe(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    const std::string text(reinterpret_cast<const char*>(data), size);
    soundsynth::Recipe recipe;
    std::vector<std::string> errors;
    if (!soundsynth::ParseRecipe(text, "Sounds/Fuzz.json", recipe, errors))
    {
        check(!errors.empty());
        for (const std::string& error : errors)
            check(error.rfind("Sounds/Fuzz.json: ", 0) == 0);
        return;
    }
    check(errors.empty() && !recipe.layers.empty());
    // Long sounds are valid but slow; the short ones reach the same code.
    if (static_cast<double>(recipe.length) * recipe.rate * static_cast<double>(recipe.layers.size()) > 400000.0)
        return;
    const std::vector<float> samples = soundsynth::Render(recipe);
    check(samples.size() ==
          static_cast<size_t>(std::max(1L, std::lround(static_cast<double>(recipe.length) * recipe.rate))));
    for (float sample : samples)
        check(std::isfinite(sample) && std::fabs(sample) <= recipe.peak * 1.0001f);
}

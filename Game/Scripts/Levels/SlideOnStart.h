#pragma once

#include "Managed/CorvaEngine/Object.h"

namespace Game
{
// Slides its game object 4 units along x when the scene starts, with an
// in-and-out ease over half a second, through the tween manager.
class SlideOnStart : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(SlideOnStart, CorvaEngine::MonoBehaviour)

public:
    static constexpr float kDistance = 4.0f;
    static constexpr float kDuration = 0.5f;

    void Start();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game

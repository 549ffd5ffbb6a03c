#pragma once

#include "Managed/CorvaEngine/Object.h"

namespace Game
{
// A level object's mover along its waypoints. The rays read its loop flag:
// a looping mover absorbs the rays that strike it. Its motion, sound and
// set-up come with the level machinery.
class PathMover : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PathMover, CorvaEngine::MonoBehaviour)

public:
    static void Register(Nakri::ImageBuilder& image);

    // Set by the level builder.
    bool loop = false;
};
} // namespace Game

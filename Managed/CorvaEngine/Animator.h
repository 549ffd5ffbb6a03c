#pragma once

// The animator component and the assets it plays, as scripts see them.

#include "Managed/CorvaEngine/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
// Plays an animator controller on its game object.
class Animator : public Behaviour
{
    NAKRI_CLASS(Animator, Behaviour)

public:
    // The CRC-32 of the name's UTF-8 bytes; 0 for null.
    static int32_t StringToHash(System::String* name);

    static void Register(Nakri::ImageBuilder& image);
};

// A controller asset an animator or a controller playable runs.
class RuntimeAnimatorController : public Object
{
    NAKRI_CLASS(RuntimeAnimatorController, Object)

public:
    static void Register(Nakri::ImageBuilder& image);
};

// Which body parts and transforms a layer animates.
class AvatarMask : public Object
{
    NAKRI_CLASS(AvatarMask, Object)

public:
    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

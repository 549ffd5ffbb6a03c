#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
// A resource that wraps one object (a platform variant of a sprite
// collection or font), so that it can lie in the built-in resources.
class PixResourceAsset : public CorvaEngine::ScriptableObject
{
    NAKRI_CLASS(PixResourceAsset, CorvaEngine::ScriptableObject)

public:
    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::Object> objectReference;
};
} // namespace PixToolkit

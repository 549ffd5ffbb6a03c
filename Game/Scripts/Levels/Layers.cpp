/*
 * Turns two layer names of the project into layer numbers and ray-cast masks, once, and keeps them
 * for the rest of the run. The header's getters all go through Statics, so whichever is called
 * first triggers the lookup.
 */
#include "Game/Scripts/Levels/Layers.h"

#include "Game/Scripts/GameLiterals.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/LayerMask.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>

namespace Game
{
constinit Nakri::ClassInfo Layers::s_Class{Nakri::DescribeClass<Layers>("", "Layers")};

namespace
{
int32_t LayerNamed(const char* name)
{
    return CorvaEngine::LayerMask::NameToLayer(System::String::New(name));
}
} // namespace

int32_t Layers::MaskOf(int32_t layer, const char* layerName)
{
    // Layer 8 gives 256. The shift is unsigned so that layer 31 is valid too; its mask is negative
    // as an int32_t but has the right bit set.
    if (layer >= 0 && layer < 32)
        return int32_t(1u << uint32_t(layer));
    // 1 << -1 has no meaning: cast against nothing, and say why once.
    const std::string message = std::string("Layers: the project has no layer \"") + layerName + "\" (layer " +
                                std::to_string(layer) + "), casts against it find nothing";
    CorvaEngine::Debug::LogError(System::String::New(message.c_str()));
    return 0;
}

const Layers::Numbers& Layers::Statics()
{
    // The local static runs this once, even with several threads, so a missing layer is reported
    // once from here.
    static const Numbers numbers = []
    {
        Numbers made{};
        made.wallLayer = LayerNamed(GameLiterals::WallLayerName);
        made.blockLayer = LayerNamed(GameLiterals::BlockLayerName);
        // The masks are made from the numbers, so the lookups have to come first.
        made.wallMask = MaskOf(made.wallLayer, GameLiterals::WallLayerName);
        made.blockMask = MaskOf(made.blockLayer, GameLiterals::BlockLayerName);
        return made;
    }();
    return numbers;
}

void Layers::Register(Nakri::ImageBuilder& image)
{
    image.Class<Layers>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&Layers::WallLayer>("get_wallLayer")
        .Method<&Layers::BlockLayer>("get_blockLayer");
}
} // namespace Game

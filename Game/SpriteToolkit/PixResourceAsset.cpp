/*
 * Describes and registers the wrapper asset class, which has no behaviour of its own, and
 * publishes its one reference to the runtime under the name objectReference.
 */
#include "Game/SpriteToolkit/PixResourceAsset.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace PixToolkit
{
constinit Nakri::ClassInfo PixResourceAsset::s_Class{Nakri::DescribeClass<PixResourceAsset>("", "PixResourceAsset")};

void PixResourceAsset::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixResourceAsset>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("objectReference", &PixResourceAsset::objectReference);
}
} // namespace PixToolkit

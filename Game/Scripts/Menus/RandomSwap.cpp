#include "Game/Scripts/Menus/RandomSwap.h"

#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
constinit Nakri::ClassInfo RandomSwap::s_Class{Nakri::DescribeClass<RandomSwap>("", "RandomSwap")};
constinit Nakri::ClassInfo GameSprite::s_Class{Nakri::DescribeClass<GameSprite>("", "GameSprite")};

void RandomSwap::Start()
{
    // The draw may be exactly 1: a chance of 1 swaps all the same.
    if (chance < 1.0f && CorvaEngine::Random::get_value() >= chance)
        return;
    CorvaEngine::Transform* own = get_transform();
    const CorvaEngine::Vector3 here = own->get_position();
    own->set_position(other->get_position());
    other->set_position(here);
}

void RandomSwap::Register(Nakri::ImageBuilder& image)
{
    image.Class<RandomSwap>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("chance", &RandomSwap::chance)
        .Field("other", &RandomSwap::other)
        .Method<&RandomSwap::Start>("Start", Nakri::kMethodPrivate);
}

void GameSprite::Register(Nakri::ImageBuilder& image)
{
    image.Class<GameSprite>().TypeAttributes(Nakri::kTypePublic);
}
} // namespace Game

#include "Game/Scripts/Levels/PathMover.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
constinit Nakri::ClassInfo PathMover::s_Class{Nakri::DescribeClass<PathMover>("", "PathMover")};

void PathMover::Register(Nakri::ImageBuilder& image)
{
    image.Class<PathMover>().TypeAttributes(Nakri::kTypePublic).Field("loop", &PathMover::loop);
}
} // namespace Game

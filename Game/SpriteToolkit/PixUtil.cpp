#include "Game/SpriteToolkit/PixUtil.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace PixToolkit
{
constinit Nakri::ClassInfo PixUtil::s_Class{Nakri::DescribeClass<PixUtil>("", "PixUtil")};

void PixUtil::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUtil>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}
} // namespace PixToolkit

#include "Game/SpriteToolkit/PixUtil.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace PixToolkit
{
constinit Nakri::ClassInfo PixUtil::s_Class{Nakri::DescribeClass<PixUtil>("", "PixUtil")};

void PixUtil::LogError(const std::string& text)
{
    CorvaEngine::Debug::LogError(System::String::New(text.c_str()));
}

void PixUtil::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUtil>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}
} // namespace PixToolkit

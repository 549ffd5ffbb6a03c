#include "Managed/CorvaEngine/CorvaException.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo CorvaException::s_Class{
    Nakri::DescribeClass<CorvaException>("CorvaEngine", "CorvaException")};

void CorvaException::Register(Nakri::ImageBuilder& image)
{
    image.Class<CorvaException>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable);
}
} // namespace CorvaEngine

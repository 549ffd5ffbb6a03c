/*
 * Runs the class library's start-up step, which sets up the log writer, and registers the class
 * that offers it.
 */
#include "Managed/CorvaEngine/ClassLibraryInitializer.h"

#include "Managed/CorvaEngine/CorvaLogWriter.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo ClassLibraryInitializer::s_Class{
    Nakri::DescribeClass<ClassLibraryInitializer>("CorvaEngine", "ClassLibraryInitializer")};

void ClassLibraryInitializer::Init()
{
    CorvaLogWriter::Init();
}

void ClassLibraryInitializer::Register(Nakri::ImageBuilder& image)
{
    // Abstract and sealed together describe a static class: scripts can neither create one nor
    // derive from it.
    image.Class<ClassLibraryInitializer>()
        .TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&ClassLibraryInitializer::Init>("Init");
}
} // namespace CorvaEngine

#pragma once

#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// What the engine runs in the class library at start-up.
class ClassLibraryInitializer : public System::Object
{
    NAKRI_CLASS(ClassLibraryInitializer, System::Object)

public:
    // The console's output goes to the engine console from here on.
    static void Init();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

#pragma once

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// A colour gradient kept in native memory; the finalizer frees it.
class Gradient : public System::Object
{
    NAKRI_CLASS(Gradient, System::Object)

public:
    void Construct();

    static void Finalize(System::Object* object);
    void Init();
    void Cleanup();

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
};
} // namespace CorvaEngine

#pragma once

#include "Platform/ManagedRuntime/Exception.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// What native code raises into scripts when an engine rule is broken.
class CorvaException : public System::Exception
{
    NAKRI_CLASS(CorvaException, System::Exception)

public:
    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

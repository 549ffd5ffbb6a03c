#pragma once

namespace Nakri
{
class ImageBuilder;

namespace Detail
{
// The class library's classes, registered in the core library after the
// runtime's own.
void RegisterClassLibrary(ImageBuilder& image);
} // namespace Detail
} // namespace Nakri

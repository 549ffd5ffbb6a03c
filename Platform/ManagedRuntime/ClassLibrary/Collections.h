#pragma once

namespace Nakri
{
class ImageBuilder;

namespace Detail
{
// Dictionary, Queue and the untyped Stack, in the core library.
void RegisterCollections(ImageBuilder& image);
} // namespace Detail
} // namespace Nakri

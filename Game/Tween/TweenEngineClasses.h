#pragma once

namespace Nakri
{
class ImageBuilder;
}

namespace TweenEngine
{
// Registers the tween engine's classes; called by the list function of the
// image that holds them.
void RegisterTweenEngineClasses(Nakri::ImageBuilder& image);
} // namespace TweenEngine

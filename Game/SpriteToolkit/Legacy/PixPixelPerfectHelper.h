#pragma once

#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Shader.h"

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
// The older helper for cameras that are not toolkit cameras: the scale at
// which one texel of the sprites is one pixel, as a constant and a factor
// per unit of depth.
class PixPixelPerfectHelper : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixPixelPerfectHelper, CorvaEngine::MonoBehaviour)

public:
    // The stored helper, or the one a search finds while none is stored;
    // its scaling is brought up to date.
    static PixPixelPerfectHelper* get_inst();
    static void ResetStatics() { inst = nullptr; }

    // Heights of 0 or non-finite values are logged and keep the scales.
    virtual void UpdateCollectionScaling();
    bool CameraIsOrtho() { return cam->get_orthographic(); }
    static float CalculateScaleForPerspectiveCamera(float fieldOfView, float zDistance);

    void Awake();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::Camera> cam;
    int32_t collectionTargetHeight = 640;
    float collectionOrthoSize = 1.0f;
    float targetResolutionHeight = 640.0f;
    float scaleD = 0.0f;
    float scaleK = 0.0f;

    static PixPixelPerfectHelper* inst;
};

// Gives the toolkit sprite and text mesh of its object a private copy of
// their material with another shader.
class PixShaderOverride : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixShaderOverride, CorvaEngine::MonoBehaviour)

public:
    void Start();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::Shader> shader;
};

// An older toolkit behaviour without fields or behaviour, kept so that
// stored scenes that carry it load.
class PixEmptyBehaviour : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixEmptyBehaviour, CorvaEngine::MonoBehaviour)

public:
    static void Register(Nakri::ImageBuilder& image);
};
} // namespace PixToolkit

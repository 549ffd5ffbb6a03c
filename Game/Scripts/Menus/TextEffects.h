#pragma once

#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector3.h"

namespace PixToolkit
{
class PixTextMesh;
}

namespace Game
{
// Shrinks the text mesh on its game object so that its text fits maxWidth,
// never growing it past its start scale; a top or bottom anchored text
// keeps its edge where it was.
class TextFitter : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(TextFitter, CorvaEngine::MonoBehaviour)

public:
    void Start();
    void Fit();
    void UseMeshWidth();
    void UseMeshHeight();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixToolkit::PixTextMesh> textMesh;
    CorvaEngine::Bounds startBounds;
    CorvaEngine::Vector3 startPosition;
    CorvaEngine::Vector3 startScale;
    bool anchorLeft = false;
    bool anchorRight = false;
    bool anchorTop = false;
    bool anchorBottom = false;
    float maxWidth = 100.0f;
    float boxHeight = 40.0f;
    bool skipWhenMarked = false;
};

// Waves the per-character values of a text mesh's visible characters.
class WavyText : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(WavyText, CorvaEngine::MonoBehaviour)

public:
    void Update();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixToolkit::PixTextMesh> textMesh;
    float speed = 10.0f;
    float spread = 5.0f;
    float amplitude = 0.5f;
    float baseline = 0.5f;
};
} // namespace Game

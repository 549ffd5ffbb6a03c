#pragma once

#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"

namespace Nakri
{
class ImageBuilder;
}

namespace PixToolkit
{
// One anchored rectangle mesh a little in front of its object, with an
// optional thin box collider over it; what it hides is the material's work.
class PixUIMask : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PixUIMask, CorvaEngine::MonoBehaviour)

public:
    static constexpr float kColliderDepth = 0.0002f;

    // Creates or refills the mesh and the collider.
    void Build();
    // Moves the lower-left corner by minDelta and the upper-right corner by
    // maxDelta, keeping the anchor.
    void ReshapeBounds(CorvaEngine::Vector3 minDelta, CorvaEngine::Vector3 maxDelta);

    void Awake() { Build(); }
    void OnDestroy();

    static void Register(Nakri::ImageBuilder& image);

    int32_t anchor = 4;
    CorvaEngine::Vector2 size{1.0f, 1.0f};
    float depth = 1.0f;
    bool createBoxCollider = true;
    CorvaEngine::Ref<CorvaEngine::MeshFilter> meshFilter;
    CorvaEngine::Ref<CorvaEngine::BoxCollider> boxCollider;

private:
    CorvaEngine::MeshFilter* Filter();
    void FillMesh(CorvaEngine::Mesh* mesh);
};
} // namespace PixToolkit

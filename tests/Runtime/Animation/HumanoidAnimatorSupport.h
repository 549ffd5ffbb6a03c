#pragma once

// The test humanoid of the Kinova tests as game objects under a root, with
// an avatar whose human description is made in memory.

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AnimatorTests
{
struct HumanoidFigure
{
    kinova_test::TestBlob blob{size_t(1) << 18};
    kinova_test::HumanRigShape shape;
    kinova::HumanRig* rig = nullptr;
    Avatar* avatar = nullptr;
    // By skeleton node; node 0 is the root.
    std::vector<GameObject*> nodes;
    std::vector<std::string> paths;

    ~HumanoidFigure()
    {
        if (avatar != nullptr)
            DestroySingleObject(avatar);
    }
};

// Node i below the root is the game object "N<i>" under its parent's; the
// avatar's nodes and the rig's skeleton name them by path. newObject makes
// a game object under a parent (null for none) that the caller destroys.
inline std::unique_ptr<HumanoidFigure> MakeHumanoidFigure(GameObject& root,
                                                          const std::function<GameObject&(const char*, GameObject*)>& newObject)
{
    auto figure = std::make_unique<HumanoidFigure>();
    figure->shape = kinova_test::TestHumanoidShape();
    const size_t count = figure->shape.skeleton.parents.size();
    dynamic_array<AvatarNode> nodes(kMemTempAlloc);
    figure->shape.skeleton.ids.clear();
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t parent = figure->shape.skeleton.parents[i];
        const std::string name = "N" + std::to_string(i);
        std::string path;
        GameObject* object = &root;
        if (parent >= 0)
        {
            path = figure->paths[size_t(parent)].empty() ? name : figure->paths[size_t(parent)] + "/" + name;
            object = &newObject(name.c_str(), figure->nodes[size_t(parent)]);
        }
        const kinova::math::float4& t = figure->shape.defaultPose[i].t;
        if (parent >= 0)
            object->GetTransformPtr()->SetLocalPosition(Vector3f(t.x, t.y, t.z));
        figure->nodes.push_back(object);
        figure->paths.push_back(path);
        figure->shape.skeleton.ids.push_back(ComputeCrc32(path.c_str()));
        AvatarNode node;
        node.m_Path = path.c_str();
        node.m_ParentIndex = parent;
        node.m_Position = parent >= 0 ? Vector3f(t.x, t.y, t.z) : Vector3f(0.0f, 0.0f, 0.0f);
        nodes.push_back(node);
    }
    figure->rig = kinova_test::BuildHumanRig(figure->blob, figure->shape);
    figure->avatar = static_cast<Avatar*>(
        CreateObjectFromType(Avatar::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    figure->avatar->Reset();
    figure->avatar->SetName("Humanoid");
    figure->avatar->SetNodes(nodes, 1);
    figure->avatar->SetHuman(figure->rig);
    return figure;
}
} // namespace AnimatorTests

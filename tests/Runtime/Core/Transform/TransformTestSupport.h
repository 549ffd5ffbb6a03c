/*
 * Builds small Transform trees for tests and compares vectors and rotations within a tolerance.
 * LoadTree turns a flat node list into linked game objects, runs the load step from the first one,
 * activates them in list order and then empties the event log, so a test starts with no events
 * from the setup. The Near overloads return an AssertionResult, so a failed check prints both
 * values.
 */
#pragma once

#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"

#include <cmath>
#include <utility>

struct TreeNode
{
    const char* name;
    int parent; // index of an earlier node, -1 for the root
};

class TransformTest : public GameObjectTest
{
protected:
    // A tree as a reader leaves it (no hierarchy yet), each game object with
    // a recorder when asked, then loaded and activated.
    std::vector<Transform*> LoadTree(std::initializer_list<TreeNode> nodes, bool withRecorders = true)
    {
        std::vector<Transform*> transforms;
        for (const TreeNode& node : nodes)
        {
            GameObject& gameObject = Track(NewLooseGameObject(node.name));
            if (withRecorders)
                NewLooseComponent(gameObject, &g_TestRecorderType);
            Transform& transform = TransformOf(gameObject);
            if (node.parent >= 0)
                LinkLoose(*transforms[node.parent], transform);
            transforms.push_back(&transform);
        }
        // The load step is called on the first transform alone, so the list must not be empty and
        // its first node must be the root.
        transforms[0]->AfterLoad(3);
        for (Transform* transform : transforms)
            transform->GetGameObject().Activate();
        TestEvents().clear();
        return transforms;
    }

    static std::string Hex(uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%X", value);
        return text;
    }
};

inline testing::AssertionResult Near(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Equal rotations up to the sign of the quaternion.
inline testing::AssertionResult Near(const Quaternionf& actual, const Quaternionf& expected, float tolerance = 1e-5f)
{
    // A unit quaternion and its negation describe the same rotation and have a dot product of -1;
    // the absolute value turns that into 1. Both inputs must be of unit length.
    const float dot = std::fabs(Dot(actual, expected));
    if (std::fabs(dot - 1.0f) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w
                                       << ") is not (" << expected.x << ", " << expected.y << ", " << expected.z << ", "
                                       << expected.w << ")";
}

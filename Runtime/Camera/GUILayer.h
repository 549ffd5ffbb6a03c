#pragma once

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"

#include <cstdint>
#include <mutex>

class Camera;
class FixedBlockPool;
class GUIElement;
struct ShaderPassContext;

// The component that lets its camera draw the legacy GUI elements after the
// scene and find the element under a screen point.
class GUILayer : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(GUILayer, Behaviour)

public:
    GUILayer(MemLabel label, ObjectCreationMode mode);
    ~GUILayer() override;

    // The layer itself is on no list: its camera finds it.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The top-most element (largest local z, then smallest instance ID) whose
    // screen rectangle holds the point, among the elements its camera draws
    // except those on layer 2; null outside the camera's viewport or without
    // a camera. Changes not yet applied by a render do not count.
    GUIElement* HitTest(const Vector2f& screenPoint);

    // The element manager's life, and the camera's GUI-layer step.
    static void InitializeClass();
    static void CleanupClass();
};

// The enabled GUI elements by instance ID, changed only through the pending
// list that every GUI-layer render applies first. Main thread only.
class GUIElementManager
{
public:
    enum ChangeKind : uint32_t
    {
        kRemove = 0,
        kAdd = 1,
    };
    struct Change
    {
        uint32_t kind;
        int32_t instanceID;
    };

    GUIElementManager();
    ~GUIElementManager();
    GUIElementManager(const GUIElementManager&) = delete;
    GUIElementManager& operator=(const GUIElementManager&) = delete;

    void RequestChange(ChangeKind kind, int32_t instanceID) { m_Pending.push_back(Change{kind, instanceID}); }
    // In request order: an add inserts (nothing when present), a remove
    // erases (nothing when absent); the list is emptied.
    void ApplyPendingChanges();

    bool IsEmpty() const { return m_Root == nullptr; }
    size_t GetCount() const { return m_Count; }
    // function(instanceID) for every element, ascending.
    template <class Function> void ForEach(Function&& function) const { Walk(m_Root, function); }
    const dynamic_array<Change>& GetPendingChanges() const { return m_Pending; }
    // The pool the set's nodes come from; null before the first insertion.
    const FixedBlockPool* GetNodePool() const { return m_Pool; }

private:
    // A node of the set's AA tree: 24 bytes, one 32-byte block of the pool.
    struct Node
    {
        Node* left;
        Node* right;
        int32_t level;
        int32_t instanceID;
    };

    Node* NewNode(int32_t instanceID);
    Node* Insert(Node* node, int32_t instanceID);
    Node* Erase(Node* node, int32_t instanceID);
    void FreeTree(Node* node);
    // In order, with a stack of the nodes whose left side is being walked:
    // the tree's height stays below twice the bits of its count.
    template <class Function> static void Walk(const Node* node, Function& function)
    {
        const Node* stack[2 * 64];
        int depth = 0;
        while (node != nullptr || depth > 0)
        {
            for (; node != nullptr; node = node->left)
                stack[depth++] = node;
            node = stack[--depth];
            function(node->instanceID);
            node = node->right;
        }
    }

    Node* m_Root = nullptr;
    size_t m_Count = 0;
    dynamic_array<Change> m_Pending;
    std::once_flag m_PoolCreation;
    FixedBlockPool* m_Pool = nullptr;
};

// Null before the GUI layer's class initialisation and after its cleanup.
GUIElementManager* GetGUIElementManager();

// Applies the pending changes, then draws the elements whose game object's
// layer is in the mask, by ascending local z, with sRGB writes off.
void RenderGUILayer(GUILayer& layer, uint32_t cullingMask, ShaderPassContext& passContext,
                    const RectInt& cameraScreenRect);

/*
 * Keeps the enabled GUI elements in a balanced tree of instance IDs, and draws or hit-tests them
 * for a camera. Elements never enter the tree directly: their requests wait in a pending list,
 * which RenderGUILayer applies before it walks the set. Class initialisation creates the one
 * manager and hooks the layer step into camera rendering; cleanup undoes both. The tree holds IDs,
 * not pointers, and each walk looks the objects up afresh, so an element destroyed while still
 * listed is skipped.
 */
#include "Runtime/Camera/GUILayer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/RenderLoops/SortRecords.h"
#include "Runtime/Core/Containers/FixedBlockPool.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"

#include <algorithm>
#include <limits>
#include <new>

CORVA_IMPLEMENT_OBJECT_CLASS(GUILayer, &GUILayer::InitializeClass, nullptr, &GUILayer::CleanupClass);

namespace guilayer
{
// A node takes 24 bytes, and 32 is the next size that keeps consecutive blocks on the 16-byte
// alignment; a chunk has room for at most 1024 of them.
constexpr uint32_t kNodeBlockSize = 32;
constexpr uint32_t kNodeChunkSize = 32 * 1024;
constexpr int32_t kNodeAlignment = 16;
constexpr uint32_t kNeverHitLayerBit = 1u << 2;

constinit GUIElementManager* s_Manager = nullptr;

// The depth is copied once per element, so the sort compares stored values and does not go back to
// the transforms.
struct DepthOrderedElement
{
    float z;
    GUIElement* element;
};

float LocalZ(const GUIElement& element)
{
    Transform* transform = element.GetTransformPtr();
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

bool InLayerMask(const GUIElement& element, uint32_t mask)
{
    // The & 31 keeps the shift inside the 32-bit mask: layer 5 tests the value 32. An element
    // without a game object is in no mask.
    const GameObject* gameObject = element.GetGameObjectPtr();
    return gameObject != nullptr && (mask & (1u << (gameObject->GetLayer() & 31u))) != 0;
}

// The camera's GUI-layer step: the enabled layer of its game object, if any.
void RenderCameraGUILayer(Camera& camera, uint32_t cullingMask, const RectInt& pixelViewport,
                          ShaderPassContext& passContext)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    GUILayer* layer = gameObject != nullptr ? gameObject->QueryComponent<GUILayer>() : nullptr;
    if (layer != nullptr && layer->GetEnabled())
        RenderGUILayer(*layer, cullingMask, passContext, pixelViewport);
}
} // namespace guilayer

// --- The layer -------------------------------------------------------------------------------------------------------

GUILayer::GUILayer(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

GUILayer::~GUILayer() {}

void GUILayer::InitializeClass()
{
    // A repeated call keeps the existing manager and the elements already in it.
    if (guilayer::s_Manager == nullptr)
        guilayer::s_Manager = new GUIElementManager();
    // The whole hook set is read, one entry changed and the set written back, so the other hooks
    // survive.
    CameraRenderHooks hooks = GetCameraRenderHooks();
    hooks.renderGUILayer = &guilayer::RenderCameraGUILayer;
    SetCameraRenderHooks(hooks);
}

void GUILayer::CleanupClass()
{
    CameraRenderHooks hooks = GetCameraRenderHooks();
    if (hooks.renderGUILayer == &guilayer::RenderCameraGUILayer)
        hooks.renderGUILayer = nullptr;
    SetCameraRenderHooks(hooks);
    delete guilayer::s_Manager;
    // Later callers rely on this null: elements then skip their requests, and HitTest and
    // RenderGUILayer return early.
    guilayer::s_Manager = nullptr;
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPoint)
{
    GameObject* gameObject = GetGameObjectPtr();
    Camera* camera = gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr || guilayer::s_Manager == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPoint.x, screenPoint.y, camera->GetNear()));
    // Written so that NaN is outside.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf cameraScreenRect = camera->GetScreenViewportRect();
    const ScreenManager& screen = GetScreenManager();
    const Vector2f point(viewport.x * float(screen.GetWidth()), viewport.y * float(screen.GetHeight()));
    const uint32_t mask = camera->GetCullingMask() & ~guilayer::kNeverHitLayerBit;

    const ObjectTable* table = GetObjectTable();
    GUIElement* best = nullptr;
    // The start lies below every finite z, so the first hit is taken. The walk goes up by ID and
    // the comparison is strict, so of two hits at z 1 with IDs 10 and 20, 10 stays. A NaN z is
    // never greater and never wins.
    float bestZ = -std::numeric_limits<float>::infinity();
    guilayer::s_Manager->ForEach(
        [&](int32_t id)
        {
            Object* object = table != nullptr ? table->Find(id) : nullptr;
            if (object == nullptr || !object->Is<GUIElement>())
                return;
            GUIElement& element = *static_cast<GUIElement*>(object);
            if (!guilayer::InLayerMask(element, mask) || !element.HitTest(point, cameraScreenRect))
                return;
            const float z = guilayer::LocalZ(element);
            if (z > bestZ)
            {
                bestZ = z;
                best = &element;
            }
        });
    return best;
}

GUIElementManager* GetGUIElementManager()
{
    return guilayer::s_Manager;
}

// --- The element set -------------------------------------------------------------------------------------------------

GUIElementManager::GUIElementManager() : m_Pending(kMemRenderer) {}

GUIElementManager::~GUIElementManager()
{
    // The nodes must go back before their pool is deleted. If nothing was ever inserted, root and
    // pool are both null.
    FreeTree(m_Root);
    m_Root = nullptr;
    m_Count = 0;
    if (m_Pool != nullptr)
        CORVA_DELETE(m_Pool, kMemPoolAlloc);
}

void GUIElementManager::ApplyPendingChanges()
{
    // Order decides the result: add 7 then remove 7 leaves it out, remove 7 then add 7 leaves it
    // in.
    for (const Change& change : m_Pending)
        m_Root = change.kind == kAdd ? Insert(m_Root, change.instanceID) : Erase(m_Root, change.instanceID);
    m_Pending.clear();
}

GUIElementManager::Node* GUIElementManager::NewNode(int32_t instanceID)
{
    std::call_once(m_PoolCreation,
                   [this]
                   {
                       m_Pool = CORVA_NEW(FixedBlockPool, kMemPoolAlloc)(kMemPoolAlloc, guilayer::kNodeBlockSize,
                                                                         guilayer::kNodeChunkSize,
                                                                         guilayer::kNodeAlignment, "mempoolalloc");
                   });
    void* block = m_Pool->Allocate(sizeof(Node));
    // A failed allocation puts null where null already was, so the tree stays valid and the count
    // is not raised.
    if (block == nullptr)
        return nullptr;
    ++m_Count;
    // A new node is always a leaf, hence level 1.
    return new (block) Node{nullptr, nullptr, 1, instanceID};
}

void GUIElementManager::FreeTree(Node* node)
{
    // Recurses into left subtrees and loops along the right ones. The right link is read before
    // the node's block is given back.
    while (node != nullptr)
    {
        FreeTree(node->left);
        Node* right = node->right;
        m_Pool->Deallocate(node);
        node = right;
    }
}

// The tree keeps the AA rules: a left child is one level down, a right
// child at most at its parent's level, never two right steps at one level.
namespace guilayer
{
template <class Node> int32_t LevelOf(const Node* node)
{
    // An empty subtree counts as level 0, which gives a leaf min(0, 0) + 1 = 1 in Erase.
    return node != nullptr ? node->level : 0;
}

template <class Node> Node* Skew(Node* node)
{
    // Rotates right when the left child shares the node's level. Adding 1 under a lone 2 puts both
    // at level 1, so 1 moves up and 2 becomes its right child.
    if (node == nullptr || node->left == nullptr || node->left->level != node->level)
        return node;
    Node* left = node->left;
    node->left = left->right;
    left->right = node;
    return left;
}

template <class Node> Node* Split(Node* node)
{
    // Rotates left when two right steps share one level, and lifts the middle node. Adding 1, 2, 3
    // gives the chain 1-2-3 at level 1; 2 then becomes the parent of 1 and 3 at level 2.
    if (node == nullptr || node->right == nullptr || node->right->right == nullptr ||
        node->right->right->level != node->level)
        return node;
    Node* right = node->right;
    node->right = right->left;
    right->left = node;
    ++right->level;
    return right;
}
} // namespace guilayer

GUIElementManager::Node* GUIElementManager::Insert(Node* node, int32_t instanceID)
{
    if (node == nullptr)
        return NewNode(instanceID);
    if (instanceID < node->instanceID)
        node->left = Insert(node->left, instanceID);
    else if (instanceID > node->instanceID)
        node->right = Insert(node->right, instanceID);
    else
        return node;
    // Skew must come first, since its rotation can create the double right step that Split
    // removes. The returned node may differ from the one passed in, so callers must store it.
    return guilayer::Split(guilayer::Skew(node));
}

GUIElementManager::Node* GUIElementManager::Erase(Node* node, int32_t instanceID)
{
    if (node == nullptr)
        return nullptr;
    if (instanceID < node->instanceID)
        node->left = Erase(node->left, instanceID);
    else if (instanceID > node->instanceID)
        node->right = Erase(node->right, instanceID);
    else if (node->left == nullptr && node->right == nullptr)
    {
        m_Pool->Deallocate(node);
        // Every successful erase ends at a leaf, so this is the only place the count drops.
        --m_Count;
        return nullptr;
    }
    else if (node->left == nullptr)
    {
        // Takes the successor's place; the successor's node goes.
        Node* successor = node->right;
        while (successor->left != nullptr)
            successor = successor->left;
        node->instanceID = successor->instanceID;
        node->right = Erase(node->right, successor->instanceID);
    }
    else
    {
        // The largest ID on the left replaces this one, which keeps the order. For a moment that
        // ID is in the tree twice, but the erase below searches only the left subtree.
        Node* predecessor = node->left;
        while (predecessor->right != nullptr)
            predecessor = predecessor->right;
        node->instanceID = predecessor->instanceID;
        node->left = Erase(node->left, predecessor->instanceID);
    }

    // Losing a node can leave a child two levels down. Erasing 1 from 2 with children 1 and 3
    // gives min(0, 1) + 1 = 1, so 2 drops from level 2 to level 1 beside 3.
    const int32_t level = std::min(guilayer::LevelOf(node->left), guilayer::LevelOf(node->right)) + 1;
    if (level < node->level)
    {
        node->level = level;
        // A right child that shared the old level has to come down too, or it would stand above
        // its parent.
        if (node->right != nullptr && level < node->right->level)
            node->right->level = level;
    }
    // Lowering can leave left links at the same level at this node and at the next two on the
    // right; three skews turn them into right links, and two splits then break up the run. Skew
    // and Split accept null, so only the step through node->right needs a check.
    node = guilayer::Skew(node);
    node->right = guilayer::Skew(node->right);
    if (node->right != nullptr)
        node->right->right = guilayer::Skew(node->right->right);
    node = guilayer::Split(node);
    node->right = guilayer::Split(node->right);
    return node;
}

// --- Drawing ---------------------------------------------------------------------------------------------------------

void RenderGUILayer(GUILayer& /*layer*/, uint32_t cullingMask, ShaderPassContext& passContext,
                    const RectInt& cameraScreenRect)
{
    if (guilayer::s_Manager == nullptr)
        return;
    // Done before the early return, so the pending list is emptied even without a device.
    guilayer::s_Manager->ApplyPendingChanges();
    GfxDevice* device = GetGfxDevice();
    if (guilayer::s_Manager->IsEmpty() || device == nullptr)
        return;
    dynamic_array<guilayer::DepthOrderedElement> elements(kMemTempAlloc);
    elements.reserve(guilayer::s_Manager->GetCount());
    // An element destroyed without leaving the set would be drawn as null.
    guilayer::s_Manager->ForEach(
        [&](int32_t id)
        {
            if (GUIElement* element = PPtr<GUIElement>(id).Resolve())
                elements.push_back(guilayer::DepthOrderedElement{guilayer::LocalZ(*element), element});
        });
    // Bounded by the range whatever the values: a NaN z leaves the order
    // undefined, never the memory.
    auto less = [](const guilayer::DepthOrderedElement& a, const guilayer::DepthOrderedElement& b)
    { return a.z < b.z; };
    sortrecords::Sort(elements.data(), elements.data() + elements.size(), ptrdiff_t(elements.size()), less);

    const bool sRGBWrite = device->GetSRGBWrite();
    device->SetSRGBWrite(false);
    // Requests made while elements draw only join the pending list; this array and the tree stay
    // as they are until the next render.
    for (const guilayer::DepthOrderedElement& entry : elements)
        if (guilayer::InLayerMask(*entry.element, cullingMask))
            entry.element->RenderGUIElement(cameraScreenRect, passContext);
    device->SetSRGBWrite(sRGBWrite);
}

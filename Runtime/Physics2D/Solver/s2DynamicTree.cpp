/*
 * Stores boxes in a binary tree whose nodes sit in one array and refer to each other by index.
 * Creating, moving and destroying a proxy all come down to InsertLeaf and RemoveLeaf, which add or
 * drop one inner node along with the leaf and then call RefitUpwards where ancestors need new
 * boxes and heights. RefitUpwards lets Balance rotate each node on the way to the root. Unused
 * nodes form a free list, threaded through the field that otherwise holds the parent.
 */
#include "Runtime/Physics2D/Solver/s2DynamicTree.h"

#include <cstring>

namespace
{
constexpr int32_t kInitialCapacity = 16;

// Nodes from first to the end of the pool as one free list.
void LinkFreeNodes(s2TreeNode* nodes, int32_t first, int32_t capacity)
{
    for (int32_t i = first; i < capacity - 1; ++i)
    {
        nodes[i].next = i + 1;
        nodes[i].height = -1;
    }
    // The last slot closes the list, so capacity must be at least 1.
    nodes[capacity - 1].next = s2_nullNode;
    nodes[capacity - 1].height = -1;
}
} // namespace

s2DynamicTree::s2DynamicTree()
{
    m_root = s2_nullNode;
    m_nodeCapacity = kInitialCapacity;
    m_nodeCount = 0;
    m_nodes = static_cast<s2TreeNode*>(s2Alloc(m_nodeCapacity * static_cast<int32_t>(sizeof(s2TreeNode))));
    std::memset(static_cast<void*>(m_nodes), 0, m_nodeCapacity * sizeof(s2TreeNode));
    LinkFreeNodes(m_nodes, 0, m_nodeCapacity);
    m_freeList = 0;
}

s2DynamicTree::~s2DynamicTree()
{
    s2Free(m_nodes);
}

int32_t s2DynamicTree::AllocateNode()
{
    if (m_freeList == s2_nullNode)
    {
        // The pool is full: double it. Nodes keep their indices.
        s2TreeNode* oldNodes = m_nodes;
        m_nodeCapacity *= 2;
        m_nodes = static_cast<s2TreeNode*>(s2Alloc(m_nodeCapacity * static_cast<int32_t>(sizeof(s2TreeNode))));
        // An empty free list means every old slot is in use, so m_nodeCount equals the old
        // capacity and this copies the whole pool. Growing from 16 to 32 then links slots 16 to 31
        // and starts the free list at 16.
        std::memcpy(static_cast<void*>(m_nodes), oldNodes, m_nodeCount * sizeof(s2TreeNode));
        std::memset(static_cast<void*>(m_nodes + m_nodeCount), 0, (m_nodeCapacity - m_nodeCount) * sizeof(s2TreeNode));
        s2Free(oldNodes);
        LinkFreeNodes(m_nodes, m_nodeCount, m_nodeCapacity);
        m_freeList = m_nodeCount;
    }

    const int32_t nodeId = m_freeList;
    s2TreeNode& node = m_nodes[nodeId];
    // next shares its storage with parent, so it has to be read before parent is reset.
    m_freeList = node.next;
    node.parent = s2_nullNode;
    node.child1 = s2_nullNode;
    node.child2 = s2_nullNode;
    node.height = 0;
    node.userData = nullptr;
    ++m_nodeCount;
    return nodeId;
}

void s2DynamicTree::FreeNode(int32_t nodeId)
{
    // This overwrites the parent link, so callers must be done with it. The node goes to the head
    // of the list and is the next one handed out.
    m_nodes[nodeId].next = m_freeList;
    m_nodes[nodeId].height = -1;
    m_freeList = nodeId;
    --m_nodeCount;
}

int32_t s2DynamicTree::CreateProxy(const s2AABB& aabb, void* userData)
{
    const int32_t proxyId = AllocateNode();
    const s2Vec2 r(s2_aabbExtension, s2_aabbExtension);
    m_nodes[proxyId].aabb.lowerBound = aabb.lowerBound - r;
    m_nodes[proxyId].aabb.upperBound = aabb.upperBound + r;
    m_nodes[proxyId].userData = userData;
    m_nodes[proxyId].height = 0;
    InsertLeaf(proxyId);
    return proxyId;
}

void s2DynamicTree::DestroyProxy(int32_t proxyId)
{
    // Unlinking comes first because it needs the leaf's parent, which FreeNode overwrites.
    RemoveLeaf(proxyId);
    FreeNode(proxyId);
}

bool s2DynamicTree::MoveProxy(int32_t proxyId, const s2AABB& aabb, const s2Vec2& displacement)
{
    if (m_nodes[proxyId].aabb.Contains(aabb))
        return false;

    RemoveLeaf(proxyId);

    s2AABB b = aabb;
    const s2Vec2 r(s2_aabbExtension, s2_aabbExtension);
    b.lowerBound = b.lowerBound - r;
    b.upperBound = b.upperBound + r;

    // Reach ahead along the motion.
    const s2Vec2 d = s2_aabbMultiplier * displacement;
    // Only the side facing the motion is stretched. A box from 0 to 1 in x moving by 1 becomes
    // -0.1 to 3.1: the margin on both sides, plus 2 ahead.
    if (d.x < 0.0f)
        b.lowerBound.x += d.x;
    else
        b.upperBound.x += d.x;
    if (d.y < 0.0f)
        b.lowerBound.y += d.y;
    else
        b.upperBound.y += d.y;

    m_nodes[proxyId].aabb = b;
    InsertLeaf(proxyId);
    return true;
}

void s2DynamicTree::InsertLeaf(int32_t leaf)
{
    if (m_root == s2_nullNode)
    {
        m_root = leaf;
        m_nodes[m_root].parent = s2_nullNode;
        return;
    }

    // The cheapest sibling by perimeter: the cost of pairing with a node,
    // against descending into one of its children with the growth of the
    // boxes above it inherited.
    const s2AABB leafAABB = m_nodes[leaf].aabb;
    int32_t index = m_root;
    while (!m_nodes[index].IsLeaf())
    {
        const int32_t child1 = m_nodes[index].child1;
        const int32_t child2 = m_nodes[index].child2;

        const float area = m_nodes[index].aabb.GetPerimeter();
        s2AABB combinedAABB;
        combinedAABB.Combine(m_nodes[index].aabb, leafAABB);
        const float combinedArea = combinedAABB.GetPerimeter();

        // Pairing here creates a parent of the combined box; descending instead charges the growth
        // of this box to either child. With a perimeter of 10 growing to 12, pairing costs 24 and
        // the inherited charge is 4, so a leaf child whose combined perimeter is 8 costs 12 and
        // wins.
        const float cost = 2.0f * combinedArea;
        const float inheritanceCost = 2.0f * (combinedArea - area);

        auto descendCost = [&](int32_t child)
        {
            s2AABB aabb;
            aabb.Combine(leafAABB, m_nodes[child].aabb);
            if (m_nodes[child].IsLeaf())
                return aabb.GetPerimeter() + inheritanceCost;
            return aabb.GetPerimeter() - m_nodes[child].aabb.GetPerimeter() + inheritanceCost;
        };
        const float cost1 = descendCost(child1);
        const float cost2 = descendCost(child2);

        // Stops only when pairing is strictly cheaper than both children; an equal cost descends,
        // and a tie between the children goes to child2.
        if (cost < cost1 && cost < cost2)
            break;
        index = cost1 < cost2 ? child1 : child2;
    }
    const int32_t sibling = index;

    // A new parent takes the sibling's place. Allocation may move the pool,
    // so nodes are addressed by index from here on.
    const int32_t oldParent = m_nodes[sibling].parent;
    const int32_t newParent = AllocateNode();
    m_nodes[newParent].parent = oldParent;
    m_nodes[newParent].userData = nullptr;
    m_nodes[newParent].aabb.Combine(leafAABB, m_nodes[sibling].aabb);
    m_nodes[newParent].height = m_nodes[sibling].height + 1;
    m_nodes[newParent].child1 = sibling;
    m_nodes[newParent].child2 = leaf;
    m_nodes[sibling].parent = newParent;
    m_nodes[leaf].parent = newParent;

    if (oldParent != s2_nullNode)
    {
        if (m_nodes[oldParent].child1 == sibling)
            m_nodes[oldParent].child1 = newParent;
        else
            m_nodes[oldParent].child2 = newParent;
    }
    else
    {
        m_root = newParent;
    }

    RefitUpwards(m_nodes[leaf].parent);
}

void s2DynamicTree::RemoveLeaf(int32_t leaf)
{
    // The root is a leaf only when it is the sole node. Its slot is not freed here: DestroyProxy
    // does that, while MoveProxy inserts the same leaf again.
    if (leaf == m_root)
    {
        m_root = s2_nullNode;
        return;
    }

    // Inner nodes have exactly two children, so a parent losing one is dropped and the other child
    // moves up. In MoveProxy the slot freed this way serves the following insertion, so a move
    // does not grow the pool.
    const int32_t parent = m_nodes[leaf].parent;
    const int32_t grandParent = m_nodes[parent].parent;
    const int32_t sibling = m_nodes[parent].child1 == leaf ? m_nodes[parent].child2 : m_nodes[parent].child1;

    if (grandParent != s2_nullNode)
    {
        // The sibling takes the parent's place.
        if (m_nodes[grandParent].child1 == parent)
            m_nodes[grandParent].child1 = sibling;
        else
            m_nodes[grandParent].child2 = sibling;
        m_nodes[sibling].parent = grandParent;
        FreeNode(parent);
        RefitUpwards(grandParent);
    }
    else
    {
        // The sibling's own subtree is unchanged and nothing lies above it, so no refit is needed.
        m_root = sibling;
        m_nodes[sibling].parent = s2_nullNode;
        FreeNode(parent);
    }
}

void s2DynamicTree::RefitUpwards(int32_t index)
{
    while (index != s2_nullNode)
    {
        // A rotation puts another node on top, so the refit and the climb continue from the
        // returned index, not the one passed in.
        index = Balance(index);
        s2TreeNode& node = m_nodes[index];
        const s2TreeNode& child1 = m_nodes[node.child1];
        const s2TreeNode& child2 = m_nodes[node.child2];
        node.height = 1 + s2Max(child1.height, child2.height);
        node.aabb.Combine(child1.aabb, child2.aabb);
        index = node.parent;
    }
}

int32_t s2DynamicTree::Balance(int32_t iA)
{
    const s2TreeNode& A = m_nodes[iA];
    if (A.IsLeaf() || A.height < 2)
        return iA;

    const int32_t iB = A.child1;
    const int32_t iC = A.child2;
    // A difference above 1 means the taller child has height 2 or more, so it is an inner node
    // with two children for Rotate to share out. Heights 0 and 2 rotate; 1 and 2 do not.
    const int32_t balance = m_nodes[iC].height - m_nodes[iB].height;
    if (balance > 1)
        return Rotate(iA, iC);
    if (balance < -1)
        return Rotate(iA, iB);
    return iA;
}

// Swaps the roles of A and its taller child while keeping every leaf. If the staying child has
// height 0 and the rising one has children of heights 1 and 0, A ends at height 1 and the new top
// at 2, where A stood at 3. The raw node pointers hold because nothing here allocates.
int32_t s2DynamicTree::Rotate(int32_t iA, int32_t iRise)
{
    s2TreeNode* A = m_nodes + iA;
    s2TreeNode* rise = m_nodes + iRise;
    const bool riseWasChild2 = A->child2 == iRise;
    const int32_t iStay = riseWasChild2 ? A->child1 : A->child2;

    // The rising child's taller child stays with it (its child1 only when
    // strictly taller); the other one takes the rising child's place under A.
    const int32_t iFirst = rise->child1;
    const int32_t iSecond = rise->child2;
    const bool firstTaller = m_nodes[iFirst].height > m_nodes[iSecond].height;
    const int32_t iTaller = firstTaller ? iFirst : iSecond;
    const int32_t iShorter = firstTaller ? iSecond : iFirst;

    rise->child1 = iA;
    // The risen node takes over A's parent before A's own link is overwritten.
    rise->parent = A->parent;
    A->parent = iRise;
    if (rise->parent != s2_nullNode)
    {
        if (m_nodes[rise->parent].child1 == iA)
            m_nodes[rise->parent].child1 = iRise;
        else
            m_nodes[rise->parent].child2 = iRise;
    }
    else
    {
        m_root = iRise;
    }

    rise->child2 = iTaller;
    if (riseWasChild2)
        A->child2 = iShorter;
    else
        A->child1 = iShorter;
    m_nodes[iShorter].parent = iA;

    // A is refitted first because the risen node's box and height are built from A's.
    A->aabb.Combine(m_nodes[iStay].aabb, m_nodes[iShorter].aabb);
    rise->aabb.Combine(A->aabb, m_nodes[iTaller].aabb);
    A->height = 1 + s2Max(m_nodes[iStay].height, m_nodes[iShorter].height);
    rise->height = 1 + s2Max(A->height, m_nodes[iTaller].height);
    return iRise;
}

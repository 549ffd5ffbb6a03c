/*
 * Checks masks, layouts and layout containers by reshaping them and comparing positions, sizes,
 * colliders and notices. The fixtures build on each other: the mask helpers serve the layout
 * tests, and those serve the sizer tests. A layout owns a local rectangle whose top-left corner is
 * kept at its object's origin, so moving the left or top edge moves the object and shifts the
 * bounds back. Items attached to edges then follow or stretch, while a sizer divides its length
 * among its children and gives each a new rectangle.
 */
#include "Game/SpriteToolkit/UI/PixUILayout.h"
#include "Game/SpriteToolkit/UI/PixUIMask.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "tests/Game/SpriteToolkit/UIWidgetTestSupport.h"

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixUILayout;
using PixToolkit::PixUILayoutContainer;
using PixToolkit::PixUILayoutContainerSizer;
using PixToolkit::PixUILayoutItem;
using PixToolkit::PixUIMask;

// A mask builds its mesh and collider when it is activated and again on Build. Changing its fields
// in between has no effect on them.
class UIMaskTest : public UIWidgetTest
{
protected:
    // Anchor and size must be set before activation, since the first mesh is built from them. The
    // default anchor, 4, centres the quad on the object.
    PixUIMask* NewMask(int32_t anchor = 4, Vector2 size = Vector2(1, 1))
    {
        GameObject* holder = nullptr;
        auto* mask = Component<PixUIMask>("Mask", &holder);
        mask->anchor = anchor;
        mask->size = size;
        holder->SetActive(true);
        return mask;
    }
    static CorvaEngine::Mesh* MeshOf(PixUIMask* mask)
    {
        CorvaEngine::Mesh* mesh = nullptr;
        Guarded([&] { mesh = mask->GetComponent<CorvaEngine::MeshFilter>()->get_sharedMesh(); });
        return mesh;
    }
    static CorvaEngine::Bounds BoundsOf(CorvaEngine::Mesh* mesh)
    {
        CorvaEngine::Bounds bounds;
        Guarded([&] { bounds = mesh->get_bounds(); });
        return bounds;
    }
    // A destroyed component may still be reached through a pointer that is not null. Checking
    // IsAlive turns it into a plain nullptr, so tests can compare the result directly.
    static CorvaEngine::BoxCollider* BoxOf(CorvaEngine::Component* component)
    {
        CorvaEngine::BoxCollider* box = nullptr;
        Guarded([&] { box = component->GetComponent<CorvaEngine::BoxCollider>(); });
        return CorvaEngine::Object::IsAlive(box) ? box : nullptr;
    }
};

TEST_F(UIMaskTest, TheDefaultIsAUnitQuadInFrontOfItsObjectWithAThinCollider)
{
    PixUIMask* mask = NewMask();
    CorvaEngine::Mesh* mesh = MeshOf(mask);
    ASSERT_NE(mesh, nullptr) << "the mask's filter was added with it";
    Adopt(mesh);
    // The vertices run lower left, lower right, upper left, upper right, all at z = -1.
    EXPECT_EQ(Vertices(mesh),
              (std::vector<Vector3f>{
                  {-0.5f, -0.5f, -1.0f}, {0.5f, -0.5f, -1.0f}, {-0.5f, 0.5f, -1.0f}, {0.5f, 0.5f, -1.0f}}));
    // Both triangles share the diagonal from vertex 0 to vertex 3.
    EXPECT_EQ(Triangles(mesh), (std::vector<int32_t>{0, 3, 1, 2, 3, 0}));
    EXPECT_EQ(static_cast<Object*>(GetCachedNativePointer(mesh))->GetHideFlags(), 52u);
    const CorvaEngine::Bounds bounds = BoundsOf(mesh);
    // The vertices lie at z = -1 but the bounds at z = 0, so the bounds are not simply what the
    // vertices would give. Code that recalculates them would break this.
    EXPECT_VEC3_NEAR(bounds.get_center(), 0, 0, 0) << "the bounds lie at the object's plane";
    EXPECT_VEC3_NEAR(bounds.get_size(), 1, 1, 0);
    CorvaEngine::BoxCollider* box = BoxOf(mask);
    ASSERT_NE(box, nullptr);
    Guarded(
        [&]
        {
            // The collider, unlike the bounds, sits at the depth of the quad.
            EXPECT_VEC3_NEAR(box->get_center(), 0, 0, -1);
            EXPECT_VEC3_NEAR(box->get_size(), 1, 1, 0.0002f);
        });

    // Rebuilt in place, then without its collider.
    mask->size = Vector2(3, 2);
    // The new size reaches the mesh and the collider only through this call. The box found earlier
    // is the one resized, so it is kept as well.
    Guarded([&] { mask->Build(); });
    EXPECT_EQ(MeshOf(mask), mesh) << "the first mesh is reused";
    Guarded([&] { EXPECT_VEC3_NEAR(box->get_size(), 3, 2, 0.0002f); });
    mask->createBoxCollider = false;
    // Turning the option off does more than skip the update: Build removes the collider that is
    // already there.
    Guarded([&] { mask->Build(); });
    EXPECT_EQ(BoxOf(mask), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});

    Guarded([&] { CorvaEngine::Object::DestroyImmediate(mask); });
    EXPECT_FALSE(CorvaEngine::Object::IsAlive(mesh)) << "the mask's mesh dies with it";
}

TEST_F(UIMaskTest, AnchorsPlaceTheQuad)
{
    // Anchors 0 to 8 form a grid: the column, anchor % 3, moves the corner left by 0, 1 or 2, and
    // the row, anchor / 3, moves it down by 0, 0.5 or 1. Anchor 5 is column 2, row 1, so its
    // corner is (-2, -0.5).
    struct Case
    {
        int32_t anchor;
        Vector3 min;
    };
    // A 2 x 1 quad: its lower-left corner per anchor; codes outside the
    // table put it at the origin.
    for (const Case& c : {Case{0, {0, 0, 0}}, Case{1, {-1, 0, 0}}, Case{2, {-2, 0, 0}}, Case{3, {0, -0.5f, 0}},
                          Case{4, {-1, -0.5f, 0}}, Case{5, {-2, -0.5f, 0}}, Case{6, {0, -1, 0}}, Case{7, {-1, -1, 0}},
                          Case{8, {-2, -1, 0}}, Case{9, {0, 0, 0}}, Case{-1, {0, 0, 0}}})
    {
        SCOPED_TRACE(c.anchor);
        PixUIMask* mask = NewMask(c.anchor, Vector2(2, 1));
        CorvaEngine::Mesh* mesh = MeshOf(mask);
        Adopt(mesh);
        const CorvaEngine::Bounds bounds = BoundsOf(mesh);
        EXPECT_VEC3_NEAR(bounds.get_min(), c.min.x, c.min.y, 0);
        EXPECT_VEC3_NEAR(bounds.get_max(), c.min.x + 2, c.min.y + 1, 0);
        // The first vertex is the lower-left corner, so it must match the lower bound in x and y.
        EXPECT_EQ(Vertices(mesh).front(), Vector3f(c.min.x, c.min.y, -1.0f));
    }
}

TEST_F(UIMaskTest, ReshapingKeepsTheAnchorAndTheUnmovedEdge)
{
    PixUIMask* mask = NewMask();
    Adopt(MeshOf(mask));
    // The two arguments are shifts of the lower and the upper corner. The width becomes 1 + 1 - 0
    // = 2, and a centred mask moves by half the growth, 0.5.
    Guarded([&] { mask->ReshapeBounds(Vector3(), Vector3(1, 0, 0)); });
    EXPECT_EQ(mask->size, Vector2(2, 1));
    EXPECT_VEC3_NEAR(WorldPosition(mask), 0.5f, 0, 0) << "the centre follows; the left edge stays at -0.5";
    // Vertices are local: -1 plus the object's new x of 0.5 gives the unmoved left edge at -0.5.
    EXPECT_EQ(Vertices(MeshOf(mask)).front(), Vector3f(-1.0f, -0.5f, -1.0f));

    // A lower-left mask grown at both corners moves by the lower delta.
    PixUIMask* corner = NewMask(0);
    Adopt(MeshOf(corner));
    // The size grows by the upper shift minus the lower one: 1 + 1 + 1 = 3 wide and 1 + 2 + 1 = 4
    // high.
    Guarded([&] { corner->ReshapeBounds(Vector3(-1, -1, 0), Vector3(1, 2, 0)); });
    EXPECT_EQ(corner->size, Vector2(3, 4));
    EXPECT_VEC3_NEAR(WorldPosition(corner), -1, -1, 0);

    // Scripts' non-finite deltas change nothing.
    Guarded([&] { corner->ReshapeBounds(Vector3(), Vector3(std::nanf(""), 0, 0)); });
    EXPECT_EQ(corner->size, Vector2(3, 4));
    EXPECT_EQ(TakeErrors().size(), 1u);
}

// A new layout covers (0, -1) to (1, 0) in local space, hanging down and to the right of its
// object. The expected numbers below start from this unit rectangle.
class UILayoutTest : public UIMaskTest
{
protected:
    PixUILayout* NewLayout(const char* name, Vector3 at = Vector3())
    {
        GameObject* holder = nullptr;
        auto* layout = Component<PixUILayout>(name, &holder);
        holder->GetTransformPtr()->SetPosition(Vector3f(at.x, at.y, at.z));
        holder->SetActive(true);
        return layout;
    }
    // A plain object under layout at world (x, y), attached by the edges.
    PixUILayoutItem* Attach(PixUILayout* layout, GameObject* object, const char* edges)
    {
        // Reparenting keeps the object's place in the world, so a test can give world positions
        // first and attach afterwards.
        object->GetTransformPtr()->SetParent(NativeOf(layout)->GetTransformPtr());
        PixUILayoutItem* item = PixUILayoutItem::New();
        item->gameObj = Managed(object);
        const std::string e(edges);
        // The letters L, R, T and B may be combined in any order; an empty string makes an item
        // that belongs to the layout but follows no edge.
        item->snapLeft = e.find('L') != std::string::npos;
        item->snapRight = e.find('R') != std::string::npos;
        item->snapTop = e.find('T') != std::string::npos;
        item->snapBottom = e.find('B') != std::string::npos;
        layout->layoutItems->Add(item);
        return item;
    }
    GameObject* Plain(const char* name, float x, float y)
    {
        GameObject* object = MakeObject(name);
        object->GetTransformPtr()->SetPosition(Vector3f(x, y, 0));
        return object;
    }
    static void RecordReshapes(PixUILayout* layout)
    {
        layout->add_OnReshape(PixToolkit::PixUILayoutReshapeHandler::New(
            layout,
            [](System::Object* self, Vector3 dMin, Vector3 dMax)
            {
                // std::to_string prints six decimals, which is why a zero shift reads "0.000000".
                // A negative zero would print a minus sign and fail the comparison.
                Record().push_back(NameOf(static_cast<PixUILayout*>(self)->get_gameObject()) + " reshaped " +
                                   std::to_string(dMin.x) + "," + std::to_string(dMin.y) + " " +
                                   std::to_string(dMax.x) + "," + std::to_string(dMax.y));
            }));
    }
};

TEST_F(UILayoutTest, RefreshChangesNothingAndReportsZeroDeltas)
{
    PixUILayout* layout = NewLayout("Panel", Vector3(3, 2, 0));
    GameObject* child = Plain("Child", 3.5f, 1.5f);
    Attach(layout, child, "LRTB");
    RecordReshapes(layout);
    // Refresh runs as a reshape by nothing: listeners are still told, with zero shifts, although
    // no object moves.
    Guarded([&] { layout->Refresh(); });
    EXPECT_VEC3_NEAR(layout->boundsMin, 0, -1, 0);
    EXPECT_VEC3_NEAR(layout->boundsMax, 1, 0, 0);
    EXPECT_VEC3_NEAR(WorldPosition(layout), 3, 2, 0);
    EXPECT_VEC3_NEAR(WorldPosition(child), 3.5f, 1.5f, 0);
    EXPECT_EQ(TakeRecord(), std::vector<std::string>{"Panel reshaped 0.000000,0.000000 0.000000,0.000000"});
    EXPECT_EQ(layout->get_ItemCount(), 1);
}

TEST_F(UILayoutTest, ItemsFollowTheEdgesTheyAreAttachedTo)
{
    PixUILayout* layout = NewLayout("Panel");
    GameObject* right = Plain("Right", 1, -0.5f);
    GameObject* both = Plain("Both", 0.5f, -0.5f);
    GameObject* neither = Plain("Neither", 0.5f, -0.5f);
    Attach(layout, right, "R");
    Attach(layout, both, "LR");
    Attach(layout, neither, "");
    // A sprite, a mask and a nested layout following both side edges.
    PixSprite* sprite = NewSprite(TenQuads());
    GameObject* spriteObject = NativeOf(sprite);
    // An item that names its sprite, mask or nested layout is resized through it when attached to
    // both sides, whereas a plain object can only be moved.
    Attach(layout, spriteObject, "LR")->sprite = sprite;
    PixUIMask* mask = NewMask(3);
    Adopt(MeshOf(mask));
    Attach(layout, NativeOf(mask), "LR")->mask = mask;
    PixUILayout* nested = NewLayout("Nested");
    Attach(layout, NativeOf(nested), "LR")->layout = nested;
    // An item without its object is skipped, with an error.
    layout->layoutItems->Add(PixUILayoutItem::New());

    // The left edge shifts by 0 and the right edge by 2. An item on R moves by 2, one on both
    // edges by (0 + 2) / 2 = 1, and one on neither stays.
    Guarded([&] { layout->Reshape(Vector3(), Vector3(2, 0, 0), true); });
    EXPECT_VEC3_NEAR(WorldPosition(right), 3, -0.5f, 0);
    EXPECT_VEC3_NEAR(WorldPosition(both), 1.5f, -0.5f, 0) << "the mean of the two edge shifts";
    EXPECT_VEC3_NEAR(WorldPosition(neither), 0.5f, -0.5f, 0);
    // The sprite starts 2 wide, so its scale becomes (2 + 2) / 2 = 2.
    EXPECT_NEAR(sprite->get_Scale().x, 2.0f, 1e-4) << "a 2-unit sprite widened by 2";
    EXPECT_NEAR(mask->size.x, 3.0f, 1e-4);
    EXPECT_VEC3_NEAR(nested->boundsMax, 3, 0, 0);
    // Six items were attached before the empty one, so its zero-based index is 6. The items ahead
    // of it have still been updated.
    EXPECT_EQ(TakeErrors(),
              std::vector<std::string>{"PixUILayout on Panel: layout item 6 has no game object; skipped"});

    // Without updating children the items only hold their world places.
    Guarded([&] { layout->Reshape(Vector3(), Vector3(1, 0, 0), false); });
    EXPECT_VEC3_NEAR(WorldPosition(right), 3, -0.5f, 0);
    // The item without an object is still in the list; whatever this reshape logged is dropped
    // unchecked.
    TakeErrors();
}

TEST_F(UILayoutTest, TheTopLeftCornerStaysTheOriginAndChildrenStayPutInTheWorld)
{
    PixUILayout* layout = NewLayout("Panel");
    GameObject* neither = Plain("Neither", 0.5f, -0.5f);
    GameObject* left = Plain("Left", 0.5f, -0.5f);
    GameObject* bottom = Plain("Bottom", 0.5f, -0.5f);
    Attach(layout, neither, "");
    Attach(layout, left, "L");
    Attach(layout, bottom, "B");
    // Moving the left edge by -2 puts the object at x = -2. The bounds are then shifted back to
    // start at 0, with the width 1 + 2 = 3 in the upper corner.
    Guarded([&] { layout->Reshape(Vector3(-2, 0, 0), Vector3(), true); });
    EXPECT_VEC3_NEAR(WorldPosition(layout), -2, 0, 0);
    EXPECT_VEC3_NEAR(layout->boundsMin, 0, -1, 0);
    EXPECT_VEC3_NEAR(layout->boundsMax, 3, 0, 0);
    // The object under it moved by -2, so an unattached child needs its local position corrected
    // to stay where it was in the world.
    EXPECT_VEC3_NEAR(WorldPosition(neither), 0.5f, -0.5f, 0);
    // The left item follows its edge: 0.5 - 2 = -1.5.
    EXPECT_VEC3_NEAR(WorldPosition(left), -1.5f, -0.5f, 0);

    // Raising the top moves the object up; the bottom edge's item stays.
    Guarded([&] { layout->Reshape(Vector3(), Vector3(0, 1, 0), true); });
    EXPECT_VEC3_NEAR(WorldPosition(layout), -2, 1, 0);
    // With the object at y = 1, a lower bound of -2 leaves the bottom edge at -1 in the world, as
    // before.
    EXPECT_VEC3_NEAR(layout->boundsMin, 0, -2, 0);
    EXPECT_VEC3_NEAR(WorldPosition(bottom), 0.5f, -0.5f, 0);

    // The offset is turned through the object's transform: a rotated
    // layout's rectangle still stays in the world.
    PixUILayout* turned = NewLayout("Turned", Vector3(5, 0, 0));
    // After a quarter turn local x points up in the world and local -y points right, so the lower
    // corner (0, -1) lies at (5 + 1, 0) = (6, 0).
    Guarded([&] { TransformOf(turned)->set_eulerAngles(Vector3(0, 0, 90)); });
    Vector3 worldBefore, worldAfter;
    Guarded([&] { worldBefore = turned->GetMinBounds(); });
    Guarded([&] { turned->Reshape(Vector3(-1, 0, 0), Vector3(), true); });
    // The object is now at (5, -1) and 2 wide. Its upper corner, local (2, 0), turns into (0, 2)
    // and lands on (5, 1), the place the right edge had before the reshape.
    Guarded([&] { worldAfter = turned->GetMaxBounds(); });
    EXPECT_NEAR(WorldPosition(turned).y, -1.0f, 1e-4) << "left in local space is down in the world";
    EXPECT_VEC3_NEAR(worldAfter, 5, 1, 0);
    EXPECT_VEC3_NEAR(worldBefore, 6, 0, 0);
}

TEST_F(UILayoutTest, CollidersSetBoundsAndFitting)
{
    PixUILayout* layout = NewLayout("Panel");
    auto* box = static_cast<BoxCollider*>(AddComponent(*NativeOf(layout), &TypeRecords::BoxCollider));
    // The box matches the unit rectangle at the start, so afterwards its centre and size can be
    // compared with the bounds. Its depth of 1 must survive the reshapes.
    box->SetCenter(Vector3f(0.5f, -0.5f, 0));
    box->SetSize(Vector3f(1, 1, 1));
    layout->fitsCollider = true;
    Guarded([&] { layout->Reshape(Vector3(), Vector3(2, 0, 0), true); });
    // The box now runs from 0 to 3 in x, so its centre is 1.5.
    EXPECT_EQ(box->GetCenter(), Vector3f(1.5f, -0.5f, 0));
    EXPECT_EQ(box->GetSize(), Vector3f(3, 1, 1));
    Guarded([&] { layout->Reshape(Vector3(-1, 0, 0), Vector3(), true); });
    // In the world the box runs from -1 to 3. Its centre of 1 is 2 in local space, because the
    // object itself is now at -1.
    EXPECT_EQ(box->GetCenter(), Vector3f(2, -0.5f, 0)) << "the object moved 1 left: the world centre is 1";
    EXPECT_EQ(box->GetSize(), Vector3f(4, 1, 1));

    // The corners are given in world space, and the object goes to the top-left one, (-1, 2). The
    // getters must return the same two corners.
    Guarded([&] { layout->SetBounds(Vector3(-1, -3, 0), Vector3(4, 2, 0)); });
    EXPECT_VEC3_NEAR(WorldPosition(layout), -1, 2, 0);
    Vector3 min, max;
    Guarded([&] { min = layout->GetMinBounds(); });
    Guarded([&] { max = layout->GetMaxBounds(); });
    EXPECT_VEC3_NEAR(min, -1, -3, 0);
    EXPECT_VEC3_NEAR(max, 4, 2, 0);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(UILayoutTest, FittingToTheBoxColliderMovesNothingInTheWorld)
{
    PixUILayout* layout = NewLayout("Panel");
    GameObject* child = Plain("Child", 0.5f, 0.5f);
    // The child is parented without becoming a layout item, so this checks that ordinary transform
    // children are held in place too.
    child->GetTransformPtr()->SetParent(NativeOf(layout)->GetTransformPtr());
    auto* box = static_cast<BoxCollider*>(AddComponent(*NativeOf(layout), &TypeRecords::BoxCollider));
    box->SetCenter(Vector3f(2, -1, 0));
    box->SetSize(Vector3f(2, 2, 0));
    // The box covers x from 1 to 3 and y from -2 to 0. The object moves to the top-left corner (1,
    // 0), the bounds take the size 2 x 2, and the box centre changes from (2, -1) to (1, -1) to
    // make up for the move.
    Guarded([&] { layout->FitToBoxCollider(); });
    EXPECT_TRUE(layout->fitsCollider);
    EXPECT_VEC3_NEAR(WorldPosition(layout), 1, 0, 0);
    EXPECT_VEC3_NEAR(layout->boundsMin, 0, -2, 0);
    EXPECT_VEC3_NEAR(layout->boundsMax, 2, 0, 0);
    EXPECT_VEC3_NEAR(WorldPosition(child), 0.5f, 0.5f, 0);
    EXPECT_EQ(box->GetCenter(), Vector3f(1, -1, 0)) << "the same world place";

    // Without a box collider nothing happens.
    PixUILayout* bare = NewLayout("Bare");
    Guarded([&] { bare->FitToBoxCollider(); });
    // The flag stays false, so later reshapes do not go looking for a box.
    EXPECT_FALSE(bare->fitsCollider);
}

// Sizer tests describe each child by how it gets its length and compare the resulting spans along
// the main axis.
class UISizerTest : public UILayoutTest
{
protected:
    // The rectangle hangs from the object's origin like that of a plain layout, so a sizer at the
    // world origin has spans that start at 0.
    PixUILayoutContainerSizer* NewSizer(bool horizontal, float width, float height)
    {
        GameObject* holder = nullptr;
        auto* sizer = Component<PixUILayoutContainerSizer>("Sizer", &holder);
        sizer->horizontal = horizontal;
        sizer->boundsMin = Vector3(0, -height, 0);
        sizer->boundsMax = Vector3(width, 0, 0);
        holder->SetActive(true);
        return sizer;
    }
    // What value means depends on the kind: a weight, a percentage or a length. It is ignored for
    // a fixed item without a layout.
    struct Child
    {
        enum Kind
        {
            kProportion,
            kPercentage,
            kFixed,
            kFixedWithoutLayout
        } kind;
        float value;
    };
    // The children's [start, end] along the main axis, from the top or the left.
    std::vector<std::pair<float, float>> Spans(PixUILayoutContainerSizer* sizer)
    {
        std::vector<std::pair<float, float>> spans;
        for (int32_t i = 0; i < sizer->get_ItemCount(); ++i)
        {
            // An item without a layout has no rectangle to measure and adds no span, so there can
            // be fewer spans than items.
            PixUILayout* layout = (*sizer->layoutItems)[i]->layout.Get();
            if (layout == nullptr)
                continue;
            Vector3 min, max;
            Guarded([&] { min = layout->GetMinBounds(); });
            Guarded([&] { max = layout->GetMaxBounds(); });
            // World y falls from the top down. Negating and swapping the two ends makes vertical
            // spans grow from the top, as horizontal ones do from the left.
            spans.push_back(sizer->horizontal ? std::make_pair(min.x, max.x) : std::make_pair(-max.y, -min.y));
        }
        return spans;
    }
};

TEST_F(UISizerTest, SizerPassesShareTheSpace)
{
    // Here inner is the expected inner size along the main axis, and errors the number of messages
    // the case must log.
    struct Case
    {
        const char* name;
        bool horizontal;
        Vector2 margin;
        float spacing;
        std::vector<Child> children;
        std::vector<std::pair<float, float>> spans;
        float inner;
        size_t errors;
    };
    using C = Child;
    // Percentages apply to what is left: 50 of 100, then half of the remaining 50, which is 25,
    // and the last 25 goes to the weighted child. Margin and spacing come off first: 100 - 2 * 10
    // - 5 = 75 gives two children 37.5 each. In the vertical margin case 100 - 2 * 5 - 10 = 80 is
    // split 1 to 3 into 20 and 60. Weights that sum to 0 must give empty spans, not a division by
    // zero.
    const std::vector<Case> cases = {
        {"proportions",
         false,
         {},
         0,
         {{C::kProportion, 1}, {C::kProportion, 1}, {C::kProportion, 2}},
         {{0, 25}, {25, 50}, {50, 100}},
         100,
         0},
        {"cumulative percentages",
         false,
         {},
         0,
         {{C::kPercentage, 50}, {C::kPercentage, 50}, {C::kProportion, 1}},
         {{0, 50}, {50, 75}, {75, 100}},
         100,
         0},
        {"margin and spacing",
         true,
         {10, 0},
         5,
         {{C::kProportion, 1}, {C::kProportion, 1}},
         {{10, 47.5f}, {52.5f, 90}},
         100,
         0},
        {"fixed", false, {}, 0, {{C::kFixed, 20}, {C::kProportion, 1}}, {{0, 20}, {20, 100}}, 100, 0},
        {"fixed without a layout",
         false,
         {},
         0,
         {{C::kFixedWithoutLayout, 0}, {C::kProportion, 1}},
         {{0, 100}},
         100,
         1},
        {"proportions summing to 0", false, {}, 0, {{C::kProportion, 0}, {C::kProportion, 0}}, {{0, 0}, {0, 0}}, 0, 0},
        {"vertical margin", false, {0, 5}, 10, {{C::kProportion, 1}, {C::kProportion, 3}}, {{5, 25}, {35, 95}}, 100, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PixUILayoutContainerSizer* sizer = NewSizer(c.horizontal, 100, 100);
        sizer->margin = c.margin;
        sizer->spacing = c.spacing;
        int index = 0;
        for (const Child& child : c.children)
        {
            if (child.kind == Child::kFixedWithoutLayout)
            {
                // This item has no layout to pass to AddLayout, so it goes straight into the list.
                // The AddLayout of the next child runs the pass that reports it, once.
                sizer->layoutItems->Add(PixUILayoutItem::FixedSizeLayoutItem());
                continue;
            }
            PixUILayout* layout = NewLayout(("Child" + std::to_string(index++)).c_str());
            PixUILayoutItem* item =
                child.kind == Child::kFixed ? PixUILayoutItem::FixedSizeLayoutItem() : PixUILayoutItem::New();
            // A fixed child takes its length from its own rectangle, so that must be set before it
            // is added. In the vertical case a lower bound of -20 with the top at 0 gives 20.
            if (child.kind == Child::kFixed)
                layout->boundsMin = c.horizontal ? Vector3(-child.value, -1, 0) : Vector3(0, -child.value, 0);
            else if (child.kind == Child::kPercentage)
                item->fillPercentage = child.value;
            else
                item->sizeProportion = child.value;
            // Each call lays out all children added so far, so the spans checked below come from
            // the pass after the last one.
            Guarded([&] { sizer->AddLayout(layout, item); });
        }
        // The pairs are compared exactly, without a tolerance, so expected values should be ones a
        // float can hold, such as 47.5.
        EXPECT_EQ(Spans(sizer), c.spans);
        const Vector2 inner = sizer->get_InnerSize();
        EXPECT_NEAR(c.horizontal ? inner.x : inner.y, c.inner, 1e-4);
        EXPECT_NEAR(c.horizontal ? inner.y : inner.x, 100, 1e-4) << "the cross size is the rectangle's";
        EXPECT_EQ(TakeErrors().size(), c.errors);
        // All cases share one test body, so the objects are destroyed before the next case builds
        // its own.
        DestroyMade();
    }
}

TEST_F(UISizerTest, TheCrossRangeIsTheRectangleOrTheChildsOwn)
{
    for (const bool expand : {true, false})
    {
        SCOPED_TRACE(expand);
        PixUILayoutContainerSizer* sizer = NewSizer(false, 100, 100);
        sizer->expand = expand;
        // The margin of 10 across the layout direction counts only when the sizer expands its
        // children: 0 + 10 to 100 - 10.
        sizer->margin = Vector2(10, 0);
        PixUILayout* child = NewLayout("Child", Vector3(30, 0, 0));
        // The child is 20 wide and starts at 30, so without expansion it keeps 30 to 50.
        child->boundsMax = Vector3(20, 0, 0);
        Guarded([&] { sizer->AddLayout(child, PixUILayoutItem::New()); });
        Vector3 min, max;
        Guarded([&] { min = child->GetMinBounds(); });
        Guarded([&] { max = child->GetMaxBounds(); });
        EXPECT_NEAR(min.x, expand ? 10 : 30, 1e-4);
        EXPECT_NEAR(max.x, expand ? 90 : 50, 1e-4);
        // Only the lower edge is of interest: in both cases the child fills the full height of
        // 100.
        EXPECT_VEC3_NEAR(Vector3(0, min.y, 0), 0, -100, 0);
        DestroyMade();
    }
}

TEST_F(UISizerTest, AContainerReshapeLaysOutWithoutSnappingOrANotice)
{
    PixUILayoutContainerSizer* sizer = NewSizer(false, 100, 100);
    RecordReshapes(sizer);
    // A lambda that captures cannot become a plain function pointer, so the counter is static. It
    // is set to 0 again because a static keeps its value if the test is repeated in the same
    // process.
    static int changes = 0;
    changes = 0;
    sizer->add_OnContentChanged(PixToolkit::PixUIEventHandler::New(nullptr, [](System::Object*) { ++changes; }));
    PixUILayout* first = NewLayout("First");
    PixUILayout* second = NewLayout("Second");
    Guarded([&] { sizer->AddLayout(first, PixUILayoutItem::New()); });
    Guarded([&] { sizer->AddLayout(second, PixUILayoutItem::New()); });
    EXPECT_EQ(changes, 2) << "each add refreshes";
    // AddLayout itself parents the child's object to the sizer and fills in the item's gameObj;
    // the test sets neither.
    EXPECT_EQ(NativeOf(first)->GetTransformPtr()->GetParent(), NativeOf(sizer)->GetTransformPtr());
    EXPECT_EQ((*sizer->layoutItems)[0]->gameObj.Get(), first->get_gameObject());

    // The height grows from 100 to 200, so two equal children get 100 each. Unlike a plain layout,
    // the sizer reports this through its content event and not through the reshape event.
    Guarded([&] { sizer->Reshape(Vector3(-10, -100, 0), Vector3(), true); });
    EXPECT_VEC3_NEAR(WorldPosition(sizer), -10, 0, 0) << "the offset added straight to the position";
    EXPECT_EQ(Spans(sizer), (std::vector<std::pair<float, float>>{{0, 100}, {100, 200}}));
    EXPECT_EQ(Only(TakeRecord(), "Sizer reshaped"), std::vector<std::string>{}) << "no reshape notice";
    EXPECT_EQ(changes, 3);

    PixUILayout* third = NewLayout("Third");
    // Inserting at 0 pushes the others back, giving the order third, first, second.
    Guarded([&] { sizer->InsertLayout(third, PixUILayoutItem::New(), 0); });
    EXPECT_EQ((*sizer->layoutItems)[0]->layout.Get(), third);
    EXPECT_EQ((*sizer->layoutItems)[2]->layout.Get(), second);
    Guarded([&] { sizer->RemoveLayout(first); });
    EXPECT_EQ(sizer->get_ItemCount(), 2);
    // Removal also detaches the object from the sizer, leaving it without a parent but alive.
    EXPECT_EQ(NativeOf(first)->GetTransformPtr()->GetParent(), nullptr);
    EXPECT_EQ(Spans(sizer), (std::vector<std::pair<float, float>>{{0, 100}, {100, 200}}));
    // The layout is no longer in the list, so the item count cannot change, yet the content event
    // still fires. The total is 3 so far plus one insert and two removals, which makes 6.
    Guarded([&] { sizer->RemoveLayout(first); });
    EXPECT_EQ(changes, 6) << "a refresh in any case";
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}
} // namespace
} // namespace SpriteToolkitTests

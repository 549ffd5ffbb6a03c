/*
 * Checks three separate things: the process-wide slots through which modules publish their
 * interfaces, the overlap test of a box array against four boxes, and the options and parameter
 * types of common messages. For the slots, MakeSlot ties a do-nothing fake to the getter and
 * setter of its interface, and the tests compare the pointers that come back. The slots outlive a
 * test, so each test that fills one sets it to null again; the first slot test starts by expecting
 * them all empty.
 */
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Services/Modules/BoxOverlap.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "tests/TestSupport/NullAudio.h"

#include "Runtime/Core/Messages/MessageId.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Only the address of a fake matters to the slot tests, which call none of its methods. The
// overrides return neutral values so that the class can be instantiated.
class FakeAnimation : public IAnimation
{
public:
    void RegisterCustomBinding(const TypeRecord*, int32_t, IAnimationBinding*) override {}
    AnimationClipBindingConstant* GetClipBindingConstant(AnimationClip*) override { return nullptr; }
    AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const AnimationFloatCurves*,
                                                               const System::Object*) override
    {
        return nullptr;
    }
    void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*&) override {}
};
// The overrides are private here, which does no harm: access is checked against the type used for
// the call, so they can still be called through the interface.
class FakeAnimationStateNetworkProvider : public IAnimationStateNetworkProvider
{
    int32_t GetStateCount(Animation&) override { return 0; }
    void GetStates(Animation&, AnimationStateNetworkRecord*, int32_t) override {}
    void SetStates(Animation&, const AnimationStateNetworkRecord*, int32_t) override {}
};
// Adds nothing to NullAudio and takes all its behaviour from there; it must stay convertible to
// IAudio for MakeSlot.
class FakeAudio : public NullAudio
{
};
// The returned format plays no part in the checks, which compare pointers only.
class FakeEnlighten : public IEnlighten
{
    bool UpdateRendererEmission(int32_t, const ColorRGBAf&) override { return false; }
    bool RequestAlbedoUpdate(int32_t) override { return false; }
    void RequestAllAlbedoUpdates() override {}
    void LoadSceneGI(int32_t) override {}
    void UpdateGIData(const char*) override {}
    int32_t GetIrradianceFormat() const override { return 22; }
};
class FakeIMGUI : public IIMGUI
{
    bool DoGUI(int32_t, IMGUIBehaviourState&, int32_t, int32_t, System::Object*, const Nakri::MethodInfo*,
               int32_t) override
    {
        return false;
    }
    void AddGUIBehaviour(ListNode<Behaviour>&) override {}
    const Nakri::ClassInfo* GetGUIStyleClass() override { return nullptr; }
    int32_t GetGUITargetDisplayMask(const Nakri::ClassInfo*) override { return 1; }
};
// Used twice: as the static object behind a slot and as a local object in the test of the
// unregistered modules.
class FakePhysics : public IPhysics
{
public:
    void SetBodyState(Corva::Component&, const PhysicsBodyState&) override {}
    void GetBodyState(Corva::Component&, PhysicsBodyState&) override {}
    Vector3f GetBodyVelocity(Corva::Component&) override { return Vector3f(); }
    Vector3f GetGravity() override { return Vector3f(); }
    bool GetBodyIsKinematic(Corva::Component&) override { return false; }
    void SetCapsuleHeight(Corva::Component&, float) override {}
    ScriptingObject* CreateScriptCollision(const Collision&) override { return nullptr; }
    int32_t GetColliderMaterialID(Corva::Component&) override { return 0; }
};
// Reports no hit and leaves the output parameters as the caller passed them, so a caller must look
// at the result before it reads the hit.
class FakePhysics2D : public IPhysics2D
{
    void FixedUpdate() override {}
    void Interpolate() override {}
    System::Object* CreateCollision2D(const void*) override { return nullptr; }
    bool GetFirstRayIntersection(const Ray&, float, int32_t, RaycastHit2D&) override { return false; }
    GameObject* GetRayHitGameObject(const RaycastHit2D&) override { return nullptr; }
    Vector2f GetRigidbodyVelocity(Corva::Component&) override { return Vector2f(); }
    bool IsRigidbodyKinematic(Corva::Component&) override { return false; }
    void CollideParticles(float, const dynamic_array<ParticleCollisionBlock2D>&, int32_t,
                          const ParticleCollisionParameters2D&, dynamic_array<ParticleCollision2D>&,
                          dynamic_array<ParticleForce2D>&) override
    {
    }
    void ApplyParticleForces(const dynamic_array<ParticleForce2D>&) override {}
    void TestSegments(dynamic_array<ParticleSegmentBlock2D>&, Corva::Component* const*, int32_t) override {}
};
// Raycast answers false without writing the hit, and RaycastAll leaves the array as it was.
class FakeRaycast : public IRaycast
{
    bool Raycast(const Ray&, int32_t, int32_t, RaycastHit&, float) override { return false; }
    void RaycastAll(const Ray&, int32_t, int32_t, RaycastHitArray&, float) override {}
    void CollideParticlesWithWorld(const dynamic_array<ParticleCollisionPacket>&, int32_t,
                                   const ParticleCollisionSettings&, dynamic_array<ParticleCollisionEvent>&,
                                   dynamic_array<ParticleForceRecord>&) override
    {
    }
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) override {}
    void TestParticlesAgainstColliders(dynamic_array<ParticleCollisionPacket>&,
                                       const dynamic_array<Corva::Component*>&) override
    {
    }
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};
// Layout requests answer with null and positions with zero, so code that draws text through this
// fake must accept a missing generator.
class FakeTextRendering : public TextRendering::ITextRendering
{
public:
    TextRendering::TextMeshGenerator* GetGenerator(const UTF16String&, TextRendering::Font*, int32_t, int32_t, bool,
                                                   bool, ColorRGBA32, int32_t, float, float, float, float,
                                                   int32_t) override
    {
        return nullptr;
    }
    Vector2f GetCursorPosition(TextRendering::TextMeshGenerator&, const Rectf&, int32_t) override { return {}; }
    int32_t GetCursorIndexAtPosition(TextRendering::TextMeshGenerator&, const Rectf&, const Vector2f&) override
    {
        return 0;
    }
    void ClearCache() override {}
    int32_t GetCharactersThatFitWithinWidth(TextRendering::Font&, const UTF16String&, int32_t, uint32_t, float) override
    {
        return 0;
    }
    TextRendering::TextMeshGenerator* GetGUIContentLayout(const GUIContent&, const GUIStyle&, const UTF16String&,
                                                          int32_t, int32_t, float, float, float) override
    {
        return nullptr;
    }
};

// One module's slot: start-up stores the implementation, cleanup stores null.
struct Slot
{
    const char* name;
    // The pointer type is erased to void so that slots of unrelated interfaces fit into one array.
    void* (*get)();
    void (*startUp)();
    void (*cleanUp)();
    // The address get must return while this module is started.
    void* implementation;
};

// Getter and setter are template arguments, not parameters, so the lambdas below can name them
// without a capture and still convert to the plain function pointers in Slot.
template <class Interface, class Fake, Interface* (*Get)(), void (*Set)(Interface*)> Slot MakeSlot(const char* name)
{
    // Static, so there is one fake for each combination of template arguments. It outlives every
    // Slot that points to it, and the lambdas can use it without capturing it.
    static Fake fake;
    // Both sides pass through Interface* before they become void*. A base part may lie at another
    // address than the whole object, so converting the fake straight to void* could give a pointer
    // that differs from the one get returns.
    return Slot{name, [] { return static_cast<void*>(Get()); }, [] { Set(&fake); }, [] { Set(nullptr); },
                static_cast<Interface*>(&fake)};
}

TEST(ModuleInterfacesTest, GettersAreNullBeforeStartUpAndAfterCleanup)
{
    const Slot slots[] = {
        MakeSlot<IAnimation, FakeAnimation, &GetIAnimation, &SetIAnimation>("IAnimation"),
        MakeSlot<IAnimationStateNetworkProvider, FakeAnimationStateNetworkProvider, &GetIAnimationStateNetworkProvider,
                 &SetIAnimationStateNetworkProvider>("IAnimationStateNetworkProvider"),
        MakeSlot<IAudio, FakeAudio, &GetIAudio, &SetIAudio>("IAudio"),
        MakeSlot<IEnlighten, FakeEnlighten, &GetIEnlighten, &SetIEnlighten>("IEnlighten"),
        MakeSlot<IIMGUI, FakeIMGUI, &GetIIMGUI, &SetIIMGUI>("IIMGUI"),
        MakeSlot<IPhysics, FakePhysics, &GetIPhysics, &SetIPhysics>("IPhysics"),
        MakeSlot<IPhysics2D, FakePhysics2D, &GetIPhysics2D, &SetIPhysics2D>("IPhysics2D"),
        MakeSlot<IRaycast, FakeRaycast, &GetIRaycast, &SetIRaycast>("IRaycast"),
        MakeSlot<TextRendering::ITextRendering, FakeTextRendering, &GetITextRendering, &SetITextRendering>(
            "ITextRendering"),
    };
    // Holds only if nothing that ran earlier in this process left a module registered.
    for (const Slot& slot : slots)
        EXPECT_EQ(nullptr, slot.get()) << slot.name << " before any module started";

    // Each slot holds its own module only: starting one leaves the others null.
    for (const Slot& slot : slots)
    {
        slot.startUp();
        // Looks at all nine slots after each start, 81 comparisons in all, so a setter that writes
        // to a neighbour's slot is caught as well.
        for (const Slot& other : slots)
            EXPECT_EQ(&other == &slot ? slot.implementation : nullptr, other.get())
                << other.name << " while " << slot.name << " runs";
        // Must come before the next turn of the loop, which expects every slot but its own to be
        // null.
        slot.cleanUp();
        EXPECT_EQ(nullptr, slot.get()) << slot.name << " after cleanup";
    }
}

// Nothing registers these: they are null while every other module runs.
TEST(ModuleInterfacesTest, UnregisteredModulesAreAlwaysNull)
{
    // Local objects, so both slots must be emptied before the test returns or they would keep
    // pointers to dead objects.
    FakeTextRendering text;
    FakePhysics physics;
    // The first pass has both modules off and the second has them on; the four getters must give
    // null in both.
    for (const bool modulesRunning : {false, true})
    {
        SetITextRendering(modulesRunning ? &text : nullptr);
        SetIPhysics(modulesRunning ? &physics : nullptr);
        EXPECT_EQ(GetOcclusionCullingModuleInterface(), nullptr);
        EXPECT_EQ(GetVRModuleInterface(), nullptr);
        EXPECT_EQ(GetColliderEventsModuleInterface(), nullptr);
        EXPECT_EQ(GetPauseListenerModuleInterface(), nullptr);
    }
    SetITextRendering(nullptr);
    SetIPhysics(nullptr);
}

FourBoxes UnitBoxesAlongX()
{
    // Unit boxes (extent 0.5) centred at x = 0, 10, 20, 30.
    FourBoxes four{};
    // Each coordinate has its own array, indexed by lane. The y and z centres are not written and
    // keep the zero from the braces above, so lane 3 spans 29.5 to 30.5 in x and -0.5 to 0.5 in y
    // and z.
    for (int lane = 0; lane < 4; ++lane)
    {
        four.centerX[lane] = 10.0f * static_cast<float>(lane);
        four.extentX[lane] = four.extentY[lane] = four.extentZ[lane] = 0.5f;
    }
    return four;
}

// Boxes are given as centre and half size. They overlap when, on all three axes, the distance of
// the centres is at most the sum of the half sizes, so touching faces count.
TEST(AnyBoxOverlapsFourTest, OverlapOnEveryAxis)
{
    const FourBoxes four = UnitBoxesAlongX();
    const Vector3f half(0.5f, 0.5f, 0.5f);
    struct Case
    {
        const char* what;
        std::vector<AABB> boxes;
        bool overlaps;
    };
    // A box at x = 21 is 1 away from the lane at 20, equal to 0.5 + 0.5, and touches; 21.001 is
    // just too far. These touching values are exact in binary, so rounding can't decide the
    // result. The wide box reaches from 0 to 10 and so meets the first two lanes although its
    // centre lies 5 away from both. Where only the second box overlaps, a function that stops
    // after the first miss would fail.
    const Case cases[] = {
        {"empty array", {}, false},
        {"all apart", {AABB(Vector3f(5, 0, 0), half), AABB(Vector3f(0, 3, 0), half)}, false},
        {"second box touches the third lane at a face",
         {AABB(Vector3f(5, 0, 0), half), AABB(Vector3f(21, 0, 0), half)},
         true},
        {"touches at a face along y", {AABB(Vector3f(30, -1, 0), half)}, true},
        {"touches at a face along z", {AABB(Vector3f(10, 0, 1), half)}, true},
        {"just past the face", {AABB(Vector3f(21.001f, 0, 0), half)}, false},
        {"x and y overlap, z apart", {AABB(Vector3f(0, 0, 1.5f), half)}, false},
        {"inside the last lane", {AABB(Vector3f(30, 0, 0), Vector3f(0.1f, 0.1f, 0.1f))}, true},
        {"large box spanning the gap between lanes", {AABB(Vector3f(5, 0, 0), Vector3f(5, 0.1f, 0.1f))}, true},
    };
    // For the empty case data() may be null, so the function must go by the size and read nothing.
    for (const Case& c : cases)
        EXPECT_EQ(c.overlaps, AnyBoxOverlapsFour(four, c.boxes.data(), c.boxes.size())) << c.what;
}

TEST(CommonMessagesTest, DefinedWithTheirOptionsAndParameterClasses)
{
    struct Expected
    {
        const char* name;
        int32_t options;
        // Null expects a message defined without a parameter type.
        const TypeRecord* parameter;
    };
    // The three trigger messages don't share their options: Stay has 9 where Enter and Exit have
    // 1, while all three collision messages have 9.
    const Expected expected[] = {
        {"OnAnimatorMove", 13, nullptr},
        {"OnAnimatorMoveBuiltin", 0, &TypeRecords::RootMotionData},
        {"OnAnimatorIK", 13, &TypeRecords::Int},
        {"OnParticleCollision", 1, &TypeRecords::GameObject},
        {"OnParticleTrigger", 1, nullptr},
        {"OnTriggerEnter", 1, &TypeRecords::Collider},
        {"OnTriggerExit", 1, &TypeRecords::Collider},
        {"OnTriggerStay", 9, &TypeRecords::Collider},
        {"OnCollisionEnter", 9, &TypeRecords::Collision},
        {"OnCollisionExit", 9, &TypeRecords::Collision},
        {"OnCollisionStay", 9, &TypeRecords::Collision},
        {"OnJointBreak", 1, &TypeRecords::Float},
        {"OnDidVelocityChange", 12, &TypeRecords::Vector3f},
    };
    const MessageIdentifierList& messages = GetMessageIdentifiers();
    for (const Expected& e : expected)
    {
        int found = 0;
        // Goes through the whole list without stopping at a match, so a second definition of the
        // same name is counted too.
        for (const MessageId* message : messages)
        {
            // Compares the text, since equal names may be stored at different addresses.
            if (std::strcmp(message->name, e.name) != 0)
                continue;
            ++found;
            EXPECT_EQ(e.options, message->options) << e.name;
            EXPECT_EQ(e.parameter, message->parameterType) << e.name;
            EXPECT_EQ(nullptr, message->scriptParameterTypeName) << e.name;
        }
        // Also catches a missing message: with no match the checks inside the loop never run and
        // could not fail.
        EXPECT_EQ(1, found) << e.name << " is defined exactly once";
    }
}
} // namespace

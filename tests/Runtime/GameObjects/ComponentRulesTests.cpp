/*
 * Checks which components may be added to a game object, what is added along with them and how a
 * refusal is reported. The table tests read the required, conflicting and repeatable classes
 * straight from the rules. The other tests go through AddComponent, AddComponentByName or the
 * check functions and compare the exact message and the resulting order of components. Script
 * tests put a fake scripting layer in place, where a class must be loaded as a script before a
 * behaviour of it can be added. A null result does not always come with a message, and a message
 * does not always mean a null result.
 */
#include "Runtime/GameObjects/ComponentRequirement.h"
#include "tests/Runtime/GameObjects/GameObjectServicesTestSupport.h"

namespace
{
namespace TR = TypeRecords;
using Classes = std::vector<const TypeRecord*>;

Classes AsVector(const ComponentClassSet& set)
{
    return Classes(set.begin(), set.end());
}

// The rule sets iterate by ascending type index, so expected lists can be written in any readable
// order and are brought into the same order here.
Classes SortedByIndex(Classes classes)
{
    std::sort(classes.begin(), classes.end(),
              [](const TypeRecord* a, const TypeRecord* b) { return a->runtimeTypeIndex < b->runtimeTypeIndex; });
    return classes;
}

class ComponentRuleTables : public GameObjectServicesTest
{
};

TEST_F(ComponentRuleTables, FilledFromRegisteredClassesWithTheirDescendants)
{
    const struct
    {
        const TypeRecord* type;
        // Only direct requirements are listed. FlareLayer names Camera alone, although a camera
        // needs a Transform in turn; that step is left to the recursion in AddComponent.
        Classes required;
        // Conflicts name the class of the rule, not each of its descendants: BoxCollider lists
        // Collider2D but not CircleCollider2D. A test for a conflict therefore has to match
        // derived components too.
        Classes conflicting;
    } cases[] = {
        {&TR::SpringJoint2D, {&TR::Transform, &TR::Rigidbody2D}, {&TR::Rigidbody, &TR::Collider}},
        // From the Joint2D and AnchoredJoint2D pairs, inherited.
        {&TR::AnchoredJoint2D, {&TR::Transform, &TR::Rigidbody2D}, {&TR::Rigidbody, &TR::Collider}},
        {&TR::FlareLayer, {&TR::Camera}, {}},
        // Collider's rules reach every collider class.
        {&TR::BoxCollider, {&TR::Transform}, {&TR::Rigidbody2D, &TR::Collider2D, &TR::Joint2D}},
        {&TR::SpriteRenderer, {&TR::Transform}, {&TR::MeshRenderer, &TR::MeshFilter}},
        {&TR::MeshRenderer, {&TR::Transform}, {&TR::SpriteRenderer}},
        {&TR::CircleCollider2D, {&TR::Transform}, {&TR::Rigidbody, &TR::Collider}},
        {&TR::AudioSource, {&TR::Transform}, {}},
        {&TR::Transform, {}, {}},
        // The pairs of classes this build leaves out are skipped.
        {&TR::StrippedClass, {}, {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(AsVector(GetRequiredComponentClasses(c.type)), SortedByIndex(c.required)) << c.type->className;
        EXPECT_EQ(AsVector(GetConflictingComponentClasses(c.type)), SortedByIndex(c.conflicting)) << c.type->className;
    }
}

// Permission does not pass between base and derived classes. BoxCollider may repeat while its base
// Collider may not, and SpringJoint2D may repeat while AnchoredJoint2D and Joint2D may not.
TEST_F(ComponentRuleTables, RepeatableClassesAreExact)
{
    const struct
    {
        const TypeRecord* type;
        bool allowed;
    } cases[] = {
        {&TR::MonoBehaviour, true}, {&TR::AudioSource, true},      {&TR::BoxCollider, true},
        {&TR::MeshCollider, true},  {&TR::SpringJoint2D, true},    {&TR::PolygonCollider2D, true},
        {&TR::Collider, false},     {&TR::AnchoredJoint2D, false}, {&TR::Joint2D, false},
        {&TR::Camera, false},       {&TR::Transform, false},       {&TR::StrippedClass, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsComponentAllowedMoreThanOnce(c.type), c.allowed) << c.type->className;
}

class AddingComponents : public GameObjectServicesTest
{
protected:
    // Adds and returns the message; the game object must not change on failure.
    std::string Refusal(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass = nullptr)
    {
        // Taken before the attempt, so that a required component left behind by a refused add
        // shows up as a difference.
        const Classes before = ClassesOf(gameObject);
        core::string error;
        EXPECT_EQ(AddComponent(gameObject, type, scriptClass, &error), nullptr) << type->className;
        EXPECT_EQ(ClassesOf(gameObject), before) << type->className;
        return error.c_str();
    }
};

TEST_F(AddingComponents, EachRuleRefusesWithItsMessage)
{
    // Make gives each object a Transform ahead of the listed classes, which is why adding a
    // Transform to this one is refused below.
    GameObject& collider = Make("withCollider", {&TR::BoxCollider});
    GameObject& camera = Make("withCamera", {&TR::Camera});
    GameObject& doomed = Make("doomed");
    doomed.Deactivate();
    doomed.MarkForDestroy();
    GameObject& prefab = Make("prefab");
    prefab.SetHideFlags(8);

    // Each pair is chosen so that a known rule fails first. Collider on the camera object gets as
    // far as the abstract test because nothing there conflicts with it or derives from it, whereas
    // on the object with a BoxCollider the same class stops earlier.
    const struct
    {
        GameObject* gameObject;
        const TypeRecord* type;
        std::string message;
    } cases[] = {
        {&doomed, &TR::AudioSource, "Can't add component to object that is being destroyed."},
        // The first failing rule wins: being destroyed comes before abstract.
        {&doomed, &TR::Collider, "Can't add component to object that is being destroyed."},
        {&collider, &TR::GameObject, "Can't add component because 'GameObject' is not derived from Component."},
        {&collider, &TR::Rigidbody2D,
         "Can't add component 'Rigidbody2D' to withCollider because it conflicts with the existing 'BoxCollider' "
         "derived component!"},
        // A conflict comes before the abstract test, and names the exact class.
        {&collider, &TR::Collider2D,
         "Can't add component 'Collider2D' to withCollider because it conflicts with the existing 'BoxCollider' "
         "derived component!"},
        {&camera, &TR::Camera,
         "Can't add component 'Camera' to withCamera because such a component is already added to the game object!"},
        {&collider, &TR::Transform,
         "Can't add component 'Transform' to withCollider because such a component is already added to the game "
         "object!"},
        // A collider derived from the abstract class is there: already added comes first.
        {&collider, &TR::Collider,
         "Can't add component 'Collider' to withCollider because such a component is already added to the game "
         "object!"},
        {&camera, &TR::Collider,
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from "
         "'Collider' instead."},
        {&prefab, &TR::AudioSource,
         "Can't add component 'AudioSource' to prefab because the game object is a generated prefab and can only be "
         "modified through an AssetPostprocessor."},
    };
    // The generated prefab refusal is tested with the object persistent. The flag is put back
    // after the loop, before the fixture cleans up.
    prefab.SetIsPersistent(true);
    for (const auto& c : cases)
        EXPECT_EQ(Refusal(*c.gameObject, c.type), c.message);
    prefab.SetIsPersistent(false);
}

TEST_F(AddingComponents, RequiredComponentsComeFirstRecursively)
{
    GameObject& joint = Make("joint");
    Corva::Component* added = AddComponent(joint, &TR::SpringJoint2D);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetType(), &TR::SpringJoint2D);
    // The Transform was there already, so only the body is added for the joint. The joint comes
    // last and is the component returned, not the body made on the way.
    EXPECT_EQ(ClassesOf(joint), (Classes{&TR::Transform, &TR::Rigidbody2D, &TR::SpringJoint2D}));

    // Without a transform: FlareLayer needs a Camera, which needs a Transform.
    GameObject& bare = Track(*CreateGameObject("bare", nullptr));
    // This object starts with no components at all, so the chain has to go down two levels before
    // anything can be attached.
    ASSERT_NE(AddComponent(bare, &TR::FlareLayer), nullptr);
    EXPECT_EQ(ClassesOf(bare), (Classes{&TR::Transform, &TR::Camera, &TR::FlareLayer}));

    // Repeatable classes may be added again; what is there is not required twice.
    EXPECT_NE(AddComponent(joint, &TR::AudioSource), nullptr);
    EXPECT_NE(AddComponent(joint, &TR::AudioSource), nullptr);
    // The two audio sources share the one Transform: their requirement is met by what is present,
    // and only the repeatable class itself appears twice.
    EXPECT_EQ(ClassesOf(joint),
              (Classes{&TR::Transform, &TR::Rigidbody2D, &TR::SpringJoint2D, &TR::AudioSource, &TR::AudioSource}));
}

TEST_F(AddingComponents, AFailedPairDoesNotStopTheOthers)
{
    // Without its factory a Rigidbody2D can't be produced, so the joint's requirement fails while
    // its class rules still pass.
    m_Factories.Remove(TR::Rigidbody2D);
    GameObject& gameObject = Make("partial");
    core::string error;
    Corva::Component* added = AddComponent(gameObject, &TR::SpringJoint2D, &error);
    // The joint is added even though its body is missing. The error text is filled in all the
    // same, so callers must judge success by the pointer and not by an empty message.
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetType(), &TR::SpringJoint2D);
    EXPECT_EQ(ClassesOf(gameObject), (Classes{&TR::Transform, &TR::SpringJoint2D}));
    char expected[128];
    // The type ID is printed as eight hexadecimal digits with leading zeros; the cast gives %X the
    // unsigned value it expects.
    std::snprintf(expected, sizeof(expected), "Failure to create component of type 'Rigidbody2D' (0x%08X)",
                  unsigned(TR::Rigidbody2D.persistentTypeID));
    EXPECT_EQ(std::string(error.c_str()), expected);
}

// Scripts run while a component is added may destroy it or its game
// object: nothing more is attached and the result is null, not a dangling
// component.
TEST_F(AddingComponents, ComponentsDestroyedWhileBeingAddedGiveNull)
{
    enum Victim
    {
        kTheComponent,
        kTheGameObject,
    };
    const struct
    {
        const char* name;
        const TypeRecord* requested;
        Victim victim;
        // The classes expected on the surviving object. An empty list means that the game object
        // itself is gone, since one that survives keeps at least its Transform.
        Classes left;
    } cases[] = {
        {"the requested component itself", &TR::Rigidbody2D, kTheComponent, {&TR::Transform}},
        {"the game object, by the requested component", &TR::Rigidbody2D, kTheGameObject, {}},
        // The body comes first; the joint would join a game object that is gone.
        {"the game object, by a required component", &TR::SpringJoint2D, kTheGameObject, {}},
    };
    for (const auto& c : cases)
    {
        GameObject& gameObject = Make("fragile");
        // Taken up front, because the reference can't be used to ask whether the object is alive
        // once it may have been destroyed.
        const int32_t id = gameObject.GetInstanceID();
        g_StandInAfterLoadHook = [&](Corva::Component& component, int32_t mode)
        {
            // Other load modes pass through untouched, so the victim is destroyed only at the
            // stage this test is about.
            if (mode != 4)
                return;
            g_StandInAfterLoadHook = nullptr;
            if (c.victim == kTheComponent)
                DestroyObjectChecked(&component);
            else
                DestroyObjectChecked(&gameObject);
        };
        core::string error;
        EXPECT_EQ(AddComponent(gameObject, c.requested, &error), nullptr) << c.name;
        // Cleared here as well in case it never ran, because it refers to locals of this round of
        // the loop.
        g_StandInAfterLoadHook = nullptr;
        // Destruction by a script is not a refusal: the result is null but no message is written.
        EXPECT_TRUE(error.empty()) << c.name << ": " << error.c_str();
        // An assertion, so that a wrong outcome stops the test before ClassesOf reads a destroyed
        // object. In the last case the body takes the game object with it, and the joint must not
        // be attached afterwards.
        ASSERT_EQ(IsAlive(id), !c.left.empty()) << c.name;
        if (!c.left.empty())
        {
            EXPECT_EQ(ClassesOf(gameObject), c.left) << c.name;
        }
    }
}

TEST_F(AddingComponents, TransformsAreReplacedInPlaceOrPutInFront)
{
    GameObject& parent = Make("parent");
    GameObject& child = Make("child", {&TR::AudioSource});
    ASSERT_TRUE(TransformOf(child).SetParent(&TransformOf(parent)));
    // The child already has a Transform, and adding the derived class swaps it instead of refusing
    // it as a duplicate. The new one takes over index 0 and the link to the parent, and the audio
    // source keeps its place.
    Corva::Component* rect = AddComponent(child, &TR::UI_RectTransform);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(ClassesOf(child), (Classes{&TR::UI_RectTransform, &TR::AudioSource}));
    EXPECT_EQ(child.GetTransformPtr(), rect);
    EXPECT_EQ(child.GetTransformPtr()->GetParent(), &TransformOf(parent));

    GameObject& bare = Track(*CreateGameObject("bare", "AudioSource", nullptr));
    // Only AudioSource was named, yet the Transform it needs stands in front of it.
    EXPECT_EQ(ClassesOf(bare), (Classes{&TR::Transform, &TR::AudioSource}));
}

TEST_F(AddingComponents, ByNameWithAndWithoutTheEnginePrefix)
{
    FakeScripting scripting;
    FakeClass& mover = scripting.NewClass("Mover", "Game");
    scripting.LoadScript(mover);
    GameObject& gameObject = Make("named");
    // Both names lead to the same engine class. The two adds can share one object because
    // AudioSource is repeatable.
    for (const char* name : {"AudioSource", "CorvaEngine.AudioSource"})
    {
        core::string error;
        Corva::Component* added = AddComponentByName(gameObject, name, &error);
        ASSERT_NE(added, nullptr) << name;
        EXPECT_EQ(added->GetType(), &TR::AudioSource) << name;
    }
    core::string error;
    // Scripts are found by their full name with the namespace. The plain "Mover" is refused below,
    // since no class of that name exists outside Game.
    Corva::Component* script = AddComponentByName(gameObject, "Game.Mover", &error);
    ASSERT_NE(script, nullptr) << error.c_str();
    EXPECT_EQ(script->GetType(), &TR::MonoBehaviour);
    EXPECT_EQ(scripting.GetBehaviourClass(*script), AsClass(mover));

    const struct
    {
        const char* name;
        // The messages show how far each name got. The engine prefix is gone from 'NoSuchClass',
        // "GameObject" is found but fails as a component, and a null name is treated as an empty
        // one.
        std::string message;
    } refusals[] = {
        {"CorvaEngine.NoSuchClass", "Can't add component because class 'NoSuchClass' doesn't exist!"},
        {"GameObject", "Can't add component because 'GameObject' is not derived from Component."},
        {"Mover", "Can't add component because class 'Mover' doesn't exist!"},
        {nullptr, "Can't add component because class '' doesn't exist!"},
    };
    for (const auto& c : refusals)
    {
        error.clear();
        EXPECT_EQ(AddComponentByName(gameObject, c.name, &error), nullptr);
        EXPECT_EQ(std::string(error.c_str()), c.message);
    }
}

TEST_F(AddingComponents, CheckRequiredClassListsTheConcreteClasses)
{
    GameObject& gameObject = Make("needy");
    core::string error;
    // A BoxCollider is not on the object, but it passes because it is concrete and could be added.
    // Collider is abstract, so nothing can be made to meet the requirement and the user has to
    // choose a derived class.
    EXPECT_TRUE(CheckRequiredClass(gameObject, &TypeRecords::BoxCollider, &error));
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(CheckRequiredClass(gameObject, &TypeRecords::Collider, &error));
    dynamic_array<const TypeRecord*> concrete(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedTypes(&TypeRecords::Collider, concrete, 1);
    ASSERT_EQ(concrete.size(), 4u);
    std::string names;
    // Joins the names in the order the registry returns them, as 'A' or 'B' or 'C' or 'D'. The
    // message is compared whole, so it has to list them in that same order.
    for (const TypeRecord* type : concrete)
        names += (names.empty() ? "'" : " or '") + std::string(type->className) + "'";
    EXPECT_EQ(std::string(error.c_str()), "Adding component failed. Add required component of type " + names +
                                              " to the game object 'needy' first.");
}

// Gives each test its own scripting layer, so classes and scripts made in one test are unknown to
// the next.
class AddingScripts : public AddingComponents
{
protected:
    FakeScripting m_Scripting;
};

TEST_F(AddingScripts, ScriptStatesDecideInOrder)
{
    const struct
    {
        int32_t state;
        bool editor;
        // The editor flag sits between other checks. A file name mismatch is reported even for an
        // editor script, an interface in an editor script is reported as an editor script, and a
        // usable script passes with the flag set. Values without a case of their own, such as -2
        // and 7, end in the message about deriving from MonoBehaviour.
        std::string message;
    } cases[] = {
        {kScriptUsable, false, ""},
        {kScriptUsable, true, ""},
        {kScriptFileNameMismatch, true,
         "Can't add script behaviour Mover. The scripts file name does not match the name of the class defined in the "
         "script!"},
        {kScriptInterface, true,
         "Can't add script behaviour Mover because it is an editor script. To attach a script it needs to be outside "
         "the 'Editor' folder."},
        {kScriptInterface, false, "Can't add script behaviour Mover. The script can't be an interface!"},
        {kScriptAbstractClass, false, "Can't add script behaviour Mover. The script class can't be abstract!"},
        {kScriptNoCompiledClass, false,
         "Script Mover has not finished compilation yet. Please wait until compilation of the script has finished and "
         "try again."},
        {kScriptGenericClass, false, "Can't add script behaviour Mover. Generic MonoBehaviours are not supported!"},
        {-2, false, "Can't add script behaviour Mover. The script needs to derive from MonoBehaviour!"},
        {7, false, "Can't add script behaviour Mover. The script needs to derive from MonoBehaviour!"},
    };
    FakeClass& mover = m_Scripting.NewClass("Mover");
    FakeScript& script = m_Scripting.LoadScript(mover);
    GameObject& gameObject = Make("scripted");
    for (const auto& c : cases)
    {
        // The same script is changed for each case. No add succeeds in this loop, so the game
        // object stays as it was made.
        script.state = c.state;
        script.editorScript = c.editor;
        core::string error;
        EXPECT_EQ(CheckScriptForAdding(&script, &error), c.message.empty()) << c.state;
        EXPECT_EQ(std::string(error.c_str()), c.message) << c.state;
        if (!c.message.empty())
        {
            // The refusal from AddComponent must carry the text of the direct check unchanged.
            // Usable states are left out because adding would succeed there.
            EXPECT_EQ(Refusal(gameObject, &TypeRecords::MonoBehaviour, AsClass(mover)), c.message);
        }
    }
    core::string error;
    EXPECT_FALSE(CheckScriptForAdding(nullptr, &error));
    EXPECT_EQ(std::string(error.c_str()), "Can't add script behaviour because the script couldn't be found.");
}

TEST_F(AddingScripts, OnePerGameObject)
{
    FakeClass& single = m_Scripting.NewClass("Single");
    single.onePerGameObject = true;
    FakeClass& base = m_Scripting.NewClass("Base");
    // The limit is set on the base alone and reaches Left and Right through inheritance.
    base.onePerGameObject = true;
    FakeClass& left = m_Scripting.NewClass("Left", "", &base);
    FakeClass& right = m_Scripting.NewClass("Right", "", &base);
    for (FakeClass* klass : {&single, &left, &right})
        m_Scripting.LoadScript(*klass);

    GameObject& gameObject = Make("unique");
    ASSERT_NE(AddComponent(gameObject, &TypeRecords::MonoBehaviour, AsClass(single), nullptr), nullptr);
    // Left may join Single because they share no limited class.
    ASSERT_NE(AddComponent(gameObject, &TypeRecords::MonoBehaviour, AsClass(left), nullptr), nullptr);
    EXPECT_EQ(Refusal(gameObject, &TypeRecords::MonoBehaviour, AsClass(single)),
              "Can't add 'Single' to unique because a 'Single' is already added to the game object!");
    // Right is not present itself, but Left already fills the one place for Base. The second
    // sentence names the class that sets the limit, which the message for Single doesn't need.
    EXPECT_EQ(Refusal(gameObject, &TypeRecords::MonoBehaviour, AsClass(right)),
              "Can't add 'Right' to unique because a 'Left' is already added to the game object!\nA GameObject can "
              "only contain one 'Base' component.");
}

TEST_F(AddingScripts, ScriptRequirementsAreAddedFirst)
{
    m_Scripting.NewNativeClass(TR::Transform);
    // A script requirement is a managed class, so the engine class needs a managed counterpart
    // before a script can ask for it.
    FakeClass& rigidbody2D = m_Scripting.NewNativeClass(TR::Rigidbody2D);
    FakeClass& first = m_Scripting.NewClass("First");
    FakeClass& second = m_Scripting.NewClass("Second");
    // Never loaded as a script, so it can't be added. Requiring it must not stop First, and it
    // leaves no component behind.
    FakeClass& unloaded = m_Scripting.NewClass("Unloaded");
    // Each requires the other; the pending list stops the cycle.
    first.required = {&second, &rigidbody2D, &unloaded};
    second.required = {&first};
    m_Scripting.LoadScript(first);
    m_Scripting.LoadScript(second);

    GameObject& gameObject = Make("pair");
    Corva::Component* added = AddComponent(gameObject, &TR::MonoBehaviour, AsClass(first), nullptr);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(m_Scripting.GetBehaviourClass(*added), AsClass(first));
    // First asks for Second, whose own need for First is already pending, so Second is attached at
    // index 1. The body follows at index 2, Unloaded is passed over, and First itself comes last
    // at index 3.
    ASSERT_EQ(ClassesOf(gameObject),
              (Classes{&TR::Transform, &TR::MonoBehaviour, &TR::Rigidbody2D, &TR::MonoBehaviour}));
    EXPECT_EQ(m_Scripting.GetBehaviourClass(gameObject.GetComponentAtIndex(1)), AsClass(second));

    // An existing component satisfies a requirement through its managed class.
    FakeClass& third = m_Scripting.NewClass("Third");
    third.required = {&rigidbody2D};
    m_Scripting.LoadScript(third);
    ASSERT_NE(AddComponent(gameObject, &TR::MonoBehaviour, AsClass(third), nullptr), nullptr);
    // Four components were there and only Third joins them, so no second Rigidbody2D was made.
    EXPECT_EQ(gameObject.GetComponentCount(), 5);
}

TEST_F(AddingScripts, RequirementsThatCannotBeMetRefuseTheScript)
{
    FakeClass& collider = m_Scripting.NewNativeClass(TR::Collider);
    FakeClass& rigidbody = m_Scripting.NewNativeClass(TR::Rigidbody);
    FakeClass& boxCollider2D = m_Scripting.NewNativeClass(TR::BoxCollider2D);
    FakeClass& needsCollider = m_Scripting.NewClass("NeedsCollider");
    needsCollider.required = {&collider};
    FakeClass& mixed = m_Scripting.NewClass("Mixed");
    // The order matters: the 3D body passes its checks first, and the 2D collider then conflicts
    // with it. The body isn't attached at that point, so the message lacks the word "existing".
    mixed.required = {&rigidbody, &boxCollider2D};
    m_Scripting.LoadScript(needsCollider);
    m_Scripting.LoadScript(mixed);

    GameObject& gameObject = Make("target");
    const std::string required = Refusal(gameObject, &TR::MonoBehaviour, AsClass(needsCollider));
    // Searching backward from position 0 can match only there, so this is a test for a prefix. The
    // list between the two ends is left open here.
    EXPECT_EQ(required.rfind("Adding component failed. Add required component of type 'BoxCollider' or ", 0), 0u)
        << required;
    EXPECT_NE(required.find(" to the game object 'target' first."), std::string::npos);
    // The 3D body is pending when the 2D collider is checked.
    EXPECT_EQ(Refusal(gameObject, &TR::MonoBehaviour, AsClass(mixed)),
              "Can't add component 'BoxCollider2D' to target because it conflicts with the 'Rigidbody' derived "
              "component!");
}

TEST_F(AddingScripts, ABehaviourDestroyedByItsScriptGivesNull)
{
    FakeClass& selfDestroying = m_Scripting.NewClass("SelfDestroying");
    m_Scripting.LoadScript(selfDestroying);
    // Makes the fake destroy the behaviour at the moment its script is set, when AddComponent has
    // created the component but not yet returned it.
    m_Scripting.destroyOnSetScript = true;
    GameObject& gameObject = Make("host");
    core::string error;
    EXPECT_EQ(AddComponent(gameObject, &TypeRecords::MonoBehaviour, AsClass(selfDestroying), &error), nullptr);
    // As with engine components destroyed while they are added, null comes without a message,
    // because no rule refused the script.
    EXPECT_TRUE(error.empty());
}
} // namespace

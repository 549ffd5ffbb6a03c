/*
 * Checks how type records are registered, numbered and looked up. The EngineTypeRegistry tests
 * read the process-wide registry after the object model has started, while most of the others fill
 * a LocalRegistry with records of their own. In those, RegisterType makes a class findable by ID
 * and name, and AssignRuntimeTypeIndices then gives it an index and a descendant count, on which
 * the searches for derived types rest. Further tests cover placeholders for unknown IDs, also from
 * many threads, the class implementation macro, and the order of the class hooks.
 */
#include "Runtime/Core/TypeSystem/TypeRegistry.h"

#include "Runtime/Core/EditorExtension.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
// The registration keeps pointers to the destination, the base and the name, so the caller's
// records must stay alive as long as the registry uses them. The base may be a record that has not
// been registered yet. Hooks are not set here; a test that needs them assigns them before it calls
// RegisterType.
TypeRegistration MakeRegistration(TypeRecord& destination, const char* name, int32_t id, const TypeRecord* base,
                                  bool isAbstract = false)
{
    TypeRegistration registration;
    registration.record.base = base;
    registration.record.className = name;
    registration.record.persistentTypeID = id;
    registration.record.size = 8;
    registration.record.isAbstract = isAbstract;
    registration.destination = &destination;
    return registration;
}

// A registry of its own over its own records and type array.
struct LocalRegistry
{
    LocalRegistry() : types(std::make_unique<RuntimeTypeArray>()), registry(*types) {}
    // Must stay declared before the registry: members are constructed in order of declaration, and
    // the registry's constructor is handed the array this pointer owns. The reverse order of
    // destruction also lets the array outlive the registry.
    std::unique_ptr<RuntimeTypeArray> types;
    TypeRegistry registry;
};

class EngineTypeRegistry : public testing::Test
{
protected:
    // Runs once before the first test of the suite. The tests then share one registry and one set
    // of records, so they should leave both unchanged.
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }
};

// Indices follow a depth-first walk with a base ahead of its descendants, and a descendant count
// includes the class itself. A class thus owns the range from its index up to index + count.
// Transform at 39 with 2 covers 39 and 40, which is where UI_RectTransform sits, and GameObject
// follows at 41. EditorExtension covers 1 to 74, so GameManager starts at 75.
TEST_F(EngineTypeRegistry, NumberingOfTheBuildsClasses)
{
    struct Case
    {
        const TypeRecord* type;
        uint32_t index;
        uint32_t descendants; // 0: not checked
    } cases[] = {
        {&TypeRecords::Object, 0, 97},
        {&TypeRecords::EditorExtension, 1, 74},
        {&TypeRecords::Corva_Component, 2, 39},
        {&TypeRecords::Behaviour, 3, 24},
        {&TypeRecords::Animation, 4, 1},
        {&TypeRecords::Animator, 5, 1},
        {&TypeRecords::AudioBehaviour, 6, 3},
        {&TypeRecords::AudioListener, 7, 1},
        {&TypeRecords::AudioSource, 8, 1},
        {&TypeRecords::AudioReverbZone, 9, 1},
        {&TypeRecords::Camera, 10, 1},
        {&TypeRecords::Transform, 39, 2},
        {&TypeRecords::UI_RectTransform, 40, 1},
        {&TypeRecords::GameObject, 41, 1},
        {&TypeRecords::NamedObject, 42, 33},
        {&TypeRecords::GameManager, 75, 22},
        {&TypeRecords::GlobalGameManager, 76, 18},
        {&TypeRecords::TagManager, 92, 1},
        {&TypeRecords::LevelGameManager, 94, 3},
        {&TypeRecords::RenderSettings, 96, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.index, c.type->runtimeTypeIndex) << c.type->className;
        EXPECT_EQ(c.descendants, c.type->descendantCount) << c.type->className;
    }

    const RuntimeTypeArray& types = GetRuntimeTypeArray();
    // The 97 classes in Object's range plus the 12 types outside it listed further down. Adding a
    // class to the build changes this total and shifts the indices that follow it.
    ASSERT_EQ(109, types.count);
    for (int32_t i = 0; i < types.count; ++i)
    {
        // The array is indexed by runtime type index, so slot and record have to agree and no slot
        // may be empty.
        const TypeRecord* type = types.types[i];
        ASSERT_NE(nullptr, type) << i;
        EXPECT_EQ(uint32_t(i), type->runtimeTypeIndex);
        // Every class lies inside its base's range: the ranges nest.
        if (type->base != nullptr)
        {
            EXPECT_TRUE(type->IsDerivedFrom(type->base)) << type->className;
        }
        // Object has index 0 and 97 descendants, itself included, so slots 0 to 96 must derive
        // from it.
        if (i < 97)
        {
            EXPECT_TRUE(type->IsDerivedFrom(&TypeRecords::Object)) << type->className;
        }
    }

    const TypeRecord* nonObjectTypes[] = {&TypeRecords::Int,
                                          &TypeRecords::Bool,
                                          &TypeRecords::Float,
                                          &TypeRecords::MonoObject,
                                          &TypeRecords::Collision,
                                          &TypeRecords::Vector3f,
                                          &TypeRecords::RootMotionData,
                                          &TypeRecords::Collision2D,
                                          &TypeRecords::AudioMixerLiveUpdateFloat,
                                          &TypeRecords::AudioMixerLiveUpdateBool,
                                          &TypeRecords::Polygon2D,
                                          &TypeRecords::Void};
    // Sorting first leaves the order among these types open. What is checked is that their 12
    // indices fill 97 to 108 without a gap or a duplicate.
    std::vector<uint32_t> indices;
    for (const TypeRecord* type : nonObjectTypes)
    {
        indices.push_back(type->runtimeTypeIndex);
        EXPECT_EQ(1u, type->descendantCount) << type->className;
        // Without a base each of these is a root of its own, hence the descendant count of 1 and
        // the index outside Object's range.
        EXPECT_EQ(nullptr, type->base);
        EXPECT_EQ(0, type->size);
        EXPECT_FALSE(type->IsDerivedFrom(&TypeRecords::Object)) << type->className;
    }
    std::sort(indices.begin(), indices.end());
    for (size_t i = 0; i < indices.size(); ++i)
        EXPECT_EQ(97 + i, indices[i]);
    EXPECT_STREQ("int", TypeRecords::Int.className);
    EXPECT_EQ(100011, TypeRecords::Void.persistentTypeID);
}

TEST_F(EngineTypeRegistry, ClassListRecords)
{
    TypeRegistry& registry = GetTypeRegistry();
    struct Case
    {
        int32_t id;
        const char* name;
        // Held apart from the class name: the record Corva_Component has the name "Component" and
        // the namespace "Corva".
        const char* classNamespace;
        const TypeRecord* base;
        bool isAbstract;
        bool isSealed;
    } cases[] = {
        {0, "Object", "", nullptr, true, false},
        {18, "EditorExtension", "", &TypeRecords::Object, true, false},
        {2, "Component", "Corva", &TypeRecords::EditorExtension, false, false},
        {224, "RectTransform", "UI", &TypeRecords::Transform, false, true},
        {128, "Font", "TextRendering", &TypeRecords::NamedObject, false, false},
        {132, "GUIText", "TextRenderingPrivate", &TypeRecords::GUIElement, false, false},
        {9, "GameManager", "", &TypeRecords::Object, true, false},
        {78, "TagManager", "", &TypeRecords::GlobalGameManager, false, true},
        {1480428607, "LowerResBlitTexture", "", &TypeRecords::Texture, false, false},
        {kAvatarClassID, "Avatar", "", &TypeRecords::NamedObject, false, false},
        {kAvatarMaskClassID, "AvatarMask", "", &TypeRecords::NamedObject, false, false},
        {kRuntimeAnimatorControllerClassID, "RuntimeAnimatorController", "", &TypeRecords::NamedObject, false, false},
        // Registered after the build's list: made only in code.
        {1129468760, "CustomRenderTexture", "", &TypeRecords::RenderTexture, false, false},
        {1280332354, "LightProbes", "", &TypeRecords::NamedObject, false, false},
        {1280263239, "LODGroup", "", &TypeRecords::Corva_Component, false, false},
        {kSubstanceArchiveClassID, "SubstanceArchive", "", &TypeRecords::NamedObject, false, false},
        {kProceduralMaterialClassID, "ProceduralMaterial", "", &TypeRecords::Material, false, false},
        {kProceduralTextureClassID, "ProceduralTexture", "", &TypeRecords::Texture, false, false},
        {1380405840, "RendererGroup", "", &TypeRecords::Behaviour, false, false},
        {1314346583, "NetworkView", "", &TypeRecords::Behaviour, false, false},
        {1398162252, "ShaderVariantCollection", "", &TypeRecords::NamedObject, false, false},
        {1397446978, "Skybox", "", &TypeRecords::Behaviour, false, false},
    };
    for (const Case& c : cases)
    {
        const TypeRecord* type = registry.FindTypeByPersistentID(c.id);
        // Has to stop the test on failure, since the checks after it dereference the record.
        ASSERT_NE(nullptr, type) << c.id;
        EXPECT_STREQ(c.name, type->className);
        EXPECT_STREQ(c.classNamespace, type->classNamespace);
        // Compares addresses, so the base must be the very record named in the table and not just
        // one with an equal name.
        EXPECT_EQ(c.base, type->base) << c.name;
        EXPECT_EQ(c.isAbstract, type->isAbstract) << c.name;
        EXPECT_EQ(c.isSealed, type->isSealed) << c.name;
    }

    // Two abstract classes behave differently here. Object has no factory at all, while
    // EditorExtension has one that returns null, so code that creates objects by type must check
    // both the factory pointer and its result.
    EXPECT_EQ(nullptr, TypeRecords::Object.factory);
    EXPECT_EQ(int32_t(sizeof(Object)), TypeRecords::Object.size);
    ASSERT_NE(nullptr, TypeRecords::EditorExtension.factory);
    EXPECT_EQ(nullptr, TypeRecords::EditorExtension.factory(kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(int32_t(sizeof(EditorExtension)), TypeRecords::EditorExtension.size);

    const TypeRecord* withAttribute[] = {&TypeRecords::TagManager,     &TypeRecords::Texture,
                                         &TypeRecords::Texture2D,      &TypeRecords::Cubemap,
                                         &TypeRecords::Texture2DArray, &TypeRecords::Texture3D,
                                         &TypeRecords::RenderTexture,  &TypeRecords::LowerResBlitTexture,
                                         &TypeRecords::Mesh,           &TypeRecords::ResourceManager,
                                         &TypeRecords::MonoScript,     &TypeRecords::NetworkManager,
                                         &TypeRecords::PreloadData,    &TypeRecords::CustomRenderTexture};
    // Counting the carriers over the whole type array complements the list: the list shows that
    // these 14 have the attribute, and the count shows that no other registered type does.
    int carriers = 0;
    for (int32_t i = 0; i < GetRuntimeTypeArray().count; ++i)
        if (GetRuntimeTypeArray().types[i]->HasAttribute(&TypeRecords::UnusedAssetCollectionAttribute))
            ++carriers;
    EXPECT_EQ(14, carriers);
    for (const TypeRecord* type : withAttribute)
        EXPECT_TRUE(type->HasAttribute(&TypeRecords::UnusedAssetCollectionAttribute)) << type->className;
    EXPECT_EQ(-1, TypeRecords::UnusedAssetCollectionAttribute.persistentTypeID);
}

// Mode 0 compares names exactly and mode 1 ignores case. The match is on the class name without
// its namespace, so "RectTransform" is found and "UI::RectTransform" is not. An unknown, empty or
// null name gives null, and so does the name that placeholder records carry.
TEST_F(EngineTypeRegistry, FindTypeByName)
{
    struct Case
    {
        const char* name;
        int mode;
        const TypeRecord* expected;
    } cases[] = {
        {"Transform", 0, &TypeRecords::Transform},
        {"transform", 1, &TypeRecords::Transform},
        {"transform", 0, nullptr},
        {"RectTransform", 0, &TypeRecords::UI_RectTransform},
        {"UI::RectTransform", 0, nullptr},
        {"Component", 0, &TypeRecords::Corva_Component},
        {"GAMEOBJECT", 1, &TypeRecords::GameObject},
        {"int", 0, &TypeRecords::Int},
        {"NoSuchClass", 1, nullptr},
        {"[UNREGISTERED]", 1, nullptr},
        {"", 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetTypeRegistry().FindTypeByName(c.name, c.mode)) << c.name << " mode " << c.mode;
    EXPECT_EQ(nullptr, GetTypeRegistry().FindTypeByName(nullptr, 0));
}

// Results are appended in ascending runtime index, the base itself first, and entries already in
// the array are kept. Mode 0 returns the whole range; mode 1 leaves out abstract classes.
TEST_F(EngineTypeRegistry, FindAllDerivedTypesOfBehaviour)
{
    for (int mode : {0, 1})
    {
        dynamic_array<const TypeRecord*> types;
        types.push_back(&TypeRecords::Void); // already there: stays in front
        GetTypeRegistry().FindAllDerivedTypes(&TypeRecords::Behaviour, types, mode);

        // Guards the reads of types[0] and types[1] that follow.
        ASSERT_GE(types.size(), 2u);
        EXPECT_EQ(&TypeRecords::Void, types[0]);
        const bool hasBehaviour = std::find(types.begin(), types.end(), &TypeRecords::Behaviour) != types.end();
        const bool hasCollider2D = std::find(types.begin(), types.end(), &TypeRecords::Collider2D) != types.end();
        const bool hasCamera = std::find(types.begin(), types.end(), &TypeRecords::Camera) != types.end();
        EXPECT_TRUE(hasCamera);
        for (size_t i = 1; i < types.size(); ++i)
        {
            EXPECT_TRUE(types[i]->IsDerivedFrom(&TypeRecords::Behaviour)) << types[i]->className;
            // The order check starts with the second result. Comparing the first with the Void
            // entry in front would fail, because Void is numbered above the whole Object range and
            // Behaviour has index 3.
            if (i > 1)
            {
                EXPECT_LT(types[i - 1]->runtimeTypeIndex, types[i]->runtimeTypeIndex);
            }
        }
        if (mode == 0)
        {
            EXPECT_EQ(&TypeRecords::Behaviour, types[1]);
            EXPECT_TRUE(hasCollider2D);
            // One for the Void entry already present and 24 for Behaviour's descendant count,
            // which includes Behaviour.
            EXPECT_EQ(1u + 24u, types.size());
        }
        else
        {
            // Behaviour, Collider2D, AudioBehaviour, GUIElement, Joint2D and AnchoredJoint2D are abstract.
            EXPECT_FALSE(hasBehaviour);
            EXPECT_FALSE(hasCollider2D);
            // The 24 classes of the range less the six abstract ones leave 18, plus the Void entry
            // in front.
            EXPECT_EQ(1u + 18u, types.size());
        }
    }
}

// A type derives from a base when its index lies in the base's range, so a registered type also
// derives from itself. TagManager at 92 is inside GameManager's 75 to 96 but outside
// EditorExtension's 1 to 74. The relation runs one way: Transform at 39 is not in the range of
// UI_RectTransform, which holds just 40.
TEST_F(EngineTypeRegistry, IsATestsOverRanges)
{
    struct Case
    {
        const TypeRecord* type;
        const TypeRecord* base;
        bool expected;
    } cases[] = {
        {&TypeRecords::UI_RectTransform, &TypeRecords::Transform, true},
        {&TypeRecords::UI_RectTransform, &TypeRecords::Corva_Component, true},
        {&TypeRecords::UI_RectTransform, &TypeRecords::UI_RectTransform, true},
        {&TypeRecords::Transform, &TypeRecords::UI_RectTransform, false},
        {&TypeRecords::GameObject, &TypeRecords::Corva_Component, false},
        {&TypeRecords::TagManager, &TypeRecords::GameManager, true},
        {&TypeRecords::TagManager, &TypeRecords::EditorExtension, false},
        {&TypeRecords::Int, &TypeRecords::Object, false},
        // Never registered: outside every range, with an empty range of its own.
        {&TypeRecords::CompositeCollider2D, &TypeRecords::Object, false},
        {&TypeRecords::Object, &TypeRecords::CompositeCollider2D, false},
        {&TypeRecords::CompositeCollider2D, &TypeRecords::CompositeCollider2D, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.type->IsDerivedFrom(c.base)) << c.type->className << " / " << c.base->className;
}

// The table has 89 pairs, but a pair counts as effective when both of its types are numbered,
// which leaves 30. The first, a middle and the last entry are then compared to pin the table's
// order as well as its size.
TEST_F(EngineTypeRegistry, RequirementPairsThatReadersApply)
{
    ComponentRequirementPairs pairs = GetComponentRequirementPairs();
    ASSERT_EQ(89u, pairs.count);
    std::vector<std::pair<std::string, std::string>> effective;
    for (size_t i = 0; i < pairs.count; ++i)
    {
        const ComponentRequirementPair& pair = pairs.pairs[i];
        // An unassigned index marks a class this build did not register. One such side is enough
        // to drop the pair.
        if (pair.type->runtimeTypeIndex == kRuntimeTypeIndexUnassigned ||
            pair.requiredType->runtimeTypeIndex == kRuntimeTypeIndexUnassigned)
            continue;
        effective.emplace_back(pair.type->className, pair.requiredType->className);
    }
    // Must be an assertion that ends the test, because front(), back() and element 22 are read
    // next.
    ASSERT_EQ(30u, effective.size());
    EXPECT_EQ(std::make_pair(std::string("Camera"), std::string("Transform")), effective.front());
    EXPECT_EQ(std::make_pair(std::string("Joint2D"), std::string("Rigidbody2D")), effective[22]);
    EXPECT_EQ(std::make_pair(std::string("AudioReverbZone"), std::string("Transform")), effective.back());
}

// Lookups by ID and by name are replaced independently. Two classes with ID 40 leave the later one
// under that ID, yet both remain findable by name. No indices are assigned here, as neither lookup
// depends on them.
TEST(TypeRegistry, DuplicatePersistentIDIsReportedOnceAndReplacesTheEarlierClass)
{
    LocalRegistry local;
    TypeRecord root, first, second;
    LogCapture capture;
    local.registry.RegisterType(MakeRegistration(root, "Root", 0, nullptr));
    local.registry.RegisterType(MakeRegistration(first, "FirstClass", 40, &root));
    local.registry.RegisterType(MakeRegistration(second, "SecondClass", 40, &root));

    const std::string text = capture.Text();
    // The short text counts conflict reports of any kind and the full text counts the expected
    // one. With both at 1, there was a single report and it names the new class first and the
    // earlier one in brackets.
    EXPECT_EQ(1, CountOccurrences(text, "conflicts with that of another class"));
    EXPECT_EQ(1, CountOccurrences(text, "ClassID 40 (SecondClass) conflicts with that of another class (FirstClass). "
                                        "Please resolve the conflict."));
    EXPECT_EQ(&second, local.registry.FindTypeByPersistentID(40));
    // Both keep their names.
    EXPECT_EQ(&first, local.registry.FindTypeByName("FirstClass", 0));
    EXPECT_EQ(&second, local.registry.FindTypeByName("SecondClass", 0));

    // A later class of the same name replaces the earlier one by name, silently.
    TypeRecord third;
    // A fresh capture keeps the ID conflict reported above out of the check. The third class uses
    // the free ID 41, so the name is all that collides.
    LogCapture quiet;
    local.registry.RegisterType(MakeRegistration(third, "FirstClass", 41, &root));
    EXPECT_EQ(&third, local.registry.FindTypeByName("FirstClass", 0));
    EXPECT_EQ("", quiet.Text());
}

// Classes are registered in a mixed order, some ahead of their base, to show that numbering
// depends on neither registration order nor persistent ID.
TEST(TypeRegistry, NumberingOrdersSiblingsByNameBytes)
{
    LocalRegistry local;
    TypeRecord root, beta, upperAlpha, zeta, lowerAlpha, zetaChild, loneRoot;
    local.registry.RegisterType(MakeRegistration(beta, "beta", 7, &root));
    local.registry.RegisterType(MakeRegistration(zetaChild, "Child", 8, &zeta));
    local.registry.RegisterType(MakeRegistration(upperAlpha, "Alpha", 5, &root));
    local.registry.RegisterType(MakeRegistration(loneRoot, "Lone", 100, nullptr));
    local.registry.RegisterType(MakeRegistration(zeta, "Zeta", 6, &root));
    local.registry.RegisterType(MakeRegistration(lowerAlpha, "alpha", 4, &root));
    local.registry.RegisterType(MakeRegistration(root, "Root", 0, nullptr));
    local.registry.AssignRuntimeTypeIndices();

    // Siblings sort by byte value, capitals before small letters: Alpha, Zeta, alpha, beta. Sorted
    // by ID, alpha with 4 would have come first. Zeta's child takes index 3 before the next
    // sibling gets 4. Root precedes Lone although "L" sorts below "R", so the order of the roots
    // does not follow their names.
    struct Case
    {
        const TypeRecord* type;
        uint32_t index;
        uint32_t descendants;
    } cases[] = {
        {&root, 0, 6},       {&upperAlpha, 1, 1}, {&zeta, 2, 2},     {&zetaChild, 3, 1},
        {&lowerAlpha, 4, 1}, {&beta, 5, 1},       {&loneRoot, 6, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.index, c.type->runtimeTypeIndex) << c.type->className;
        EXPECT_EQ(c.descendants, c.type->descendantCount) << c.type->className;
        EXPECT_EQ(c.type, local.types->types[c.index]);
    }
    EXPECT_EQ(7, local.types->count);
}

// Numbering gives Root 0, Other 1, Shape 2, Box 3 and Circle 4, which is the order of the expected
// lists. Root and Shape are abstract, so mode 1 omits them. A class without descendants yields
// itself in mode 0, and a null base yields nothing.
TEST(TypeRegistry, FindAllDerivedTypesOfAFixture)
{
    LocalRegistry local;
    TypeRecord root, shape, circle, box, other;
    local.registry.RegisterType(MakeRegistration(root, "Root", 0, nullptr, true));
    local.registry.RegisterType(MakeRegistration(shape, "Shape", 1, &root, true));
    local.registry.RegisterType(MakeRegistration(circle, "Circle", 2, &shape));
    local.registry.RegisterType(MakeRegistration(box, "Box", 3, &shape));
    local.registry.RegisterType(MakeRegistration(other, "Other", 4, &root));
    local.registry.AssignRuntimeTypeIndices();

    struct Case
    {
        const TypeRecord* base;
        int mode;
        std::vector<const TypeRecord*> expected;
    } cases[] = {
        {&shape, 0, {&shape, &box, &circle}},
        {&shape, 1, {&box, &circle}},
        {&root, 1, {&other, &box, &circle}},
        {&box, 0, {&box}},
        {nullptr, 0, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<const TypeRecord*> found;
        local.registry.FindAllDerivedTypes(c.base, found, c.mode);
        EXPECT_EQ(c.expected, std::vector<const TypeRecord*>(found.begin(), found.end()))
            << (c.base != nullptr ? c.base->className : "null") << " mode " << c.mode;
        if (c.base != nullptr)
        {
            // Room is expected for the whole range even where mode 1 returns fewer: for Root it
            // finds three types, but the capacity must be at least 5.
            EXPECT_GE(found.capacity(), c.base->descendantCount);
        }
    }
}

// FindTypeByPersistentIDLocked answers an unknown ID with a placeholder record that carries the
// ID, and returns the same record when asked again. Callers can therefore compare such pointers,
// but a non-null result does not prove that the class is registered.
TEST(TypeRegistry, PlaceholderLookups)
{
    LocalRegistry local;
    TypeRecord root;
    local.registry.RegisterType(MakeRegistration(root, "Root", 0, nullptr));
    // Gives Root a real range, so that the placeholder is tested against a numbered base further
    // down.
    local.registry.AssignRuntimeTypeIndices();

    const TypeRecord* placeholder = local.registry.FindTypeByPersistentIDLocked(777);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_STREQ("[UNREGISTERED]", placeholder->className);
    EXPECT_STREQ("", placeholder->classNamespace);
    EXPECT_EQ(777, placeholder->persistentTypeID);
    EXPECT_EQ(-1, placeholder->size);
    EXPECT_EQ(kRuntimeTypeIndexUnassigned, placeholder->runtimeTypeIndex);
    // A count of 0 makes an empty range, whereas a numbered class without descendants has 1.
    EXPECT_EQ(0u, placeholder->descendantCount);
    EXPECT_EQ(nullptr, placeholder->factory);
    EXPECT_EQ(nullptr, placeholder->base);
    EXPECT_FALSE(placeholder->IsDerivedFrom(&root));
    EXPECT_EQ(placeholder, local.registry.FindTypeByPersistentIDLocked(777));

    // Placeholders are not registered classes.
    EXPECT_EQ(nullptr, local.registry.FindTypeByPersistentID(777));
    EXPECT_EQ(nullptr, local.registry.FindTypeByName("[UNREGISTERED]", 1));
    // These two IDs get no placeholder, so even the lookup that otherwise creates one can return
    // null.
    for (int32_t reserved : {-1, -2})
    {
        EXPECT_EQ(nullptr, local.registry.FindTypeByPersistentIDLocked(reserved));
        EXPECT_EQ(nullptr, local.registry.FindTypeByPersistentID(reserved));
    }
}

// All threads ask for the same unregistered ID at the same moment.
TEST(TypeRegistry, OnePlaceholderForOneIDAcrossThreads)
{
    // One set of threads races through every round: each round a fresh
    // registry, released to all threads at once by the barrier.
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    std::vector<std::unique_ptr<LocalRegistry>> registries;
    // All registries exist before the first thread starts, so the threads read this vector while
    // nothing resizes it.
    for (int round = 0; round < kRounds; ++round)
        registries.push_back(std::make_unique<LocalRegistry>());
    // Each thread writes its own column, so no two threads share an element, and the main thread
    // reads after the joins.
    const TypeRecord* results[kRounds][kThreads] = {};
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The thread number is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    // The barrier resets itself once all eight threads have arrived, so one object
                    // serves all 50 rounds. The thread count must match the number it was built
                    // with, or the threads would wait forever.
                    start.arrive_and_wait();
                    results[round][t] = registries[round]->registry.FindTypeByPersistentIDLocked(5000 + round);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int round = 0; round < kRounds; ++round)
    {
        // The first thread's answer is the reference for the round; a different pointer in another
        // column would mean that a second record was made for the same ID.
        ASSERT_NE(nullptr, results[round][0]);
        for (const TypeRecord* result : results[round])
            EXPECT_EQ(results[round][0], result);
        EXPECT_EQ(5000 + round, results[round][0]->persistentTypeID);
    }
}

// Readers and writers of the placeholder map's lock mixed from many threads:
// each ID ends with exactly one record, whichever thread made it.
TEST(TypeRegistry, PlaceholderLockUnderStress)
{
    constexpr int kThreads = 8;
    constexpr int kIDs = 300;
    // Some strides share a factor with 300 and reach part of the IDs in one pass. Thread 7 steps
    // by 15 and sees 20 IDs per pass; the shift of 7 per pass brings it to the rest after 15
    // passes. With fewer passes than that, some of its entries would stay null and the final
    // comparison would fail.
    constexpr int kPasses = 20;
    LocalRegistry local;
    // One row per thread, sized up front, so threads write to separate elements without a lock.
    std::vector<std::vector<const TypeRecord*>> seen(kThreads, std::vector<const TypeRecord*>(kIDs));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int pass = 0; pass < kPasses; ++pass)
                {
                    for (int i = 0; i < kIDs; ++i)
                    {
                        // Threads walk the IDs in different orders and strides.
                        const int id = (i * (2 * t + 1) + pass * 7) % kIDs;
                        const TypeRecord* record = local.registry.FindTypeByPersistentIDLocked(10000 + id);
                        // The first answer is stored and later ones must equal it. A changed
                        // answer is replaced by Void's record, which matches no placeholder: in
                        // thread 0's row it fails the ID check, in another row the comparison with
                        // thread 0.
                        if (seen[t][id] == nullptr)
                            seen[t][id] = record;
                        else if (seen[t][id] != record)
                            seen[t][id] = &TypeRecords::Void; // marks a changed answer
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int id = 0; id < kIDs; ++id)
    {
        ASSERT_NE(nullptr, seen[0][id]);
        EXPECT_EQ(10000 + id, seen[0][id]->persistentTypeID);
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[0][id], seen[t][id]) << "ID " << id << " thread " << t;
    }
}

} // namespace

// A class declared and implemented the way engine classes are, bound to a
// record that the build's class list never registers.
namespace ClassMacroTest
{
// The C++ name and the record's name differ on purpose of the binding: the macro below it ties
// this class to the record StrippedClass, and that record is what GetType returns for its objects.
class ImplementedClass : public EditorExtension
{
    CORVA_DECLARE_OBJECT_CLASS(StrippedClass, EditorExtension)

public:
    ImplementedClass(MemLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    // Reading 42 back shows that the factory ran the constructor and did not just allocate memory.
    int value = 42;
};
// The bodies are empty because the test compares the addresses of these hooks and does not call
// them.
void InitializeImplementedClass() {}
void CleanupImplementedClass() {}
} // namespace ClassMacroTest

// The hooks are passed in the order initialize, post-initialize, cleanup. The null in the middle
// lets the test tell the three slots apart.
CORVA_IMPLEMENT_OBJECT_CLASS(ClassMacroTest::ImplementedClass, &ClassMacroTest::InitializeImplementedClass, nullptr,
                             &ClassMacroTest::CleanupImplementedClass);

namespace
{
TEST(ClassImplementation, SuppliesFactorySizeAndHooksForItsRecord)
{
    using ClassMacroTest::ImplementedClass;
    static_assert(std::is_same_v<ImplementedClass::Super, EditorExtension>);
    // The implementation is found by the address of its record, which works without the record
    // being registered. A record that no class was bound to gives null.
    const ClassImplementation* implementation = ClassImplementation::Find(&TypeRecords::StrippedClass);
    ASSERT_NE(nullptr, implementation);
    EXPECT_EQ(int32_t(sizeof(ImplementedClass)), implementation->size);
    EXPECT_EQ(&ClassMacroTest::InitializeImplementedClass, implementation->initializeHook);
    EXPECT_EQ(nullptr, implementation->postInitializeHook);
    EXPECT_EQ(&ClassMacroTest::CleanupImplementedClass, implementation->cleanupHook);
    EXPECT_EQ(nullptr, ClassImplementation::Find(&TypeRecords::SpriteTilingProperty));

    // Calls the factory directly, without a registry. The label passed in must come back from
    // GetMemoryLabel, and the test has to release the object itself.
    Object* object = implementation->factory(kMemDefault, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(&TypeRecords::StrippedClass, object->GetType());
    EXPECT_EQ(42, static_cast<ImplementedClass*>(object)->value);
    EXPECT_EQ(kMemDefault, object->GetMemoryLabel());
    DeleteObjectMemory(object);
}

// Hooks are plain functions without a context argument, so they reach the log through this
// pointer. It must be set before any hook runs, as the hooks dereference it unchecked.
std::vector<std::string>* s_HookLog = nullptr;
// Each ID instantiates a separate function, so the logged number tells whose hook was called.
template <int ID> void InitHook()
{
    s_HookLog->push_back("init " + std::to_string(ID));
}
template <int ID> void PostHook()
{
    s_HookLog->push_back("post " + std::to_string(ID));
}
template <int ID> void CleanupHook()
{
    s_HookLog->push_back("cleanup " + std::to_string(ID));
}

// Initialize and post-initialize hooks run by ascending persistent ID and cleanup hooks by
// descending ID, so classes are taken down in reverse. Registration happens in the order 30, 5, 1,
// 17 to show that it has no influence.
TEST(TypeRegistry, ClassHooksRunAscendingThenDescending)
{
    std::vector<std::string> log;
    s_HookLog = &log;
    LocalRegistry local;
    TypeRecord root, a, b, c, plain;
    local.registry.RegisterType(MakeRegistration(root, "Root", 0, nullptr));

    TypeRegistration ra = MakeRegistration(a, "A", 30, &root);
    ra.initializeHook = &InitHook<30>;
    ra.postInitializeHook = &PostHook<30>;
    ra.cleanupHook = &CleanupHook<30>;
    // Has no post-initialize hook, so 5 is absent from the "post" entries while its other two
    // hooks still run.
    TypeRegistration rb = MakeRegistration(b, "B", 5, &root);
    rb.initializeHook = &InitHook<5>;
    rb.cleanupHook = &CleanupHook<5>;
    TypeRegistration rc = MakeRegistration(c, "C", 17, &root);
    rc.initializeHook = &InitHook<17>;
    rc.postInitializeHook = &PostHook<17>;
    rc.cleanupHook = &CleanupHook<17>;
    local.registry.RegisterType(ra);
    local.registry.RegisterType(rb);
    // A class without any hooks must be passed over; its ID 1 would otherwise come first.
    local.registry.RegisterType(MakeRegistration(plain, "Plain", 1, &root));
    local.registry.RegisterType(rc);

    // The phases are separate calls, so all initialize hooks have finished before the first
    // post-initialize hook starts.
    local.registry.CallInitializeClassHooks();
    local.registry.CallPostInitializeClassHooks();
    local.registry.CallCleanupClassHooks();
    // The log is a local variable, so the pointer is cleared before the vector goes out of scope.
    s_HookLog = nullptr;

    const std::vector<std::string> expected = {"init 5",  "init 17",    "init 30",    "post 17",
                                               "post 30", "cleanup 30", "cleanup 17", "cleanup 5"};
    EXPECT_EQ(expected, log);
}
} // namespace

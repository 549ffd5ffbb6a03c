/*
 * Pins the order and content of the tables through which the engine registers its modules, its
 * native classes and its internal calls. The module and class tests walk a list by index next to a
 * table written out here, so an added, removed or moved entry fails until the table follows. The
 * internal calls are checked by rule instead: grouping by class, sorting by name, and agreement
 * with the method order of the loaded engine assembly.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/ImageConversionModule.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/RegistrationLists.h"
#include "Runtime/Network/WebRequestModule.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Platform/iOS/GameCenter.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace
{
TEST(RegistrationLists, ModulesRegisterInTheBuildsOrderEachWithItsThreeHooks)
{
    // The entries are function addresses, so both the set of modules and their positions are
    // compared.
    const ModuleRegistrar expected[] = {&RegisterLegacyAnimationModule,
                                        &RegisterAudioModule,
                                        &RegisterPhysicsModule,
                                        &RegisterPhysics2DModule,
                                        &TextRendering::RegisterTextRenderingModule,
                                        &RegisterIMGUIModule,
                                        &RegisterImageConversionModule,
                                        &RegisterWebRequestModule,
                                        &RegisterGameCenterModule};
    const ModuleRegistrarList list = GetStaticallyLinkedModules();
    // This must stop the test on a mismatch, because the loop indexes the expected table by the
    // list's count.
    ASSERT_EQ(list.count, std::size(expected));
    for (size_t i = 0; i < list.count; ++i)
    {
        EXPECT_EQ(list.registrars[i], expected[i]) << i;
        // A new set of callbacks for each registrar keeps the counts apart: every module must show
        // 1, where a shared set would show 2 after the second module.
        GlobalCallbacks callbacks{};
        list.registrars[i](callbacks);
        EXPECT_EQ(callbacks.moduleExtraHooks.GetNumRegistered(), 1u) << i;
        EXPECT_EQ(callbacks.moduleInitializeHooks.GetNumRegistered(), 1u) << i;
        EXPECT_EQ(callbacks.moduleCleanupHooks.GetNumRegistered(), 1u) << i;
    }
    // The pointers are compared and not the contents: both functions must give out the same array.
    EXPECT_EQ(GetModuleRegistrarList().registrars, list.registrars);
    EXPECT_EQ(GetModuleRegistrarList().count, list.count);

    // Image conversion's hooks have nothing to do and run without effect.
    GlobalCallbacks callbacks{};
    // The loop above only counts hooks, while here they are invoked, on a set that holds this one
    // module.
    RegisterImageConversionModule(callbacks);
    callbacks.moduleExtraHooks.Invoke();
    callbacks.moduleInitializeHooks.Invoke();
    callbacks.moduleCleanupHooks.Invoke();
}

TEST(RegistrationLists, EngineClassesRegisterNonObjectTypesFirstThenTheClassesWithTheirIDs)
{
    // The object model has to be up first, since the checks below read the type record behind each
    // list entry.
    EnsureObjectModelStarted();
    // clang-format off
    const std::pair<const char*, int32_t> expected[] = {
        {"int", 100000}, {"bool", 100001}, {"float", 100002}, {"void", 100011}, {"Polygon2D", 100010},
        {"Vector3f", 100005}, {"AudioMixerLiveUpdateBool", 100009}, {"AudioMixerLiveUpdateFloat", 100008},
        {"Collision", 100004}, {"Collision2D", 100007}, {"MonoObject", 100003}, {"RootMotionData", 100006},
        {"Behaviour", 8}, {"Corva::Component", 2}, {"EditorExtension", 18}, {"Camera", 20}, {"GameObject", 1},
        {"MeshFilter", 33}, {"Renderer", 25}, {"GUILayer", 92}, {"Mesh", 43}, {"NamedObject", 130},
        {"MonoBehaviour", 114}, {"Shader", 48}, {"Material", 21}, {"Sprite", 213}, {"SpriteAtlas", 1399865716}, {"SpriteRenderer", 212},
        {"TextAsset", 49}, {"Texture", 27}, {"Texture2D", 28}, {"RenderTexture", 84}, {"Transform", 4},
        {"UI::RectTransform", 224}, {"Rigidbody", 54}, {"Collider", 56}, {"BoxCollider", 65},
        {"SphereCollider", 135}, {"MeshCollider", 64}, {"CapsuleCollider", 136}, {"Rigidbody2D", 50},
        {"Collider2D", 53}, {"CircleCollider2D", 58}, {"BoxCollider2D", 61}, {"EdgeCollider2D", 68},
        {"PolygonCollider2D", 60}, {"Joint2D", 230}, {"AnchoredJoint2D", 229}, {"AudioClip", 83},
        {"SampleClip", 271}, {"AudioListener", 81}, {"AudioBehaviour", 180}, {"AudioSource", 82},
        {"Animation", 111}, {"Animator", 95}, {"TextRenderingPrivate::GUIText", 132}, {"GUIElement", 133},
        {"TextRendering::Font", 128}, {"PhysicMaterial", 134}, {"PhysicsMaterial2D", 62}, {"MeshRenderer", 23},
        {"AnimationClip", 74}, {"Motion", 207}, {"Avatar", kAvatarClassID}, {"AvatarMask", kAvatarMaskClassID},
        {"RuntimeAnimatorController", kRuntimeAnimatorControllerClassID}, {"SpringJoint2D", 231}, {"PreloadData", 150}, {"Cubemap", 89},
        {"Texture3D", 117}, {"Texture2DArray", 187}, {"LowerResBlitTexture", 1480428607}, {"MonoScript", 115},
        {"NetworkManager", 149}, {"GlobalGameManager", 6}, {"GameManager", 9}, {"AudioManager", 11},
        {"PhysicsManager", 55}, {"PlayerSettings", 129}, {"BuildSettings", 141}, {"InputManager", 13},
        {"RuntimeInitializeOnLoadManager", 300}, {"TimeManager", 5}, {"TagManager", 78}, {"GraphicsSettings", 30},
        {"DelayedCallManager", 98}, {"QualitySettings", 47}, {"ResourceManager", 147}, {"MonoManager", 116},
        {"MasterServerInterface", 155}, {"Physics2DSettings", 19}, {"ScriptMapper", 94}, {"RenderSettings", 104},
        {"LevelGameManager", 3}, {"LightmapSettings", 157}, {"FlareLayer", 124}, {"AudioReverbZone", 167},
    };
    // clang-format on
    ASSERT_EQ(GetEngineClassListCount(), std::size(expected));
    // Position counts here and not the ID: in the table "void" with 100011 stands before
    // "Polygon2D" with 100010. The count was asserted above, so every index is valid in both
    // lists.
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const EngineClassListEntry entry = GetEngineClassListEntry(i);
        // The namespace may be null, which is turned into an empty string because a std::string
        // must not be built from null. "UI" and "RectTransform" become "UI::RectTransform", while
        // a class without a namespace keeps its bare name.
        const std::string nameSpace = entry.record->classNamespace != nullptr ? entry.record->classNamespace : "";
        const std::string name = nameSpace.empty() ? entry.name : nameSpace + "::" + entry.name;
        EXPECT_EQ(name, expected[i].first) << i;
        // The ID is held both in the list entry and in the type record, and the two must agree
        // with the table.
        EXPECT_EQ(entry.persistentTypeID, expected[i].second) << name;
        EXPECT_EQ(entry.record->persistentTypeID, expected[i].second) << name;
    }
}

std::string Lower(std::string text)
{
    // The character is taken as unsigned because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Finds a managed class of the engine assembly by its full name, or returns null when that image
// is not loaded.
const Nakri::ClassInfo* FindEngineClass(const std::string& fullName)
{
    // The last dot separates namespace and class, so "A.B.C" is looked up as class "C" in "A.B". A
    // name without a dot would be passed whole as both parts.
    const size_t dot = fullName.rfind('.');
    for (const Nakri::Image* image : Nakri::GetLoadedImages())
        if (image->GetName() == kCorvaEngineImageName)
            return image->FindClass(fullName.substr(0, dot).c_str(), fullName.substr(dot + 1).c_str());
    return nullptr;
}

TEST(RegistrationLists, InternalCallsGoClassByClassInNameOrderThenInMethodOrder)
{
    const InternalCallList list = GetInternalCallList();
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_GT(list.count, 0u);
    std::vector<std::string> classes;
    std::string previousClass;
    // One below the first index, so a class may start with its method 0.
    int previousMethod = -1;
    for (size_t i = 0; i < list.count; ++i)
    {
        const std::string name = list.calls[i].name;
        const size_t separator = name.find("::");
        ASSERT_NE(separator, std::string::npos) << name;
        // The names carry no parameter list; the lookup with a signature at the end of the loop
        // relies on that.
        EXPECT_EQ(name.find('('), std::string::npos) << name;
        const std::string klass = name.substr(0, separator);
        const std::string method = name.substr(separator + 2);
        // A new class begins. One that was left and comes back later is already in the list of
        // seen classes, which catches calls of a class that are not kept together.
        if (klass != previousClass)
        {
            // Each class once, in case-insensitive order of its full name.
            EXPECT_EQ(std::find(classes.begin(), classes.end(), klass), classes.end()) << klass;
            // The first class has no predecessor, and back() on an empty vector is undefined.
            if (!classes.empty())
            {
                // The order is strict, so two neighbouring class names that differ only in case
                // would fail as well.
                EXPECT_LT(Lower(classes.back()), Lower(klass)) << klass;
            }
            classes.push_back(klass);
            previousClass = klass;
            // Method indices start over with every class, so the last index of the previous class
            // must not be carried along.
            previousMethod = -1;
        }
        // The class's methods in their declaration order, where the engine
        // assembly has the class and the method.
        if (const Nakri::ClassInfo* managed = FindEngineClass(klass))
        {
            const std::vector<const Nakri::MethodInfo*>& methods = managed->GetMethods();
            // Matching is by name alone, so overloads all lead to the first method of that name.
            const auto found = std::find_if(methods.begin(), methods.end(),
                                            [&](const Nakri::MethodInfo* m) { return m->GetName() == method; });
            // A method the assembly lacks is passed over and leaves the last index as it was.
            // Indices 2, none, 5 are fine, while 5 followed by 2 fails.
            if (found != methods.end())
            {
                const int index = int(found - methods.begin());
                EXPECT_GT(index, previousMethod) << name;
                previousMethod = index;
            }
        }
        // Registered before the runtime started, found by the name alone.
        EXPECT_EQ(Nakri::LookupInternalCall(name.c_str()), list.calls[i].function) << name;
        // The same signature is appended to every name, whatever the method really takes, so the
        // lookup has to fall back to the part before the parenthesis.
        EXPECT_EQ(Nakri::LookupInternalCall((name + "(System.Int32)").c_str()), list.calls[i].function) << name;
    }
}
} // namespace

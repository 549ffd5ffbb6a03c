/*
 * Checks how the objects loaded by an asset bundle request are narrowed to the type it asked for,
 * first through the native manager and then through the scripting bindings. Both tests fill a
 * request's list of instance IDs by hand and queue it with the preload manager without running it,
 * so the first read has to complete it. The tests hold their own reference to a request and
 * release it at the end.
 */
#include "Runtime/SceneManager/AssetBundleRequest.h"

#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mono/Bindings/SceneResourceBindings.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/SceneManager/AssetBundleManager.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace ScriptBehaviourTests;

struct MatchCase
{
    const char* name;
    // A function and not the class itself, so the class is looked up when the test body runs
    // rather than when the parameters are built.
    const Nakri::ClassInfo* (*requested)();
    // Of "Script" (the behaviour) and "Transform", in the request's order.
    std::vector<std::string> matches;
};

class AssetBundleRequestTest : public ScriptSceneTest, public testing::WithParamInterface<MatchCase>
{
};

std::string Describe(const Object* object)
{
    if (object == nullptr)
        return "null";
    // Whatever isn't a transform reads as "Script", so a game object let through by mistake shows
    // up as an extra entry.
    return object->Is<Transform>() ? "Transform" : "Script";
}

// A queued request not yet run: reading it completes it first. Its loaded
// objects hold a behaviour, nothing, a destroyed object and a transform.
TEST_P(AssetBundleRequestTest, TheMatchesOfTheRequestedTypeComeInOrder)
{
    const MatchCase& c = GetParam();
    GameObject* ship = NewGameObject("Ship");
    MonoBehaviour* script = AddScript(*ship, Lifecycle::StaticClass());
    ASSERT_NE(nullptr, script);
    GameObject* gone = NewGameObject("Gone");
    // Read while the transform still exists; after the destruction below the ID leads to nothing.
    const int32_t goneID = gone->GetTransformPtr()->GetInstanceID();
    DestroyObjectChecked(gone);

    AssetBundleRequest* request =
        CORVA_NEW(AssetBundleRequest, kMemFile)(kMemFile, GetScriptingSystemType(c.requested()));
    // Four IDs go in, but 0 and the destroyed transform's resolve to no object, so a case can
    // expect two matches at most.
    for (int32_t id : {script->GetInstanceID(), 0, goneID, ship->GetTransformPtr()->GetInstanceID()})
        request->GetLoadedObjects().push_back(id);
    GetPreloadManager().AddOperation(request);
    ASSERT_FALSE(request->IsDone());

    AssetBundleManager& bundles = GetAssetBundleManager();
    dynamic_array<Object*> all(kMemTempAlloc);
    // A stale entry: were it kept, the Component case would read Script, Script, Transform instead
    // of Script, Transform.
    all.push_back(ship);
    bundles.GetLoadedAssets(*request, all);
    EXPECT_TRUE(request->IsDone());
    std::vector<std::string> described;
    for (Object* object : all)
        described.push_back(Describe(object));
    EXPECT_EQ(c.matches, described) << "the output is cleared first";
    // The single asset is the first match in the request's order, or null when there is none.
    EXPECT_EQ(c.matches.empty() ? "null" : c.matches.front(), Describe(bundles.GetLoadedAsset(*request)));
    request->Release();
}

// The scripting API's view: the request's wrapper hands out the matches'
// wrappers; another kind of operation under the wrapper gives nothing.
TEST_F(ScriptSceneTest, AnAssetBundleRequestsWrapperGivesTheMatchesWrappers)
{
    GameObject* ship = NewGameObject("Ship");
    MonoBehaviour* script = AddScript(*ship, Lifecycle::StaticClass());
    ASSERT_NE(nullptr, script);
    AssetBundleRequest* request = CORVA_NEW(AssetBundleRequest, kMemFile)(
        kMemFile, GetScriptingSystemType(CorvaEngine::Component::StaticClass()));
    // The game object comes first but is no component, so the single asset must be the transform,
    // and the array holds 2 elements for 3 IDs.
    for (int32_t id : {ship->GetInstanceID(), ship->GetTransformPtr()->GetInstanceID(), script->GetInstanceID()})
        request->GetLoadedObjects().push_back(id);
    GetPreloadManager().AddOperation(request);

    auto* wrapper = static_cast<CorvaEngine::AssetBundleRequest*>(
        NewScriptingObject(CorvaEngine::AssetBundleRequest::StaticClass()));
    ASSERT_NE(nullptr, wrapper);
    wrapper->m_Ptr.value = request;
    EXPECT_EQ(GetOrCreateScriptingWrapper(ship->GetTransformPtr()), AssetBundleRequest_get_asset(wrapper));
    EXPECT_TRUE(request->IsDone());
    Nakri::Array<CorvaEngine::Object*>* all = AssetBundleRequest_get_allAssets(wrapper);
    ASSERT_NE(nullptr, all);
    ASSERT_EQ(2, all->GetLength());
    EXPECT_EQ(GetOrCreateScriptingWrapper(ship->GetTransformPtr()), (*all)[0]);
    EXPECT_EQ(GetOrCreateScriptingWrapper(script), (*all)[1]);

    AsyncOperation* other = CORVA_NEW(LoadOperation, kMemFile)(kMemFile);
    wrapper->m_Ptr.value = other;
    // A missing single asset is null, while missing assets give an empty array, which a script can
    // loop over without a null test.
    EXPECT_EQ(nullptr, AssetBundleRequest_get_asset(wrapper));
    all = AssetBundleRequest_get_allAssets(wrapper);
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(0, all->GetLength());
    // The test keeps its references; the wrapper's finalizer must not drop them.
    wrapper->m_Ptr.value = nullptr;
    other->Release();
    request->Release();
}

// The case names become part of the test names, which allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Types, AssetBundleRequestTest,
    testing::Values(MatchCase{"Object", &CorvaEngine::Object::StaticClass, {"Script", "Transform"}},
                    MatchCase{"Component", &CorvaEngine::Component::StaticClass, {"Script", "Transform"}},
                    MatchCase{"ScriptClass", &Lifecycle::StaticClass, {"Script"}},
                    MatchCase{"UnrelatedClass", &CorvaEngine::ScriptableObject::StaticClass, {}},
                    MatchCase{"NoType", [] { return static_cast<const Nakri::ClassInfo*>(nullptr); }, {}}),
    [](const testing::TestParamInfo<MatchCase>& info) { return info.param.name; });
} // namespace

/*
 * Describes the tween engine's types to the managed runtime through an image builder. Most types
 * give only their attributes; two enums also list named constants, and the two delegate types list
 * their Invoke method. The member properties, the manager and the path component are handed to
 * registration functions of their own. A type added to the engine needs an entry here or in one of
 * those functions to be listed.
 */
#include "Game/Tween/TweenEngineClasses.h"

#include "Game/Tween/Easing.h"
#include "Game/Tween/MemberTweenProperties.h"
#include "Game/Tween/PathComponent.h"
#include "Game/Tween/PathTweenProperties.h"
#include "Game/Tween/Spline.h"
#include "Game/Tween/SplineSolver.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenCollection.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Game/Tween/TweenProperties.h"
#include "Game/Tween/TweenShortcuts.h"
#include "Game/Tween/TweenUtils.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <utility>

namespace TweenEngine
{
namespace
{
using CorvaEngine::ValueRules::kEnumConstant;

constexpr const char* kEaseTypeNames[kEaseTypeCount] = {
    "Linear",       "SineIn",     "SineOut",   "SineInOut", "QuadIn",     "QuadOut",   "QuadInOut", "CubicIn",
    "CubicOut",     "CubicInOut", "QuartIn",   "QuartOut",  "QuartInOut", "QuintIn",   "QuintOut",  "QuintInOut",
    "ExpoIn",       "ExpoOut",    "ExpoInOut", "CircIn",    "CircOut",    "CircInOut", "ElasticIn", "ElasticOut",
    "ElasticInOut", "Punch",      "BackIn",    "BackOut",   "BackInOut",  "BounceIn",  "BounceOut", "BounceInOut"};

// The named constants, so that an ease type prints by name.
template <std::size_t... I> void AddEaseTypeConstants(Nakri::ClassBuilder<EaseType>& builder, std::index_sequence<I...>)
{
    (builder.StaticField(kEaseTypeNames[I], &kEnumConstant<EaseType(I)>), ...);
}
} // namespace

// Base classes stand ahead of the classes derived from them, as with TweenBase, TweenCollection
// and then TweenChain; keep a new entry in that order.
void RegisterTweenEngineClasses(Nakri::ImageBuilder& image)
{
    using Nakri::kTypeAbstract;
    using Nakri::kTypePublic;
    using Nakri::kTypeSealed;
    // Kept in a variable because AddEaseTypeConstants takes the builder by non-const reference,
    // which a temporary cannot bind to.
    Nakri::ClassBuilder<EaseType> easeType = image.Class<EaseType>();
    easeType.TypeAttributes(kTypePublic);
    // The index sequence turns into one StaticField call per name at compile time. A plain loop
    // could not do this, since the value is a template argument of kEnumConstant.
    AddEaseTypeConstants(easeType, std::make_index_sequence<kEaseTypeCount>());
    // Names and values are paired by hand here, so unlike the ease types the order of these lines
    // does not affect which name a state gets.
    image.Class<TweenState>()
        .TypeAttributes(kTypePublic)
        .StaticField("Running", &kEnumConstant<TweenState::Running>)
        .StaticField("Paused", &kEnumConstant<TweenState::Paused>)
        .StaticField("Complete", &kEnumConstant<TweenState::Complete>)
        .StaticField("Destroyed", &kEnumConstant<TweenState::Destroyed>);
    // This enum and the four after it register no constants, so their values have no names in the
    // description.
    image.Class<LoopType>().TypeAttributes(kTypePublic);
    image.Class<UpdateType>().TypeAttributes(kTypePublic);
    image.Class<DuplicatePropertyRule>().TypeAttributes(kTypePublic);
    image.Class<TweenLogLevel>().TypeAttributes(kTypePublic);
    image.Class<ShakeType>().TypeAttributes(kTypePublic);
    // Invoke is registered by name as a public virtual method on a sealed class, the shape that
    // .NET gives its delegates. TweenCallback below follows suit.
    image.Class<EaseFunction>()
        .TypeAttributes(kTypePublic | kTypeSealed)
        .Method<&EaseFunction::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<TweenCallback>()
        .TypeAttributes(kTypePublic | kTypeSealed)
        .Method<&TweenCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<Easing>().TypeAttributes(kTypePublic);
    image.Class<TweenUtils>().TypeAttributes(kTypePublic);
    // Abstract marks a type that serves only as a base; the same flag is on TweenCollection, the
    // property bases and SplineSolver.
    image.Class<TweenBase>().TypeAttributes(kTypePublic | kTypeAbstract);
    image.Class<Tween>().TypeAttributes(kTypePublic);
    image.Class<TweenCollectionItem>().TypeAttributes(kTypePublic);
    image.Class<TweenCollection>().TypeAttributes(kTypePublic | kTypeAbstract);
    image.Class<TweenChain>().TypeAttributes(kTypePublic);
    image.Class<TweenFlow>().TypeAttributes(kTypePublic);
    image.Class<TweenConfig>().TypeAttributes(kTypePublic);
    image.Class<TweenCollectionConfig>().TypeAttributes(kTypePublic);
    image.Class<TweenProperty>().TypeAttributes(kTypePublic | kTypeAbstract);
    image.Class<Vector3TweenPropertyBase>().TypeAttributes(kTypePublic | kTypeAbstract);
    image.Class<ColorTweenPropertyBase>().TypeAttributes(kTypePublic | kTypeAbstract);
    image.Class<QuaternionTweenPropertyBase>().TypeAttributes(kTypePublic | kTypeAbstract);
    // From here on come the concrete properties, the classes that TweenConfig's methods create.
    image.Class<PositionTweenProperty>().TypeAttributes(kTypePublic);
    image.Class<ScaleTweenProperty>().TypeAttributes(kTypePublic);
    image.Class<EulerAnglesTweenProperty>().TypeAttributes(kTypePublic);
    image.Class<RotationTweenProperty>().TypeAttributes(kTypePublic);
    image.Class<QuaternionRotationTweenProperty>().TypeAttributes(kTypePublic);
    image.Class<MaterialColorTweenProperty>().TypeAttributes(kTypePublic);
    image.Class<ShakeTweenProperty>().TypeAttributes(kTypePublic);
    image.Class<PositionPathTweenProperty>().TypeAttributes(kTypePublic);
    image.Class<ScalePathTweenProperty>().TypeAttributes(kTypePublic);
    image.Class<Vector3PathMemberTweenProperty>().TypeAttributes(kTypePublic);
    image.Class<SplineSolver>().TypeAttributes(kTypePublic | kTypeAbstract);
    image.Class<StraightLineSolver>().TypeAttributes(kTypePublic);
    image.Class<QuadraticBezierSolver>().TypeAttributes(kTypePublic);
    image.Class<CubicBezierSolver>().TypeAttributes(kTypePublic);
    image.Class<CatmullRomSolver>().TypeAttributes(kTypePublic);
    image.Class<Spline>().TypeAttributes(kTypePublic);
    RegisterMemberTweenProperties(image);
    // Register adds the manager's private Update, LateUpdate, FixedUpdate and OnApplicationQuit by
    // name; the first three start the walk over the tweens of their kind.
    TweenManager::Register(image.Class<TweenManager>());
    image.Class<TweenShortcuts>().TypeAttributes(kTypePublic);
    // Receives the whole image, not a single class builder as the manager does, so it makes its
    // own class entries.
    PathComponent::Register(image);
}
} // namespace TweenEngine

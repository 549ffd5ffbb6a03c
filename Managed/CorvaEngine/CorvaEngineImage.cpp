/*
 * Builds the class list of the engine assembly by calling the registration function of one
 * scripting type after another on a single image builder. Other units can contribute classes: they
 * hand a function to AddCorvaEngineClasses, which keeps it in a fixed table, and the table is run
 * once the built-in classes are done. Contributions must therefore be added before
 * RegisterCorvaEngineImage runs. A new engine class becomes part of the assembly only through a
 * call in this list, through a grouped function called from it, or through an added list.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"

#include "Managed/CorvaEngine/Animation.h"
#include "Managed/CorvaEngine/Audio/AudioPlayables.h"
#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Managed/CorvaEngine/Animator.h"
#include "Managed/CorvaEngine/AnimatorRecords.h"
#include "Managed/CorvaEngine/ApiAttributes.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/AttributeHelperEngine.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/BitStream.h"
#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/ClassLibraryInitializer.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Collider2D.h"
#include "Managed/CorvaEngine/Collision2D.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/ContactFilter2D.h"
#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/CorvaEvent.h"
#include "Managed/CorvaEngine/CorvaException.h"
#include "Managed/CorvaEngine/CorvaLogWriter.h"
#include "Managed/CorvaEngine/CorvaSynchronizationContext.h"
#include "Managed/CorvaEngine/DataOnlyTypes.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/DefaultLogger.h"
#include "Managed/CorvaEngine/Font.h"
#include "Managed/CorvaEngine/GUIElement.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Gizmos.h"
#include "Managed/CorvaEngine/Gradient.h"
#include "Managed/CorvaEngine/IMGUI/Event.h"
#include "Managed/CorvaEngine/IMGUI/GUI.h"
#include "Managed/CorvaEngine/IMGUI/GUILayout.h"
#include "Managed/CorvaEngine/IMGUI/GUILayoutEntry.h"
#include "Managed/CorvaEngine/IMGUI/GUISkin.h"
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Managed/CorvaEngine/IMGUI/GUIUtility.h"
#include "Managed/CorvaEngine/ImageConversion.h"
#include "Managed/CorvaEngine/Input.h"
#include "Managed/CorvaEngine/Joint2D.h"
#include "Managed/CorvaEngine/Keyframe.h"
#include "Managed/CorvaEngine/LayerMask.h"
#include "Managed/CorvaEngine/ListenerCallback.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Matrix4x4.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/NetworkMessageInfo.h"
#include "Managed/CorvaEngine/Networking/PlayerConnection.h"
#include "Managed/CorvaEngine/Networking/WWW.h"
#include "Managed/CorvaEngine/Networking/WebRequestShells.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Physics.h"
#include "Managed/CorvaEngine/Physics2D.h"
#include "Managed/CorvaEngine/PlayableHandle.h"
#include "Managed/CorvaEngine/Playables/AnimationPlayables.h"
#include "Managed/CorvaEngine/Playables/AnimatorControllerPlayable.h"
#include "Managed/CorvaEngine/Playables/Playable.h"
#include "Managed/CorvaEngine/Playables/PlayableAsset.h"
#include "Managed/CorvaEngine/Playables/PlayableBehaviour.h"
#include "Managed/CorvaEngine/PlayerPrefs.h"
#include "Managed/CorvaEngine/PropertyName.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Ray.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/RectOffset.h"
#include "Managed/CorvaEngine/RemoteSettings.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Resolution.h"
#include "Managed/CorvaEngine/Resources.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/RuntimeHandles.h"
#include "Managed/CorvaEngine/SceneManager.h"
#include "Managed/CorvaEngine/Screen.h"
#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Managed/CorvaEngine/SendMouseEvents.h"
#include "Managed/CorvaEngine/SerializationAttributes.h"
#include "Managed/CorvaEngine/Shader.h"
#include "Managed/CorvaEngine/SkeletonBone.h"
#include "Managed/CorvaEngine/SocialPlatforms/GameCenterPlatform.h"
#include "Managed/CorvaEngine/SocialPlatforms/SocialData.h"
#include "Managed/CorvaEngine/Sprite.h"
#include "Managed/CorvaEngine/StackTraceUtility.h"
#include "Managed/CorvaEngine/StateMachineBehaviour.h"
#include "Managed/CorvaEngine/SystemInfo.h"
#include "Managed/CorvaEngine/TextAsset.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/TouchScreenKeyboard.h"
#include "Managed/CorvaEngine/TrackedReference.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/UnhandledExceptionHandler.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Managed/CorvaEngine/iOSDevice.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Report.h"

#include <cstddef>

namespace
{
// A fixed array needs no allocation and no constructor, so it can be used before the runtime
// exists.
constexpr size_t kMaxClassLists = 32;
// With constinit the table and its count are ready before any dynamic initialiser runs. A unit may
// thus add its list from a static initialiser without depending on the order in which units are
// initialised.
constinit CorvaEngineClassList s_ClassLists[kMaxClassLists] = {};
// Entries below this index are filled and the rest are null; it grows by one for each accepted
// list and never shrinks.
constinit size_t s_ClassListCount = 0;
} // namespace

// The list must not be null, since it is later called without a test. The same function added
// twice is stored twice and runs twice. The table and count have no lock, so additions have to
// come from one thread at a time.
void AddCorvaEngineClasses(CorvaEngineClassList list)
{
    // Tested before the store, so index 31 is the last one written. A thirty-third list is
    // reported and dropped, and the count stays at 32. The empty first argument of the macro
    // stands for the missing return value of a void function.
    if (s_ClassListCount >= kMaxClassLists)
        NAKRI_ERROR_RETURN(, "The engine assembly takes at most %zu class lists", kMaxClassLists);
    // Stores at the old count and then raises it, which keeps the lists in the order they were
    // added.
    s_ClassLists[s_ClassListCount++] = list;
}

// Counts accepted lists only; one refused because the table was full is not included. Comparing it
// with the expected number shows whether any addition was lost.
unsigned AddedCorvaEngineClassListCount()
{
    return unsigned(s_ClassListCount);
}

// Each type is registered in one of two forms. Where Register takes a class builder, the builder
// is opened here with image.Class; where it takes the image, the type opens its own builder, or
// several when it registers related classes too. The using directive stays inside the function, so
// engine names such as Object do not leak into the global namespace.
void RegisterCorvaEngineImage(Nakri::ImageBuilder& image)
{
    using namespace CorvaEngine;
    // A free function, as are the other calls that start with Register; each may cover several
    // types in one call.
    RegisterHideFlags(image);
    // The root of the engine's own objects, not System::Object; the using directive above makes
    // the short name mean the engine's class.
    Object::Register(image.Class<Object>());
    Component::Register(image.Class<Component>());
    Behaviour::Register(image.Class<Behaviour>());
    Transform::Register(image.Class<Transform>());
    // A nested type needs a call of its own, placed here right after the type that contains it.
    // Collision and its enumerator follow the same pattern.
    Transform::Enumerator::Register(image.Class<Transform::Enumerator>());
    RectTransform::Register(image);
    RegisterSpace(image);
    GameObject::Register(image.Class<GameObject>());
    PhysicsMaterial2D::Register(image.Class<PhysicsMaterial2D>());
    PhysicMaterial::Register(image.Class<PhysicMaterial>());
    Rigidbody::Register(image.Class<Rigidbody>());
    Collider::Register(image.Class<Collider>());
    BoxCollider::Register(image.Class<BoxCollider>());
    SphereCollider::Register(image.Class<SphereCollider>());
    MeshCollider::Register(image.Class<MeshCollider>());
    CapsuleCollider::Register(image.Class<CapsuleCollider>());
    RaycastHit::Register(image);
    ContactPoint::Register(image);
    Collision::Register(image.Class<Collision>());
    Collision::Enumerator::Register(image.Class<Collision::Enumerator>());
    ControllerColliderHit::Register(image.Class<ControllerColliderHit>());
    Physics::Register(image);
    Collider2D::Register(image.Class<Collider2D>());
    BoxCollider2D::Register(image.Class<BoxCollider2D>());
    CircleCollider2D::Register(image.Class<CircleCollider2D>());
    EdgeCollider2D::Register(image.Class<EdgeCollider2D>());
    PolygonCollider2D::Register(image.Class<PolygonCollider2D>());
    Rigidbody2D::Register(image.Class<Rigidbody2D>());
    // The enums have their own function, so registering the Rigidbody2D class alone would leave
    // them out.
    RegisterRigidbody2DEnums(image);
    Joint2D::Register(image.Class<Joint2D>());
    AnchoredJoint2D::Register(image.Class<AnchoredJoint2D>());
    RaycastHit2D::Register(image);
    Ray::Register(image);
    ContactPoint2D::Register(image);
    Collision2D::Register(image);
    // The filter's legacy factory reads a setting from Physics2D, but only when a script calls it,
    // so it does not matter that Physics2D is registered on the next line.
    ContactFilter2D::Register(image);
    Physics2D::Register(image);
    NetworkPlayer::Register(image);
    NetworkViewID::Register(image);
    NetworkMessageInfo::Register(image);
    BitStream::Register(image);
    RegisterPrimitiveType(image);
    RegisterComponentSupport(image);
    MonoBehaviour::Register(image.Class<MonoBehaviour>());
    ScriptableObject::Register(image.Class<ScriptableObject>());
    // From here to SharedBetweenAnimatorsAttribute come mostly attribute classes, which scripts
    // and other engine classes put on types and fields.
    ComponentRequirement::Register(image.Class<ComponentRequirement>());
    SingleComponentPerObject::Register(image.Class<SingleComponentPerObject>());
    EditModeScript::Register(image.Class<EditModeScript>());
    DefaultExecutionOrder::Register(image.Class<DefaultExecutionOrder>());
    ComponentMenuPath::Register(image.Class<ComponentMenuPath>());
    AssemblyIsEditorAssembly::Register(image.Class<AssemblyIsEditorAssembly>());
    // The event base class registered further down puts this attribute on two of its fields, and
    // FormerlySerializedAsAttribute on one of them.
    SerializeField::Register(image.Class<SerializeField>());
    SerializePrivateVariables::Register(image.Class<SerializePrivateVariables>());
    PreferBinarySerialization::Register(image.Class<PreferBinarySerialization>());
    Serialization::FormerlySerializedAsAttribute::Register(image.Class<Serialization::FormerlySerializedAsAttribute>());
    SharedBetweenAnimatorsAttribute::Register(image.Class<SharedBetweenAnimatorsAttribute>());
    // CorvaEventBase lists this interface as one it implements, and its registration comes later
    // in this function.
    ISerializationCallbackReceiver::Register(image);
    AttributeHelperEngine::Register(image.Class<AttributeHelperEngine>());
    Vector2::Register(image);
    Vector3::Register(image);
    Vector4::Register(image);
    Quaternion::Register(image);
    Matrix4x4::Register(image);
    Keyframe::Register(image);
    Rect::Register(image);
    Color::Register(image);
    Color32::Register(image);
    Bounds::Register(image);
    LayerMask::Register(image);
    PropertyName::Register(image);
    CorvaException::Register(image);
    DebugLogHandler::Register(image);
    DefaultLogger::Register(image);
    Debug::Register(image);
    CorvaLogWriter::Register(image);
    ClassLibraryInitializer::Register(image);
    StackTraceUtility::Register(image);
    UnhandledExceptionHandler::Register(image);
    CorvaSynchronizationContext::Register(image);
    // The base of both Coroutine and AsyncOperation, listed ahead of them.
    YieldInstruction::Register(image);
    Coroutine::Register(image);
    // Has to be in the image although scripts never name it, because the native coroutine code
    // finds its methods by name.
    SetupCoroutine::Register(image);
    // Brings in AssetBundleCreateRequest and AssetBundleRequest as well, which is why neither has
    // a line here.
    AsyncOperation::Register(image);
    RegisterRuntimeHandleClasses(image);
    RegisterApiAttributes(image);
    RectOffset::Register(image);
    Event::Register(image);
    GUIContent::Register(image);
    GUIStyle::Register(image);
    GUISettings::Register(image);
    GUISkin::Register(image);
    GUITargetAttribute::Register(image);
    GUILayoutOption::Register(image);
    GUILayoutEntry::Register(image);
    GUILayoutGroup::Register(image);
    GUIWordWrapEntry::Register(image);
    GUILayoutUtility::Register(image);
    GUI::Register(image);
    // One call for the whole group; a class added to it is registered inside that function and
    // needs no line here.
    Networking::RegisterWebRequestShells(image);
    WWW::Register(image);
    UrlEscaper::Register(image);
    AnimationCurve::Register(image);
    AnimatorStateInfo::Register(image);
    AnimatorClipInfo::Register(image);
    AnimationEvent::Register(image);
    Gradient::Register(image);
    Random::Register(image);
    Time::Register(image);
    WallClock::Register(image);
    SystemInfo::Register(image);
    // The iOS types are registered without any platform condition in this function, so the
    // assembly lists them in every build that compiles it.
    iOS::Device::Register(image);
    iOS::LocalNotification::Register(image);
    iOS::RemoteNotification::Register(image);
    TextAsset::Register(image);
    Texture::Register(image);
    Texture2D::Register(image);
    SocialPlatforms::RegisterSocialData(image);
    SocialPlatforms::ActivePlatform::Register(image);
    Social::Register(image);
    RenderTexture::Register(image);
    Shader::Register(image.Class<Shader>());
    Material::Register(image.Class<Material>());
    Mesh::Register(image);
    MeshFilter::Register(image.Class<MeshFilter>());
    Renderer::Register(image.Class<Renderer>());
    MeshRenderer::Register(image.Class<MeshRenderer>());
    Sprite::Register(image.Class<Sprite>());
    SpriteRenderer::Register(image.Class<SpriteRenderer>());
    U2D::SpriteAtlas::Register(image.Class<U2D::SpriteAtlas>());
    U2D::SpriteAtlasManager::Register(image);
    Screen::Register(image);
    SendMouseEvents::Register(image);
    Gizmos::Register(image);
    Font::Register(image);
    GUIElement::Register(image.Class<GUIElement>());
    GUIText::Register(image.Class<GUIText>());
    GUILayer::Register(image.Class<GUILayer>());
    ImageConversion::Register(image);
    TrackedReference::Register(image);
    AnimationClip::Register(image);
    AnimationState::Register(image);
    Animation::Register(image);
    Animator::Register(image);
    AnimatorTransitionInfo::Register(image);
    AnimatorControllerParameter::Register(image);
    RuntimeAnimatorController::Register(image);
    AvatarMask::Register(image);
    StateMachineBehaviour::Register(image);
    // Another grouped call, so a type that seems to be absent from this list may be registered
    // inside it.
    RegisterDataOnlyTypes(image);
    Camera::Register(image);
    AudioClip::Register(image);
    AudioSettings::Register(image);
    AudioSource::Register(image);
    AudioListener::Register(image);
    // The Playables names resolve through the using directive to the namespace inside CorvaEngine,
    // as do Audio, Animations, Events and the other nested ones.
    Playables::PlayableHandle::Register(image);
    Playables::PlayableOutputHandle::Register(image);
    Playables::PlayableGraph::Register(image);
    Playables::Playable::Register(image);
    Playables::FrameData::Register(image);
    Playables::PlayableBehaviour::Register(image);
    Playables::PlayableAsset::Register(image);
    Playables::PlayableBinding::Register(image);
    Audio::RegisterAudioPlayables(image);
    Animations::RegisterAnimationPlayables(image);
    Animations::AnimatorControllerPlayable::Register(image);
    Touch::Register(image);
    Input::Register(image);
    TouchScreenKeyboard::Register(image);
    Events::ListenerCallback::Register(image);
    // Registers the method listeners, the stored listener list, the event base, the generic event
    // definitions for one to four arguments, and the ready-made events without an argument and
    // with one integer.
    Events::RegisterPersistentEvents(image);
    // The name is doubled because the class shares its name with the scope that contains it.
    Networking::PlayerConnection::PlayerConnection::Register(image);
    Application::Register(image);
    Resolution::Register(image);
    SkeletonBone::Register(image);
    SceneManagement::SceneManager::Register(image);
    PlayerPrefs::Register(image);
    Resources::Register(image);
    // The last built-in registration. Put new engine classes above the loop below, so that added
    // lists keep coming after all of them.
    RemoteSettings::Register(image);
    // Runs the added lists in the order they came, each on the same builder, so they can count on
    // the built-in classes being there already. The count is read again on every pass, so a list
    // that adds another while it runs gets that one called too. A list added after the loop is
    // stored and counted, but this run does not call it.
    for (size_t i = 0; i < s_ClassListCount; ++i)
        s_ClassLists[i](image);
}

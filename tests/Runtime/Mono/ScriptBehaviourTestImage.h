#pragma once

// The script classes of the script-component tests, in "Scripts.dll" (the
// engine classes their checks name, CorvaEngine.BitStream, RenderTexture and
// NetworkMessageInfo, are the engine assembly's own). Each script method appends "Class.Method"
// (with its argument, if any) to the event list and then runs the action
// registered under that name, if any.

#include "Managed/CorvaEngine/BitStream.h"
#include "Managed/CorvaEngine/NetworkMessageInfo.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class MonoBehaviour;

namespace ScriptBehaviourTests
{
inline constexpr const char* kScriptImageName = "Scripts.dll";

std::vector<std::string>& Events();
// The native behaviour of the instance that runs the action.
typedef std::function<void(MonoBehaviour* behaviour)> ScriptAction;
std::map<std::string, ScriptAction>& Actions();
void ResetScripts();

// A managed class that is neither a script nor an engine object.
class Helper : public System::Object
{
    NAKRI_CLASS(Helper, System::Object)
};

// Every life-cycle method; the constructor notes whether the instance was
// already bound to its engine object.
class Lifecycle : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Lifecycle, CorvaEngine::MonoBehaviour)

public:
    void Construct();
    void Awake();
    void OnEnable();
    void Start();
    void Update();
    void FixedUpdate();
    void LateUpdate();
    void OnGUI();
    void OnRenderObject();
    void OnDidApplyAnimationProperties();
    void OnDisable();
    void OnDisableINTERNAL();
    void OnDestroy();
};

class MainThenStart : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(MainThenStart, CorvaEngine::MonoBehaviour)

public:
    void Start();
    void Main();
};

// Start and Main as coroutines.
class Coroutines : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Coroutines, CorvaEngine::MonoBehaviour)

public:
    System::Collections::IEnumerator* Start();
    System::Collections::IEnumerator* Main();
};

class ScriptObject : public CorvaEngine::ScriptableObject
{
    NAKRI_CLASS(ScriptObject, CorvaEngine::ScriptableObject)

public:
    void Awake();
    void OnEnable();
    void OnDisable();
    void OnDisableINTERNAL();
    void OnDestroy();
};

class AbstractScript : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(AbstractScript, CorvaEngine::MonoBehaviour)
};

// A closed generic script class.
struct GenericScriptDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};
template <class T> class GenericScript : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(GenericScript, CorvaEngine::MonoBehaviour)
};

class BaseScript : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(BaseScript, CorvaEngine::MonoBehaviour)

public:
    void Awake();
    void Update();
};

// Hides the base's Update; its static Awake is not a script method.
class DerivedScript : public BaseScript
{
    NAKRI_CLASS(DerivedScript, BaseScript)

public:
    static void StaticAwake();
    void Update();
};

// Carries DefaultExecutionOrder(7).
class OrderedScript : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(OrderedScript, CorvaEngine::MonoBehaviour)

public:
    void Update();
};

class Holder : public System::Object
{
    NAKRI_CLASS(Holder, System::Object)

public:
    class InnerScript : public CorvaEngine::MonoBehaviour
    {
        NAKRI_CLASS(InnerScript, CorvaEngine::MonoBehaviour)
    };
};

using CorvaEngine::BitStream;
using CorvaEngine::RenderTexture;

// Slot methods whose shapes the cache refuses.
class BadSlots : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(BadSlots, CorvaEngine::MonoBehaviour)

public:
    void Update(int32_t) {}
    System::Collections::IEnumerator* LateUpdate() { return nullptr; }
    void OnRenderImage(int32_t, RenderTexture*) {}
    void OnSerializeNetworkView(BitStream*, CorvaEngine::NetworkMessageInfo, int32_t) {}
    void OnNetworkInstantiate(Helper*) {}
    void OnAudioFilterRead(Nakri::Array<float>*, float) {}
};

// The same slots in shapes the cache accepts.
class GoodSlots : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(GoodSlots, CorvaEngine::MonoBehaviour)

public:
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
    void OnSerializeNetworkView(BitStream*) {}
    void OnNetworkInstantiate(System::Object*) {}
    void OnAudioFilterRead(Nakri::Array<float>* samples, int32_t channels);
};

// Messages in shapes the cache accepts; each records its argument.
class Messages : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Messages, CorvaEngine::MonoBehaviour)

public:
    void OnJointBreak(float force);
    void OnApplicationPause(bool paused);
    void OnFailedToConnect(int32_t error);
    void OnParticleCollision(CorvaEngine::Object* other);
    void OnControllerColliderHit(Helper* hit);
    void OnPreRender();
    void OnWillRenderObject();
    void OnCollisionEnter2D();
    void OnCollisionEnter(System::Object* collision);
    System::Collections::IEnumerator* OnBecameVisible();
};

// Messages in shapes the cache refuses.
class BadMessages : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(BadMessages, CorvaEngine::MonoBehaviour)

public:
    void OnJointBreak(int32_t) {}
    void OnApplicationPause(bool, bool) {}
    void OnPreRender(int32_t) {}
    void OnParticleCollision(Helper*) {}
    void OnLevelWasLoaded(float) {}
};

class LevelLoaded : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(LevelLoaded, CorvaEngine::MonoBehaviour)

public:
    void OnLevelWasLoaded(int32_t level);
};

// Receives messages by name; records the argument's class and value, arrays
// element by element.
class Inbox : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Inbox, CorvaEngine::MonoBehaviour)

public:
    void Hear(System::Object* value);
};

void RegisterScriptImage(Nakri::ImageBuilder& image);
} // namespace ScriptBehaviourTests

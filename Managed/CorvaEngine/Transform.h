#pragma once

#include "Managed/CorvaEngine/Matrix4x4.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"

#include <cstdint>

namespace CorvaEngine
{
// The axes a move runs along.
enum class Space : int32_t
{
    World = 0,
    Self = 1,
};

// A component's place in the transform hierarchy. Everything lives in the
// engine's transform; values of three or four floats cross by reference.
class Transform : public Component
{
    NAKRI_CLASS(Transform, Component)

public:
    class Enumerator;

    static void Register(Nakri::ClassBuilder<Transform> c);

    // Inline: the scripts' most used members cost one call into the engine.
    Vector3 get_position()
    {
        static constinit InternalMethodCall<void(Transform*, Vector3*)> call(
            "CorvaEngine.Transform::INTERNAL_get_position");
        Vector3 value{};
        call(this, &value);
        return value;
    }
    void set_position(Vector3 value)
    {
        static constinit InternalMethodCall<void(Transform*, Vector3*)> call(
            "CorvaEngine.Transform::INTERNAL_set_position");
        call(this, &value);
    }
    Vector3 get_localPosition();
    void set_localPosition(Vector3 value);
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    Quaternion get_localRotation();
    void set_localRotation(Quaternion value);
    Vector3 get_localScale();
    void set_localScale(Vector3 value);
    Vector3 get_eulerAngles();
    void set_eulerAngles(Vector3 value);
    Vector3 get_localEulerAngles();
    void set_localEulerAngles(Vector3 value);
    Transform* get_parent();
    // A rect transform is warned about, then re-parented like any other.
    void set_parent(Transform* value);
    Transform* get_parentInternal();
    void set_parentInternal(Transform* value);
    Matrix4x4 get_worldToLocalMatrix();
    Matrix4x4 get_localToWorldMatrix();

    // Two calls, a read and a write: not atomic against other writers.
    void Translate(Vector3 translation, Space relativeTo);
    void Translate(Vector3 translation) { Translate(translation, Space::Self); }
    void Translate(float x, float y, float z, Space relativeTo) { Translate(Vector3(x, y, z), relativeTo); }
    void Translate(float x, float y, float z) { Translate(Vector3(x, y, z), Space::Self); }
    // A dead or null target is ignored.
    void LookAt(Transform* target, Vector3 worldUp);
    void LookAt(Transform* target) { LookAt(target, Vector3::get_up()); }
    void LookAt(Vector3 worldPosition, Vector3 worldUp);
    void LookAt(Vector3 worldPosition) { LookAt(worldPosition, Vector3::get_up()); }
    Vector3 TransformDirection(Vector3 direction);
    Vector3 InverseTransformVector(Vector3 vector);
    Vector3 TransformPoint(Vector3 position);
    Vector3 InverseTransformPoint(Vector3 position);

    int32_t get_childCount();
    // Out of range raises CorvaException.
    Transform* GetChild(int32_t index);
    Enumerator* GetEnumerator();

    static void INTERNAL_CALL_LookAt(Transform* self, Vector3* worldPosition, Vector3* worldUp);
    static void INTERNAL_CALL_TransformDirection(Transform* self, Vector3* direction, Vector3* value);
    static void INTERNAL_CALL_InverseTransformVector(Transform* self, Vector3* vector, Vector3* value);
    static void INTERNAL_CALL_TransformPoint(Transform* self, Vector3* position, Vector3* value);
    static void INTERNAL_CALL_InverseTransformPoint(Transform* self, Vector3* position, Vector3* value);
};

// Walks the children by position, reading the live count on every step:
// detaching a child inside the loop ends it early or skips one.
class Transform::Enumerator : public System::Collections::IEnumerator
{
    NAKRI_CLASS(Enumerator, System::Collections::IEnumerator)

public:
    static void Register(Nakri::ClassBuilder<Enumerator> c);
    static Enumerator* New(Transform* outer);

    void Construct(Transform* outerTransform)
    {
        outer = outerTransform;
        currentIndex = -1;
    }
    // The count first: a raising read leaves the index where it was.
    bool MoveNext() override
    {
        const int32_t count = Outer()->get_childCount();
        return ++currentIndex < count;
    }
    // Before the first MoveNext this asks for child -1 and raises.
    System::Object* get_Current() override { return Outer()->GetChild(currentIndex); }
    void Reset() { currentIndex = -1; }

    Transform* outer = nullptr;
    int32_t currentIndex = -1;

private:
    // An enumerator made without its transform raises instead of crashing.
    Transform* Outer();
};

// The managed class of UI rect transforms.
class RectTransform : public Transform
{
    NAKRI_CLASS(RectTransform, Transform)

public:
    // (driven): the layout values that drive the transform must be applied again.
    class ReapplyDrivenProperties : public System::MulticastDelegate
    {
        NAKRI_CLASS(ReapplyDrivenProperties, System::MulticastDelegate)

    public:
        using Function = void (*)(System::Object* target, RectTransform* driven);
        static ReapplyDrivenProperties* New(System::Object* target, Function function);
        void Invoke(RectTransform* driven) const;
    };

    // The handler, combined and removed as delegates are.
    static void add_reapplyDrivenProperties(ReapplyDrivenProperties* handler);
    static void remove_reapplyDrivenProperties(ReapplyDrivenProperties* handler);
    // Called by the engine: the handler, when one is set, with the transform.
    static void SendReapplyDrivenProperties(RectTransform* driven);

    static void Register(Nakri::ImageBuilder& image);
};

void RegisterSpace(Nakri::ImageBuilder& image);
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Space);

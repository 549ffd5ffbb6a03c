#pragma once

// The object model of the Metal layer: reference-counted objects, class
// objects, strong references and calls that answer zero on nil. Methods
// named alloc, new... and copy give the caller a reference it owns (a
// StrongRef); every other method that returns an object gives it
// autoreleased or borrowed (alive until the caller's autorelease pool pops,
// or as long as its owner), as a raw pointer.

#include "Runtime/Core/Memory/MemoryManager.h"

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace metal
{
using NSUInteger = uint64_t;
using NSInteger = int64_t;

class Class;

class NSObject
{
public:
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;

    // Any thread. Class objects ignore both.
    NSObject* retain();
    void release();
    // Hands one reference to the calling thread's innermost autorelease
    // pool (AutoreleasePool.h); the object lives at least until it pops.
    NSObject* autorelease();
    uint32_t retainCount() const { return m_RetainCount.load(std::memory_order_relaxed); }
    // Retains unless the last release has begun (for a reference that does
    // not own the object).
    bool TryRetain();

    // What alloc made is ready: init only returns it.
    NSObject* init() { return this; }

    virtual const Class* GetClass() const;
    bool isKindOfClass(const Class* cls) const;
    // Whether the object's class implements an optional method (the
    // selector as in "supportsTextureSampleCount:").
    bool respondsToSelector(const char* selector) const;

    static const Class* StaticClass();

protected:
    NSObject() = default;
    // Objects that live as long as the process (class objects, the
    // framework's bundle): retain and release leave them alone.
    struct Immortal
    {
    };
    explicit NSObject(Immortal) : m_RetainCount(kImmortal) {}
    virtual ~NSObject() = default;

private:
    static constexpr uint32_t kImmortal = 0xFFFFFFFFu;

    std::atomic<uint32_t> m_RetainCount{1};
};

template <class T> T* Autorelease(T* object)
{
    if (object != nullptr)
        object->autorelease();
    return object;
}

// An owning reference: retains what it is given (Retain) or takes over a
// reference the caller owns (Adopt), and releases it when it goes.
template <class T> class StrongRef
{
public:
    StrongRef() = default;
    StrongRef(std::nullptr_t) {}
    StrongRef(const StrongRef& other) : m_Object(other.m_Object) { RetainObject(m_Object); }
    StrongRef(StrongRef&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    StrongRef(const StrongRef<U>& other) : m_Object(other.get())
    {
        RetainObject(m_Object);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    StrongRef(StrongRef<U>&& other) noexcept : m_Object(other.Detach())
    {
    }
    ~StrongRef() { ReleaseObject(m_Object); }

    StrongRef& operator=(const StrongRef& other)
    {
        reset(other.m_Object);
        return *this;
    }
    StrongRef& operator=(StrongRef&& other) noexcept
    {
        if (this != &other)
        {
            T* old = m_Object;
            m_Object = other.m_Object;
            other.m_Object = nullptr;
            ReleaseObject(old);
        }
        return *this;
    }
    StrongRef& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    static StrongRef Retain(T* object)
    {
        RetainObject(object);
        return StrongRef(object, 0);
    }
    static StrongRef Adopt(T* object) { return StrongRef(object, 0); }

    // Retains the new object before releasing the old one; the object the
    // reference holds already is left as it is.
    void reset(T* object = nullptr)
    {
        if (object == m_Object)
            return;
        RetainObject(object);
        T* old = m_Object;
        m_Object = object;
        ReleaseObject(old);
    }
    // The reference passes to the caller.
    T* Detach()
    {
        T* object = m_Object;
        m_Object = nullptr;
        return object;
    }

    T* get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    operator T*() const { return m_Object; }

private:
    StrongRef(T* object, int) : m_Object(object) {}
    static void RetainObject(T* object)
    {
        if (object != nullptr)
            object->retain();
    }
    static void ReleaseObject(T* object)
    {
        if (object != nullptr)
            object->release();
    }

    T* m_Object = nullptr;
};

// A message to a receiver that may be nil: nil does nothing and answers
// zero (false, nil, a zeroed value).
template <class Receiver, class T, class R, class... P, class... A>
R Send(Receiver* receiver, R (T::*method)(P...), A&&... args)
{
    if (receiver == nullptr)
        return R();
    return (static_cast<T*>(receiver)->*method)(std::forward<A>(args)...);
}

template <class Receiver, class T, class R, class... P, class... A>
R Send(const Receiver* receiver, R (T::*method)(P...) const, A&&... args)
{
    if (receiver == nullptr)
        return R();
    return (static_cast<const T*>(receiver)->*method)(std::forward<A>(args)...);
}

template <class Receiver, class T, class R, class... P, class... A>
R Send(const StrongRef<Receiver>& receiver, R (T::*method)(P...), A&&... args)
{
    return Send(receiver.get(), method, std::forward<A>(args)...);
}

template <class Receiver, class T, class R, class... P, class... A>
R Send(const StrongRef<Receiver>& receiver, R (T::*method)(P...) const, A&&... args)
{
    return Send(static_cast<const Receiver*>(receiver.get()), method, std::forward<A>(args)...);
}

// A class object: its name, its superclass, how instances are made and the
// optional methods its instances implement. Class objects live as long as
// the process; retain and release leave them alone.
class Class final : public NSObject
{
public:
    typedef NSObject* (*Factory)();

    // selectors: the optional methods, ended by null (or null for none).
    Class(const char* name, const Class* superclass, Factory factory, const char* const* selectors);

    const char* name() const { return m_Name; }
    const Class* superclass() const { return m_Superclass; }
    bool isSubclassOfClass(const Class* other) const;
    bool instancesRespondToSelector(const char* selector) const;

    // A new instance the caller owns; nil for a class without instances.
    StrongRef<NSObject> alloc() const;
    // alloc then init.
    StrongRef<NSObject> newInstance() const { return alloc(); }

    const Class* GetClass() const override;

private:
    const char* m_Name;
    const Class* m_Superclass;
    Factory m_Factory;
    const char* const* m_Selectors;
};

// What a protocol of the layer offers of its optional methods (the render
// command encoder's, the texture's).
bool ProtocolHasInstanceMethod(const char* protocol, const char* selector);

// A new instance of a class object, as T: nil when the class is nil or its
// instances are not T's.
template <class T> StrongRef<T> New(const Class* cls)
{
    if (cls == nullptr || !cls->isSubclassOfClass(T::StaticClass()))
        return nullptr;
    return StrongRef<T>::Adopt(static_cast<T*>(cls->newInstance().Detach()));
}

template <class T> T* DynamicCast(NSObject* object)
{
    return object != nullptr && object->isKindOfClass(T::StaticClass()) ? static_cast<T*>(object) : nullptr;
}
} // namespace metal

// In a class of the layer: its class object and the class of its instances.
#define METAL_DECLARE_CLASS()                                                                                          \
public:                                                                                                                \
    static const ::metal::Class* StaticClass();                                                                        \
    const ::metal::Class* GetClass() const override                                                                    \
    {                                                                                                                  \
        return StaticClass();                                                                                          \
    }

// In the class's source: the class object, with the superclass, whether
// instances are made by alloc (true) or only by the layer itself, and the
// optional selectors (a null-ended array, or nullptr).
#define METAL_DEFINE_CLASS(Type, Super, Allocatable, Selectors)                                                        \
    const ::metal::Class* Type::StaticClass()                                                                          \
    {                                                                                                                  \
        static const ::metal::Class s_Class(#Type, Super::StaticClass(),                                               \
                                            ::metal::detail::FactoryOf<Type, (Allocatable)>(), Selectors);             \
        return &s_Class;                                                                                               \
    }

namespace metal::detail
{
// Objects of the layer are allocated under the graphics-device label and
// freed by their last release.
template <class T> NSObject* AllocateObject()
{
    return new (CorvaPlacementTag(), NewWithLabel(sizeof(T), kMemGfxDevice, alignof(T), "", 0)) T();
}
template <class T, bool Allocatable> constexpr Class::Factory FactoryOf()
{
    if constexpr (Allocatable)
        return &AllocateObject<T>;
    else
        return nullptr;
}
template <class T, class... A> T* NewObject(A&&... args)
{
    return new (CorvaPlacementTag(), NewWithLabel(sizeof(T), kMemGfxDevice, alignof(T), "", 0))
        T(std::forward<A>(args)...);
}
} // namespace metal::detail

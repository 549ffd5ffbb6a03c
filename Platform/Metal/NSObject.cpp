/*
 * Implements reference counting for the layer's objects and the small runtime type system on top
 * of it. An object is destroyed by the release that takes its count from 1 to 0, while immortal
 * ones, such as Class objects, are never counted. Questions about kind and selectors go from the
 * object to its Class, which walks the superclass chain.
 */
#include "Platform/Metal/NSObject.h"

#include "Platform/Metal/AutoreleasePool.h"

#include <cstring>

namespace metal
{
NSObject* NSObject::retain()
{
    // Relaxed is enough for an increment: the caller already holds a reference, so the object
    // cannot go away meanwhile.
    if (m_RetainCount.load(std::memory_order_relaxed) != kImmortal)
        m_RetainCount.fetch_add(1, std::memory_order_relaxed);
    return this;
}

// For callers without a reference of their own. A count of 0 means destruction has begun, and a
// plain increment would revive a dying object; the loop therefore adds 1 only to a nonzero count,
// and a failed exchange reloads count for the next try.
bool NSObject::TryRetain()
{
    uint32_t count = m_RetainCount.load(std::memory_order_relaxed);
    while (count != kImmortal)
    {
        if (count == 0)
            return false;
        if (m_RetainCount.compare_exchange_weak(count, count + 1, std::memory_order_relaxed))
            return true;
    }
    return true;
}

void NSObject::release()
{
    if (m_RetainCount.load(std::memory_order_relaxed) == kImmortal)
        return;
    // fetch_sub returns the old value, so exactly one thread sees 1 and destroys the object.
    // Acquire-release order makes the other threads' earlier writes visible to the destructor.
    if (m_RetainCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Single inheritance throughout the layer: the object starts here.
    this->~NSObject();
    FreeWithLabel(this, kMemGfxDevice);
}

NSObject* NSObject::autorelease()
{
    AutoreleasePool::Add(this);
    return this;
}

const Class* NSObject::StaticClass()
{
    static const Class s_Class("NSObject", nullptr, nullptr, nullptr);
    return &s_Class;
}

const Class* NSObject::GetClass() const
{
    return StaticClass();
}

bool NSObject::isKindOfClass(const Class* cls) const
{
    return GetClass()->isSubclassOfClass(cls);
}

bool NSObject::respondsToSelector(const char* selector) const
{
    return GetClass()->instancesRespondToSelector(selector);
}

Class::Class(const char* name, const Class* superclass, Factory factory, const char* const* selectors)
    : NSObject(Immortal()), m_Name(name), m_Superclass(superclass), m_Factory(factory), m_Selectors(selectors)
{
}

const Class* Class::GetClass() const
{
    static const Class s_Metaclass("Class", NSObject::StaticClass(), nullptr, nullptr);
    return &s_Metaclass;
}

bool Class::isSubclassOfClass(const Class* other) const
{
    if (other == nullptr)
        return false;
    // The walk starts at the class itself, so a class counts as its own subclass.
    for (const Class* cls = this; cls != nullptr; cls = cls->m_Superclass)
        if (cls == other)
            return true;
    return false;
}

bool Class::instancesRespondToSelector(const char* selector) const
{
    if (selector == nullptr)
        return false;
    // Each class lists only its own selectors in a null-ended array, or has no array at all;
    // inherited ones are found further up the chain.
    for (const Class* cls = this; cls != nullptr; cls = cls->m_Superclass)
        for (const char* const* entry = cls->m_Selectors; entry != nullptr && *entry != nullptr; ++entry)
            if (std::strcmp(*entry, selector) == 0)
                return true;
    return false;
}

StrongRef<NSObject> Class::alloc() const
{
    // A class without a factory, such as NSObject's own, gives nil.
    return m_Factory != nullptr ? StrongRef<NSObject>::Adopt(m_Factory()) : nullptr;
}

bool ProtocolHasInstanceMethod(const char* protocol, const char* selector)
{
    // The optional methods that this layer's objects of each protocol
    // implement.
    static const struct
    {
        const char* protocol;
        const char* selector;
    } kOptionalMethods[] = {
        {"MTLRenderCommandEncoder", "setVertexBufferOffset:atIndex:"},
        {"MTLTexture", "newTextureViewWithPixelFormat:textureType:levels:slices:"},
    };
    // Pairs not in the table answer false, so a newly implemented optional method must be added
    // there to be reported.
    if (protocol == nullptr || selector == nullptr)
        return false;
    for (const auto& entry : kOptionalMethods)
        if (std::strcmp(entry.protocol, protocol) == 0 && std::strcmp(entry.selector, selector) == 0)
            return true;
    return false;
}
} // namespace metal

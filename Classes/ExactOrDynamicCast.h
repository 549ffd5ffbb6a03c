#pragma once

// A dynamic_cast with a fast path for an object of exactly the target class:
// the frame loop casts the same objects every frame, and a type compare is a
// few instructions where the cast walks the class hierarchy.

#include <typeinfo>

template <class Target, class Base> Target* ExactOrDynamicCast(Base* object)
{
    if (object == nullptr)
        return nullptr;
    if (typeid(*object) == typeid(Target))
        return static_cast<Target*>(object);
    return dynamic_cast<Target*>(object);
}

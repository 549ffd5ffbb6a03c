#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System::Collections
{
// The untyped growable list of object references.
class ArrayList : public Object
{
    NAKRI_CLASS(ArrayList, Object)

public:
    static ArrayList* New();
    // The managed constructor: what New gives, on an object made elsewhere.
    void Construct();

    // The new element's index.
    int32_t Add(Object* value);
    int32_t get_Count() const;
    // An index outside the list raises ArgumentOutOfRangeException.
    Object* get_Item(int32_t index) const;
    Generic::ListEnumerator<Object*>* GetEnumerator();

    static void Register(Nakri::ImageBuilder& image);

    // Managed field name.
    Generic::List<Object*>* _list = nullptr;

private:
    Generic::List<Object*>& Items();
};
} // namespace System::Collections

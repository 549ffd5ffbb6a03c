/*
 * Creates managed arrays and the classes that describe them. An array class is made when its
 * element class is first asked for it, then cached there and entered under a number in a paged
 * table. Allocation writes that number into the array's header, and GetClass turns it back into
 * the class through the table. Creating a class takes a mutex, while lookups use only atomic
 * loads.
 */
#include "Platform/ManagedRuntime/Array.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ManagedHeap.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Report.h"

#include <cstring>
#include <limits>
#include <mutex>

namespace System
{
constinit Nakri::ClassInfo Array::s_Class{Nakri::DescribeAbstractClass(
    "System", "Array", &Object::s_Class, uint32_t(sizeof(Array)), &Nakri::Array<Array*>::Construct)};
}

namespace Nakri
{
namespace
{
// Every array class by number, so that an array records its class in the 32
// bits after its length. Pages never move and are published before the
// classes in them are handed out; number 0 is never used.
constexpr uint32_t kArrayClassPageSize = 1024;
// 1024 pages of 1024 slots give the numbers 0 to 1048575. The table itself holds only page
// pointers until a page is needed.
constexpr uint32_t kArrayClassPages = 1024;

struct ArrayClassTable
{
    std::mutex mutex;
    // The next number to hand out. Starting at 1 leaves slot 0 null, so a header still holding its
    // default 0 reads as plain System.Array in GetClass.
    uint32_t count = 1;
    std::atomic<std::atomic<const ClassInfo*>*> pages[kArrayClassPages] = {};
};

constinit ArrayClassTable s_ArrayClasses;

const ClassInfo* ArrayClassAt(uint32_t index)
{
    // Number 1500, for example, is slot 476 of page 1. The acquire loads pair with the release
    // stores in CreateArrayClass, so a reader that sees a pointer also sees what it points to
    // fully built.
    std::atomic<const ClassInfo*>* page =
        s_ArrayClasses.pages[index / kArrayClassPageSize].load(std::memory_order_acquire);
    return page != nullptr ? page[index % kArrayClassPageSize].load(std::memory_order_acquire) : nullptr;
}

// The largest object the runtime makes: sizes stay within 32 bits.
constexpr std::size_t kMaxObjectSize = std::size_t(std::numeric_limits<int32_t>::max());
} // namespace

const ClassInfo* ClassInfo::GetArrayClass() const
{
    if (const ClassInfo* arrayClass = m_ArrayClass.load(std::memory_order_acquire))
        return arrayClass;
    return CreateArrayClass();
}

const ClassInfo* ClassInfo::CreateArrayClass() const
{
    std::lock_guard<std::mutex> lock(s_ArrayClasses.mutex);
    // Checked again under the lock, since another thread may have made the class after
    // GetArrayClass looked. Without this, one element class could get two array classes.
    if (const ClassInfo* arrayClass = m_ArrayClass.load(std::memory_order_acquire))
        return arrayClass;
    const uint32_t index = s_ArrayClasses.count;
    if (index >= kArrayClassPageSize * kArrayClassPages)
        NAKRI_ERROR_RETURN(nullptr, "Too many array classes: no room for %s[]", GetFullName().c_str());
    std::atomic<std::atomic<const ClassInfo*>*>& pageSlot = s_ArrayClasses.pages[index / kArrayClassPageSize];
    std::atomic<const ClassInfo*>* page = pageSlot.load(std::memory_order_relaxed);
    if (page == nullptr)
    {
        // The empty parentheses zero the page, so numbers not yet handed out read as null.
        page = new std::atomic<const ClassInfo*>[kArrayClassPageSize]();
        pageSlot.store(page, std::memory_order_release);
    }

    // Class records are never freed, and neither are their names.
    const std::string name = std::string(m_Name) + "[]";
    char* ownName = new char[name.size() + 1];
    std::memcpy(ownName, name.c_str(), name.size() + 1);

    ClassDescription description;
    description.nameSpace = m_Namespace;
    description.name = ownName;
    description.parent = &System::Array::s_Class;
    description.instanceSize = uint32_t(sizeof(System::Array));
    // NewArrayWith passes this flag on to the allocator and clears such memory itself. Arrays of
    // references must not get it, because the collector has to scan their elements.
    if (IsValueType() && IsReferenceFree())
        description.flags = kClassReferenceFree;
    // Arrays of arrays made by class hold their elements as System.Array.
    description.constructArray = &Array<System::Array*>::Construct;
    description.elementClass = this;
    description.arrayIndex = index;
    const ClassInfo* arrayClass = new ClassInfo(description);

    // The table slot is filled before m_ArrayClass is published. A thread that gets the class from
    // there may create an array at once, and that array's GetClass needs the slot.
    page[index % kArrayClassPageSize].store(arrayClass, std::memory_order_release);
    s_ArrayClasses.count = index + 1;
    m_ArrayClass.store(arrayClass, std::memory_order_release);
    return arrayClass;
}

namespace Detail
{
System::Array* NewArrayWith(const ClassInfo* elementClass, int32_t length, ConstructArrayFunction construct,
                            const void* prefix, int32_t prefixLength)
{
    if (elementClass == nullptr)
        NAKRI_ERROR_RETURN(nullptr, "Cannot create an array without an element class");
    if (GetRuntimeState() == RuntimeState::NotStarted)
        NAKRI_ERROR_RETURN(nullptr, "Cannot create an array of %s: the managed runtime has not started",
                           elementClass->GetFullName().c_str());
    // Must come before the casts to size_t below, which would turn a negative length into a huge
    // one.
    if (length < 0)
        RaiseOverflowException();
    if (prefixLength < 0 || prefixLength > length || (prefixLength > 0 && prefix == nullptr))
        NAKRI_ERROR_RETURN(nullptr, "Cannot copy %d elements into a new array of %d", int(prefixLength), int(length));
    const std::size_t elementSize = elementClass->GetElementSize();
    // Dividing the limit avoids a product that could overflow. With 8-byte elements the longest
    // array is (2147483647 - 32) / 8 = 268435451 elements.
    if (std::size_t(length) > (kMaxObjectSize - System::Array::kElementsOffset) / elementSize)
        RaiseOverflowException();
    const ClassInfo* arrayClass = elementClass->GetArrayClass();
    if (arrayClass == nullptr)
        return nullptr;

    const std::size_t elementsSize = std::size_t(length) * elementSize;
    const std::size_t size = System::Array::kElementsOffset + elementsSize;
    void* memory = AllocateObjectMemory(size, arrayClass->IsReferenceFree());
    if (memory == nullptr)
        return nullptr;
    System::Array* array = construct(memory);
    // Set only after construct has run, because the constructor resets both header fields to 0.
    array->m_Length = length;
    array->m_ClassIndex = arrayClass->m_ArrayIndex;
    // Pointer-free blocks come from the collector uncleared, scanned ones
    // cleared.
    const std::size_t prefixSize = std::size_t(prefixLength) * elementSize;
    // A raw copy without CheckStore: the caller must pass elements that already fit the element
    // class.
    if (prefixSize > 0)
        std::memcpy(array->GetElements(), prefix, prefixSize);
    // Only the part after the prefix is cleared. For 10 four-byte elements with a prefix of 4,
    // these are bytes 16 to 39.
    if (arrayClass->IsReferenceFree())
        std::memset(array->GetElements() + prefixSize, 0, elementsSize - prefixSize);
    return array;
}
} // namespace Detail

System::Array* NewArray(const ClassInfo* elementClass, int32_t length)
{
    // Tested here too, because the constructor is read from the element class before NewArrayWith
    // can test it.
    if (elementClass == nullptr)
        NAKRI_ERROR_RETURN(nullptr, "Cannot create an array without an element class");
    return Detail::NewArrayWith(elementClass, length, elementClass->m_ConstructArray);
}
} // namespace Nakri

namespace System
{
const Nakri::ClassInfo* Array::GetClass() const
{
    const Nakri::ClassInfo* arrayClass = Nakri::ArrayClassAt(m_ClassIndex);
    return arrayClass != nullptr ? arrayClass : &s_Class;
}

const Nakri::ClassInfo* Array::GetElementClass() const
{
    return GetClass()->GetElementClass();
}

void Array::CheckStore(const Object* value) const
{
    if (value == nullptr)
        return;
    const Nakri::ClassInfo* elementClass = GetElementClass();
    const Nakri::ClassInfo* valueClass = value->GetClass();
    // The exact match is tried first to skip the assignability test. The array's own element class
    // decides, so a Derived array reached through an Array<Base*> pointer still refuses a plain
    // Base.
    if (valueClass != elementClass && !valueClass->IsAssignableTo(elementClass))
        Nakri::RaiseArrayTypeMismatchException();
}
} // namespace System

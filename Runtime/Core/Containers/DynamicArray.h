/*
 * Stores elements contiguously from m_data: the first m_size slots are live and the rest up to
 * capacity() is raw memory. Adding elements ends in reserve, which picks block reallocation or an
 * element-by-element move from the traits of T, and the new elements are then built in place. The
 * static helpers at the end copy, move and destroy, and shrink to a block copy or to nothing for
 * trivial types. Growth can move the buffer, so pointers, references and iterators taken earlier
 * must not be used after it.
 */
#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

// Growable array under a memory label. Grows by doubling on push_back and
// exactly on copies and explicit reserves. It may also sit on an external
// buffer (top bit of m_capacity) that it never frees; the first growth moves
// the elements into a buffer of its own.
// New elements of trivially constructible types are left unwritten by resize;
// use the fill form for a value.
template <class T, size_t Align = alignof(T)> class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef size_t size_type;

    // Shares a word with the capacity. An external buffer of 16 elements stores 2^63 + 16, from
    // which capacity() gives 16 and owns_data() gives false.
    static constexpr uint64_t kExternalBit = uint64_t(1) << 63;

    dynamic_array() : m_data(nullptr), m_label(kMemDynamicArray), m_size(0), m_capacity(0) {}
    explicit dynamic_array(MemLabel label) : m_data(nullptr), m_label(label), m_size(0), m_capacity(0) {}
    dynamic_array(size_type count, MemLabel label) : dynamic_array(label) { resize(count, true); }
    dynamic_array(size_type count, const T& value, MemLabel label) : dynamic_array(label)
    {
        resize(count, value, true);
    }
    dynamic_array(std::initializer_list<T> values, MemLabel label = kMemDynamicArray) : dynamic_array(label)
    {
        assign(values.begin(), values.end());
    }
    // Over an external buffer that the array does not own.
    dynamic_array(T* external, size_type size, size_type capacity, MemLabel label)
        : m_data(external), m_label(label), m_size(size), m_capacity(uint64_t(capacity) | kExternalBit)
    {
    }
    // The copy owns its buffer even when other sits on an external one, because it starts at
    // capacity 0 and reserve allocates. Copying an empty array allocates nothing, since reserve(0)
    // returns at once.
    dynamic_array(const dynamic_array& other) : dynamic_array(other.m_label)
    {
        reserve(other.m_size);
        copy_construct(m_data, other.m_data, other.m_size);
        m_size = other.m_size;
    }
    // Takes the raw m_capacity with its top bit, so an external buffer stays marked external in
    // the new array. other keeps its label and can be filled again.
    dynamic_array(dynamic_array&& other) noexcept
        : m_data(other.m_data), m_label(other.m_label), m_size(other.m_size), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }
    // Elements are destroyed in an external buffer as well; only the freeing depends on ownership.
    ~dynamic_array()
    {
        destroy(m_data, m_size);
        // No call into the memory manager for an array that never allocated.
        if (owns_data() && m_data != nullptr)
            FreeWithLabel(m_data, m_label);
    }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this == &other)
            return *this;
        assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this == &other)
            return *this;
        // An owned buffer has to be freed under the label it was taken from, and this array keeps
        // its own label. With different labels the elements are therefore copied, and other keeps
        // its contents.
        if (other.m_label != m_label && other.owns_data())
            return *this = static_cast<const dynamic_array&>(other);
        clear_dealloc();
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
        return *this;
    }

    // Copies a range; the capacity is raised exactly to the range's size when smaller.
    template <class It> void assign(It first, It last)
    {
        // The range is walked twice, here and in the copy loop, so It must be a multi-pass
        // iterator.
        size_type count = static_cast<size_type>(std::distance(first, last));
        // Destroys the old elements before the range is read, so the range must not lie in this
        // array. It also leaves reserve with nothing to move.
        clear();
        if (capacity() < count)
            reserve(count);
        for (size_type i = 0; i < count; ++i, ++first)
            new (m_data + i) T(*first);
        m_size = count;
    }

    // The first size elements must already be constructed, as they will be read, moved and
    // destroyed like the array's own.
    void assign_external(T* external, size_type size, size_type capacity)
    {
        clear_dealloc();
        m_data = external;
        m_size = size;
        m_capacity = uint64_t(capacity) | kExternalBit;
    }

    // Raises the capacity to exactly n and never lowers it; shrink_to_fit does that.
    void reserve(size_type n)
    {
        if (n <= capacity())
            return;
        if (!owns_data())
        {
            // Leave an external buffer where it is; the array owns its copy.
            T* buffer = allocate(n);
            relocate(buffer, m_data, m_size);
            m_data = buffer;
        }
        else if constexpr (std::is_trivially_copyable_v<T>)
        {
            // Trivially copyable elements may be moved as bytes, so the block can be resized as a
            // whole. The first growth of an empty array also comes this way, with m_data still
            // null.
            m_data = static_cast<T*>(ReallocateWithLabel(m_data, n * sizeof(T), Align, m_label, 0, "", 0));
        }
        else
        {
            T* buffer = allocate(n);
            // The old elements must outlive the move and the old block must outlive their
            // destructors, hence the order: move, destroy, free.
            relocate(buffer, m_data, m_size);
            destroy(m_data, m_size);
            FreeWithLabel(m_data, m_label);
            m_data = buffer;
        }
        // Storing a plain n also clears the external bit, which makes the array the owner of the
        // new buffer.
        m_capacity = n;
    }
    // reserve for sizes that come from outside: false, with the array as it
    // was, when the memory cannot be had, instead of the out-of-memory path.
    bool try_reserve(size_type n)
    {
        if (n <= capacity())
            return true;
        // Keeps the byte count from wrapping. With 8-byte elements and a 64-bit size_t, 2^61
        // elements would multiply to 0 bytes.
        if (n > SIZE_MAX / sizeof(T))
            return false;
        T* buffer = static_cast<T*>(
            AllocateWithLabel(n * sizeof(T), Align, m_label, kAllocateOptionReturnNullIfOutOfMemory, "", 0));
        if (buffer == nullptr)
            return false;
        // Nothing in the array has changed up to here, which is what keeps it intact on the false
        // returns.
        relocate(buffer, m_data, m_size);
        destroy(m_data, m_size);
        if (owns_data() && m_data != nullptr)
            FreeWithLabel(m_data, m_label);
        m_data = buffer;
        m_capacity = n;
        return true;
    }

    // Shrinking destroys the elements from n on and keeps the capacity. With exact set, growth
    // goes to n and not to the doubled capacity.
    void resize(size_type n, bool exact = false)
    {
        grow_for_resize(n, exact);
        if (n > m_size)
        {
            if constexpr (!std::is_trivially_default_constructible_v<T>)
                for (size_type i = m_size; i < n; ++i)
                    new (m_data + i) T();
        }
        else
            destroy(m_data + n, m_size - n);
        m_size = n;
    }
    // For arrays whose new elements the caller writes whole before reading
    // them (records of plain fields that have member initialisers): grows
    // like resize but constructs nothing.
    void resize_uninitialized(size_type n, bool exact = false)
    {
        // Elements appear without a constructor and vanish without a destructor here, which only
        // such types allow.
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        grow_for_resize(n, exact);
        m_size = n;
    }
    void resize(size_type n, const T& fill, bool exact = false)
    {
        // fill may be an element of this array, and growing would leave the reference pointing
        // into the old buffer. The local copy lies outside the array, so the nested call doesn't
        // take this branch again. Shrinking never reads fill and needs no copy.
        if (n > m_size && &fill >= m_data && &fill < m_data + m_size)
        {
            T copy(fill);
            resize(n, copy, exact);
            return;
        }
        grow_for_resize(n, exact);
        if (n > m_size)
            for (size_type i = m_size; i < n; ++i)
                new (m_data + i) T(fill);
        else
            destroy(m_data + n, m_size - n);
        m_size = n;
    }

    void push_back(const T& value)
    {
        if (m_size + 1 > capacity())
        {
            // value may refer to an element of this array, so it is copied before grow() can move
            // the buffer.
            T copy(value);
            grow();
            new (m_data + m_size) T(std::move(copy));
        }
        else
            new (m_data + m_size) T(value);
        ++m_size;
    }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    // Grows and counts like push_back; the new element is left for the caller to fill.
    T& push_back()
    {
        if (m_size + 1 > capacity())
            grow();
        // Storage past m_size is raw, so a type with a real constructor is built here before the
        // caller assigns to it.
        if constexpr (!std::is_trivially_default_constructible_v<T>)
            new (m_data + m_size) T();
        return m_data[m_size++];
    }
    template <class... Args> T& emplace_back(Args&&... args)
    {
        if (m_size + 1 > capacity())
        {
            // Built before growing because args may refer to elements of the old buffer.
            T value(std::forward<Args>(args)...);
            grow();
            new (m_data + m_size) T(std::move(value));
        }
        else
            new (m_data + m_size) T(std::forward<Args>(args)...);
        return m_data[m_size++];
    }
    // The array must not be empty: m_size is unsigned and would wrap from 0.
    void pop_back()
    {
        --m_size;
        destroy(m_data + m_size, 1);
    }

    iterator insert(iterator position, const T& value) { return insert(position, &value, &value + 1); }
    iterator insert(iterator position, const T* first, const T* last)
    {
        // position points into the buffer that reserve may replace, so only its index is carried
        // across the growth.
        size_type index = position - begin();
        size_type count = last - first;
        if (count == 0)
            return begin() + index;
        dynamic_array copy(m_label);
        // A source inside this array would be moved by the growth or by the shift, so it is copied
        // out first.
        bool aliased = first >= m_data && first < m_data + m_size;
        if (aliased)
        {
            copy.assign(first, last);
            first = copy.begin();
        }
        if (m_size + count > capacity())
        {
            size_type doubled = 2 * capacity();
            // Takes the larger of the needed size and twice the capacity. A full array of 4 goes
            // to 8 for one more element, but to 10 for six more.
            reserve(m_size + count > doubled ? m_size + count : doubled);
        }
        T* at = m_data + index;
        shift_up(at, m_size - index, count);
        // shift_up leaves the gap as raw storage, so the elements are constructed and not
        // assigned.
        for (size_type i = 0; i < count; ++i)
            new (at + i) T(first[i]);
        m_size += count;
        return at;
    }
    iterator erase(iterator position) { return erase(position, position + 1); }
    iterator erase(iterator first, iterator last)
    {
        size_type index = first - begin();
        size_type count = last - first;
        T* end = m_data + m_size;
        // Later elements are move-assigned down over live ones, then the last count slots are
        // destroyed. Erasing 2 elements at index 1 of 5 moves 3 and 4 to 1 and 2, destroys slots 3
        // and 4 and leaves size 3.
        for (T* p = first; p + count < end; ++p)
            *p = std::move(p[count]);
        destroy(end - count, count);
        m_size -= count;
        return m_data + index;
    }

    // Keeps the buffer; destroys the elements.
    void clear()
    {
        destroy(m_data, m_size);
        m_size = 0;
    }
    // Returns to the never-allocated state but keeps the label. An external buffer is let go
    // without being freed.
    void clear_dealloc()
    {
        destroy(m_data, m_size);
        if (owns_data() && m_data != nullptr)
            FreeWithLabel(m_data, m_label);
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }
    void shrink_to_fit()
    {
        // An external buffer is left alone, as shrinking would mean allocating a copy of it.
        if (m_size == capacity() || !owns_data())
            return;
        // Dropping the buffer avoids keeping a block of zero elements.
        if (m_size == 0)
        {
            clear_dealloc();
            return;
        }
        T* buffer = allocate(m_size);
        relocate(buffer, m_data, m_size);
        destroy(m_data, m_size);
        FreeWithLabel(m_data, m_label);
        m_data = buffer;
        m_capacity = m_size;
    }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    size_type size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_type capacity() const { return static_cast<size_type>(m_capacity & ~kExternalBit); }
    // Also true for an array with no buffer, which is why the places that free test m_data as
    // well.
    bool owns_data() const { return (m_capacity & kExternalBit) == 0; }
    MemLabel get_memory_label() const { return m_label; }
    // Changes the label alone and moves no storage; a buffer held now will be freed under the new
    // label.
    void set_memory_label(MemLabel label) { m_label = label; }

    T& operator[](size_type i) { return m_data[i]; }
    const T& operator[](size_type i) const { return m_data[i]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }
    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }

private:
    T* allocate(size_type n) { return static_cast<T*>(AllocateWithLabel(n * sizeof(T), Align, m_label, 0, "", 0)); }
    // Capacities run 1, 2, 4, 8 from empty, so repeated push_back costs constant time per element
    // on average.
    void grow() { reserve(capacity() == 0 ? 1 : 2 * capacity()); }
    void grow_for_resize(size_type n, bool exact)
    {
        size_type c = capacity();
        // From capacity 8, a resize to 10 reserves 16 and a resize to 20 reserves 20; with exact
        // set, 10 reserves 10.
        if (n > c)
            reserve(exact || n >= 2 * c ? n : 2 * c);
    }
    static void destroy(T* p, size_type count)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (size_type i = 0; i < count; ++i)
                p[i].~T();
    }
    static void copy_construct(T* to, const T* from, size_type count)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            // An empty array may hand over null pointers, which memcpy does not accept even for
            // zero bytes.
            if (count != 0)
                std::memcpy(static_cast<void*>(to), from, count * sizeof(T));
        }
        else
            for (size_type i = 0; i < count; ++i)
                new (to + i) T(from[i]);
    }
    // Moves count elements into fresh storage; the sources stay to be destroyed.
    static void relocate(T* to, T* from, size_type count)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (count != 0)
                std::memcpy(static_cast<void*>(to), from, count * sizeof(T));
        }
        else
            for (size_type i = 0; i < count; ++i)
                new (to + i) T(std::move(from[i]));
    }
    // Opens a gap of `by` elements at p, which has `count` elements after it.
    void shift_up(T* p, size_type count, size_type by)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            // Source and target overlap whenever count is larger than by, so memmove is needed.
            if (count != 0)
                std::memmove(static_cast<void*>(p + by), p, count * sizeof(T));
        }
        else
        {
            // Runs from the last element down so that each target slot is either past the old end
            // or already vacated. With 3 elements and a gap of 1, the moves are 2 to 3, 1 to 2, 0
            // to 1, and slot 0 is left raw.
            for (size_type i = count; i-- > 0;)
            {
                new (p + i + by) T(std::move(p[i]));
                p[i].~T();
            }
        }
    }

    T* m_data;
    MemLabel m_label;
    // Number of live elements; it never counts raw slots, since destroy relies on it.
    uint64_t m_size;
    // Capacity in elements, with kExternalBit on top; read it through capacity() and owns_data().
    uint64_t m_capacity;
};

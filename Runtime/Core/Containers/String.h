/*
 * Keeps text in a small inline area, in an owned block or in someone else's memory, and moves
 * between the three as length and use demand. m_data and m_capacity together tell the state;
 * m_capacity shares its bytes with the inline text, so m_data has to be tested before either is
 * read. Writers pass through assign, resize or mutable_data, which give referenced text storage of
 * its own first, while const readers go through data() and copy nothing. Concatenation, comparison
 * and hashing are built on these.
 */
#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace core
{

// The engine's string. Three storage states:
//  - inline: m_data is null and the text (up to kInlineCapacity characters and
//    its NUL) lives in the union;
//  - owned heap buffer: m_data set, m_capacity non-zero, capacity + 1 units
//    allocated under m_label;
//  - referenced text: m_data set, m_capacity 0; the text belongs to someone
//    else (a literal, a table entry) and is never written or freed here.
template <class CharT> class basic_string
{
public:
    typedef CharT value_type;
    typedef size_t size_type;
    typedef CharT* iterator;
    typedef const CharT* const_iterator;

    // As a count it means up to the end, through clamp_count; as a start for the backward searches
    // it means the last character.
    static constexpr size_type npos = static_cast<size_type>(-1);
    // One unit is kept for the NUL: 15 characters for char, 7 for a 2-byte and 3 for a 4-byte
    // character type.
    static constexpr size_type kInlineCapacity = 16 / sizeof(CharT) - 1;

    // Zeroing the union puts a NUL in the first inline unit, so c_str() is valid on an empty
    // string.
    basic_string() : m_data(nullptr), m_size(0), m_label(kMemString) { clear_inline(); }
    explicit basic_string(MemLabel label) : m_data(nullptr), m_size(0), m_label(label) { clear_inline(); }
    // A null text gives an empty string, as length_of returns 0 for it.
    basic_string(const CharT* text, MemLabel label = kMemString) : m_data(nullptr), m_size(0), m_label(label)
    {
        clear_inline();
        assign(text, length_of(text));
    }
    basic_string(const CharT* text, size_type length, MemLabel label = kMemString)
        : m_data(nullptr), m_size(0), m_label(label)
    {
        clear_inline();
        assign(text, length);
    }
    basic_string(std::basic_string_view<CharT> text, MemLabel label = kMemString)
        : m_data(nullptr), m_size(0), m_label(label)
    {
        clear_inline();
        assign(text.data(), text.size());
    }
    // The members must form a valid empty string before the assignment, which looks at the current
    // storage and frees it. A copy of referenced text stays a reference.
    basic_string(const basic_string& other) : m_data(nullptr), m_size(0), m_label(other.m_label)
    {
        clear_inline();
        *this = other;
    }
    basic_string(const basic_string& other, MemLabel label) : m_data(nullptr), m_size(0), m_label(label)
    {
        clear_inline();
        *this = other;
    }
    // The label comes along because a stolen buffer is later freed under it.
    basic_string(basic_string&& other) noexcept : m_data(nullptr), m_size(0), m_label(other.m_label)
    {
        clear_inline();
        take(other);
    }
    ~basic_string()
    {
        if (m_data != nullptr && m_capacity != 0)
            FreeWithLabel(m_data, m_label);
    }

    basic_string& operator=(const basic_string& other);
    basic_string& operator=(basic_string&& other) noexcept
    {
        if (this != &other)
        {
            // A heap buffer can change hands only between equal labels, since this string keeps
            // its own label. Referenced and inline text involve no allocation and can be taken
            // whatever the label; the remaining case copies and leaves other unchanged.
            if (other.m_label == m_label || other.is_referenced() || other.is_inline())
            {
                free_owned();
                take(other);
            }
            else
                *this = static_cast<const basic_string&>(other);
        }
        return *this;
    }
    basic_string& operator=(const CharT* text) { return assign(text, length_of(text)); }

    basic_string& assign(const CharT* text, size_type length);
    basic_string& assign(const CharT* text) { return assign(text, length_of(text)); }
    basic_string& assign(const basic_string& other) { return *this = other; }
    // Range assignment grows one character at a time without the doubling rule.
    template <class It> basic_string& assign(It first, It last)
    {
        // The old text is gone before the range is read, so the range must not come from this
        // string.
        deallocate();
        for (; first != last; ++first)
        {
            // Past the inline capacity each further character reallocates the buffer, so this form
            // suits short ranges.
            resize(m_size + 1, false);
            mutable_text()[m_size - 1] = static_cast<CharT>(*first);
        }
        return *this;
    }
    // Refers to text that this string neither copies nor owns.
    void assign_external(const CharT* text, size_type length)
    {
        free_owned();
        m_data = const_cast<CharT*>(text);
        // Zero capacity beside a set m_data is the mark of referenced text. The text must outlive
        // this string and any copies that refer to it.
        m_capacity = 0;
        m_size = length;
    }
    void assign_external(const CharT* text) { assign_external(text, length_of(text)); }

    void reserve(size_type n);
    // Unlike reserve, this never shrinks a heap buffer. Referenced text reports capacity 0, so it
    // is copied into own storage for any n.
    void reserve_if_larger(size_type n)
    {
        if (n >= capacity())
            reserve(n);
    }
    void resize(size_type n, bool grow = false);
    void resize(size_type n, CharT fill, bool grow = false)
    {
        // The old size is read first because resize overwrites it. When n is smaller the loop does
        // not run and the text is just cut.
        size_type old = m_size;
        resize(n, grow);
        for (size_type i = old; i < n; ++i)
            mutable_text()[i] = fill;
    }

    basic_string& append(const CharT* text, size_type length);
    basic_string& append(const CharT* text) { return append(text, length_of(text)); }
    basic_string& append(const basic_string& other) { return append(other.data(), other.size()); }
    basic_string& append(size_type count, CharT c)
    {
        // Marks where the new characters begin, as resize has already moved m_size past them.
        size_type old = m_size;
        resize(m_size + count, true);
        for (size_type i = 0; i < count; ++i)
            mutable_text()[old + i] = c;
        return *this;
    }
    // c is passed by value, so a character taken from this string has been copied before the
    // buffer can move.
    void push_back(CharT c) { append(&c, 1); }
    basic_string& operator+=(const basic_string& other) { return append(other); }
    basic_string& operator+=(const CharT* text) { return append(text); }
    basic_string& operator+=(CharT c) { return append(&c, 1); }

    // Frees an owned buffer and leaves an empty inline string.
    void deallocate()
    {
        free_owned();
        m_data = nullptr;
        m_size = 0;
        clear_inline();
    }
    void clear()
    {
        // Going through resize would first copy the referenced text only to drop it. Other strings
        // keep their buffer for reuse.
        if (is_referenced())
            deallocate();
        else
            resize(0);
    }

    // A writable pointer; referenced text is first copied into own storage.
    CharT* mutable_data()
    {
        // Asking for the current size is enough: reserve treats referenced text as needing a copy
        // whatever n is.
        if (is_referenced())
            reserve(m_size);
        return mutable_text();
    }

    int compare(const basic_string& other) const { return compare(other.data(), other.size()); }
    int compare(const CharT* text) const { return compare(text, length_of(text)); }
    int compare(const CharT* text, size_type length) const
    {
        // The shared prefix decides first, then the length. For "ab" against "abc" the first 2
        // characters match and the shorter string yields -1.
        size_type common = m_size < length ? m_size : length;
        int r = std::char_traits<CharT>::compare(data(), text, common);
        if (r != 0)
            return r;
        return m_size < length ? -1 : (m_size > length ? 1 : 0);
    }

    // The result is a copy under the same label, even when this string only refers to its text. A
    // position at or past the end gives an empty string.
    basic_string substr(size_type position, size_type count = npos) const
    {
        basic_string result(m_label);
        if (position < m_size)
            result.assign(data() + position, clamp_count(position, count));
        return result;
    }
    basic_string& erase(size_type position, size_type count = npos);
    iterator erase(iterator first, iterator last)
    {
        // begin() gives own storage to referenced text, so the position is kept as an offset and
        // the result is built from a fresh begin().
        size_type position = first - begin();
        erase(position, static_cast<size_type>(last - first));
        return begin() + position;
    }

    size_type find(const CharT* text, size_type position, size_type length) const;
    size_type find(const CharT* text, size_type position = 0) const { return find(text, position, length_of(text)); }
    size_type find(const basic_string& text, size_type position = 0) const
    {
        return find(text.data(), position, text.size());
    }
    // Searches for a text of length 1; the address of the parameter serves as that text and needs
    // no NUL.
    size_type find(CharT c, size_type position = 0) const { return find(&c, position, 1); }
    size_type find_first_of(const CharT* set, size_type position = 0) const;
    size_type find_first_of(CharT c, size_type position = 0) const { return find(&c, position, 1); }
    size_type find_last_of(const CharT* set, size_type position = npos) const { return scan_back(set, position, true); }
    size_type find_last_of(CharT c, size_type position = npos) const
    {
        // scan_back takes a NUL-terminated set, so the character gets a terminator.
        const CharT set[2] = {c, 0};
        return scan_back(set, position, true);
    }
    size_type find_last_not_of(const CharT* set, size_type position = npos) const
    {
        return scan_back(set, position, false);
    }
    size_type find_first_not_of(const CharT* set, size_type position = 0) const;

    // Own storage is kept NUL-terminated by the writers; referenced text ends in a NUL only if its
    // owner put one there.
    const CharT* c_str() const { return data(); }
    const CharT* data() const { return m_data != nullptr ? m_data : m_inline; }
    size_type size() const { return m_size; }
    size_type length() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Gives 0 for referenced text, so code that needs room must ask is_referenced() as well.
    size_type capacity() const { return m_data == nullptr ? kInlineCapacity : static_cast<size_type>(m_capacity); }
    MemLabel get_memory_label() const { return m_label; }
    // Changes the label alone and moves no storage; a heap buffer held now will be freed under the
    // new label.
    void set_memory_label(MemLabel label) { m_label = label; }
    bool is_referenced() const { return m_data != nullptr && m_capacity == 0; }
    bool owns_heap_buffer() const { return m_data != nullptr && m_capacity != 0; }

    const CharT& operator[](size_type i) const { return data()[i]; }
    // Even a read through a non-const string ends here and copies referenced text. Use a const
    // string or data() to avoid that.
    CharT& operator[](size_type i) { return mutable_data()[i]; }
    const CharT& back() const { return data()[m_size - 1]; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }
    // On referenced text the first of begin() and end() makes the copy and the other then sees the
    // same own storage, so the pair matches.
    iterator begin() { return mutable_data(); }
    iterator end() { return mutable_data() + m_size; }

    // The view shares this string's storage and is good only until the string is changed or
    // destroyed.
    operator std::basic_string_view<CharT>() const { return std::basic_string_view<CharT>(data(), m_size); }

    static size_type length_of(const CharT* text) { return text ? std::char_traits<CharT>::length(text) : 0; }

private:
    bool is_inline() const { return m_data == nullptr; }
    CharT* mutable_text() { return m_data != nullptr ? m_data : m_inline; }
    void clear_inline() { std::memset(m_inline, 0, sizeof(m_inline)); }
    // Needs position <= m_size, or the subtraction wraps. In a string of 5, position 3 with count
    // npos gives 2.
    size_type clamp_count(size_type position, size_type count) const
    {
        size_type left = m_size - position;
        return count < left ? count : left;
    }
    void free_owned()
    {
        if (owns_heap_buffer())
            FreeWithLabel(m_data, m_label);
        // Leaves m_size as it was, so each caller has to set the size afterwards.
        m_data = nullptr;
        clear_inline();
    }
    CharT* allocate_units(size_type capacity)
    {
        // The extra unit is for the NUL, which m_capacity does not count.
        return static_cast<CharT*>(
            AllocateWithLabel((capacity + 1) * sizeof(CharT), kDefaultMemoryAlignment, m_label, 0, "", 0));
    }
    // Steals other's storage; other is left empty and inline.
    void take(basic_string& other)
    {
        // Whatever this string owned must be freed before the call, because its pointer is
        // overwritten here.
        if (other.is_inline())
        {
            std::memcpy(m_inline, other.m_inline, sizeof(m_inline));
            m_data = nullptr;
        }
        else
        {
            m_data = other.m_data;
            m_capacity = other.m_capacity;
        }
        m_size = other.m_size;
        other.m_data = nullptr;
        other.m_size = 0;
        // Must come after m_capacity was read, as clearing the inline text wipes the same bytes.
        other.clear_inline();
    }
    size_type scan_back(const CharT* set, size_type position, bool member) const;
    static bool in_set(const CharT* set, CharT c)
    {
        // The set ends at its NUL, so a NUL character is never a member.
        for (; *set; ++set)
            if (*set == c)
                return true;
        return false;
    }

    // Null selects the inline text in the union; otherwise it points at an owned buffer or at
    // referenced text, told apart by m_capacity.
    CharT* m_data;
    // m_capacity counts only while m_data is set and m_inline only while it is null. Writing one
    // destroys the other, which fixes the order of steps in reserve and take.
    union
    {
        uint64_t m_capacity;
        CharT m_inline[16 / sizeof(CharT)];
    };
    // Length in characters without the NUL, in all three states.
    uint64_t m_size;
    MemLabel m_label;
};

template <class CharT> basic_string<CharT>& basic_string<CharT>::operator=(const basic_string& other)
{
    if (this == &other)
        return *this;
    // This test is why copying a literal-backed string costs no allocation. The other two states
    // are copied by content into this string's own storage.
    if (other.is_referenced())
    {
        // Copies of referenced text refer to the same text.
        assign_external(other.m_data, other.m_size);
        return *this;
    }
    return assign(other.data(), other.size());
}

template <class CharT> basic_string<CharT>& basic_string<CharT>::assign(const CharT* text, size_type length)
{
    const CharT* current = data();
    // The source is part of this string's own text, so it is slid to the front in place; freeing
    // or copying over the buffer first would lose it. For "hello", assigning from offset 2 with
    // length 10 is cut to 3 and leaves "llo".
    if (!is_referenced() && text >= current && text <= current + m_size)
    {
        size_type offset = text - current;
        if (length > m_size - offset)
            length = m_size - offset;
        CharT* own = mutable_text();
        if (offset != 0)
            std::memmove(own, text, length * sizeof(CharT));
        own[length] = 0;
        m_size = length;
        return *this;
    }
    // Referenced text may not be written, so it is dropped whatever its length. A large enough own
    // buffer is reused, even for a much shorter text.
    if (is_referenced() || capacity() < length)
    {
        free_owned();
        // Otherwise free_owned has already left a cleared inline string, which is large enough.
        if (length > kInlineCapacity)
        {
            m_data = allocate_units(length);
            m_capacity = length;
        }
    }
    CharT* own = mutable_text();
    if (length != 0)
        std::memcpy(own, text, length * sizeof(CharT));
    own[length] = 0;
    m_size = length;
    return *this;
}

template <class CharT> void basic_string<CharT>::reserve(size_type n)
{
    // Never below the current size: shrinking storage under the text would cut
    // it without updating the size.
    if (n < m_size)
        n = m_size;
    if (is_inline())
    {
        // The inline area has a fixed size and already holds this many.
        if (n <= kInlineCapacity)
            return;
        CharT* buffer = allocate_units(n);
        // Must run before m_capacity is stored, since that overwrites the inline text. The extra
        // unit carries the NUL over.
        std::memcpy(buffer, m_inline, (m_size + 1) * sizeof(CharT));
        m_data = buffer;
        m_capacity = n;
    }
    else if (owns_heap_buffer())
    {
        // Resizes in either direction, so a smaller n shrinks the buffer to n, though not below
        // the text.
        if (n > kInlineCapacity)
        {
            m_data = static_cast<CharT*>(
                ReallocateWithLabel(m_data, (n + 1) * sizeof(CharT), kDefaultMemoryAlignment, m_label, 0, "", 0));
            m_capacity = n;
        }
        else
        {
            // The text fits inline again. The old pointer is held aside because clearing the union
            // wipes m_capacity, and the block is freed only after the text has been copied back.
            CharT* old = m_data;
            m_data = nullptr;
            clear_inline();
            std::memcpy(m_inline, old, m_size * sizeof(CharT));
            m_inline[m_size] = 0;
            FreeWithLabel(old, m_label);
        }
    }
    else
    {
        // Referenced text: copy into own storage and leave the original alone.
        const CharT* source = m_data;
        if (n <= kInlineCapacity)
        {
            m_data = nullptr;
            clear_inline();
            std::memcpy(m_inline, source, m_size * sizeof(CharT));
            m_inline[m_size] = 0;
        }
        else
        {
            CharT* buffer = allocate_units(n);
            std::memcpy(buffer, source, m_size * sizeof(CharT));
            buffer[m_size] = 0;
            m_data = buffer;
            m_capacity = n;
        }
    }
}

// Sets the length and the NUL; characters added beyond the old length are not given a value here.
// With grow set, capacity at least doubles: from 15, a resize to 16 reserves 30 and a resize to 40
// reserves 40.
template <class CharT> void basic_string<CharT>::resize(size_type n, bool grow)
{
    // Referenced text reports capacity 0, so its length serves as the base for doubling. Adding
    // one character to a referenced text of 20 reserves 40.
    size_type c = is_referenced() ? m_size : capacity();
    if (c < n)
        reserve(grow && n < 2 * c ? 2 * c : n);
    else if (is_referenced())
        reserve(n);
    m_size = n;
    mutable_text()[n] = 0;
}

template <class CharT> basic_string<CharT>& basic_string<CharT>::append(const CharT* text, size_type length)
{
    if (length == 0)
        return *this;
    // The source may lie in our own buffer, which the resize can move.
    const CharT* current = data();
    // Remembers the source as an offset, which stays right when the text moves to another buffer.
    // This makes appending a string to itself work.
    bool inside = text >= current && text < current + m_size;
    size_type offset = inside ? static_cast<size_type>(text - current) : 0;
    size_type old = m_size;
    resize(m_size + length, true);
    CharT* own = mutable_text();
    std::memmove(own + old, inside ? own + offset : text, length * sizeof(CharT));
    return *this;
}

template <class CharT> basic_string<CharT>& basic_string<CharT>::erase(size_type position, size_type count)
{
    if (position >= m_size)
        return *this;
    count = clamp_count(position, count);
    if (count == 0)
        return *this;
    // Taken only once something will be removed, so a call that erases nothing leaves referenced
    // text uncopied.
    CharT* own = mutable_data();
    // Closes the gap with the tail. Erasing 2 characters at position 1 of "abcdef" moves the last
    // 3 down and gives "adef".
    std::memmove(own + position, own + position + count, (m_size - position - count) * sizeof(CharT));
    m_size -= count;
    own[m_size] = 0;
    return *this;
}

template <class CharT>
typename basic_string<CharT>::size_type basic_string<CharT>::find(const CharT* text, size_type position,
                                                                  size_type length) const
{
    // A start equal to the size is allowed, so an empty text is found there; one past it is not.
    if (position > m_size)
        return npos;
    if (length == 0)
        return position;
    const CharT* s = data();
    // The sum on the left avoids subtracting a length greater than the size. With 5 characters and
    // a text of 2, the last start tried is 3.
    for (size_type i = position; i + length <= m_size; ++i)
        if (std::char_traits<CharT>::compare(s + i, text, length) == 0)
            return i;
    return npos;
}

template <class CharT>
typename basic_string<CharT>::size_type basic_string<CharT>::find_first_of(const CharT* set, size_type position) const
{
    // A position past the end needs no test of its own, as the loop does not run and npos is
    // returned.
    const CharT* s = data();
    for (size_type i = position; i < m_size; ++i)
        if (in_set(set, s[i]))
            return i;
    return npos;
}

template <class CharT>
typename basic_string<CharT>::size_type basic_string<CharT>::find_first_not_of(const CharT* set,
                                                                               size_type position) const
{
    const CharT* s = data();
    for (size_type i = position; i < m_size; ++i)
        if (!in_set(set, s[i]))
            return i;
    return npos;
}

// Walks backwards from position to the first character whose membership in set equals member, so
// one loop serves both find_last_of and find_last_not_of. In "a/b/c", looking for "/" from npos
// starts at 4 and stops at 3.
template <class CharT>
typename basic_string<CharT>::size_type basic_string<CharT>::scan_back(const CharT* set, size_type position,
                                                                       bool member) const
{
    // Without this the start index m_size - 1 would wrap.
    if (m_size == 0)
        return npos;
    size_type i = position >= m_size ? m_size - 1 : position;
    const CharT* s = data();
    for (;; --i)
    {
        if (in_set(set, s[i]) == member)
            return i;
        // The end is tested before the decrement because i is unsigned and never goes below 0.
        if (i == 0)
            return npos;
    }
}

template <class CharT> inline bool operator==(const basic_string<CharT>& a, const basic_string<CharT>& b)
{
    // Unequal sizes settle the answer without reading the text. Labels and storage states play no
    // part.
    return a.size() == b.size() && a.compare(b) == 0;
}
template <class CharT> inline bool operator==(const basic_string<CharT>& a, const CharT* b)
{
    // A null b compares as an empty string.
    return a.compare(b) == 0;
}
template <class CharT> inline bool operator<(const basic_string<CharT>& a, const basic_string<CharT>& b)
{
    // Ordering follows char_traits, character by character with no locale; a prefix sorts before
    // the longer string.
    return a.compare(b) < 0;
}
template <class CharT> inline bool operator>(const basic_string<CharT>& a, const basic_string<CharT>& b)
{
    return a.compare(b) > 0;
}
template <class CharT> inline bool operator<=(const basic_string<CharT>& a, const basic_string<CharT>& b)
{
    return a.compare(b) <= 0;
}
template <class CharT> inline bool operator>=(const basic_string<CharT>& a, const basic_string<CharT>& b)
{
    return a.compare(b) >= 0;
}

// Concatenation reserves the result's capacity once.
template <class CharT> inline basic_string<CharT> operator+(const basic_string<CharT>& a, const CharT* b)
{
    size_t bLength = basic_string<CharT>::length_of(b);
    // The result takes the label of the string operand, and of the left one when both are strings.
    basic_string<CharT> result(a.get_memory_label());
    // Reserving first lets both appends run without another allocation. Sums within the inline
    // capacity allocate nothing at all.
    result.reserve(a.size() + bLength);
    result.append(a.data(), a.size());
    result.append(b, bLength);
    return result;
}
template <class CharT> inline basic_string<CharT> operator+(const basic_string<CharT>& a, const basic_string<CharT>& b)
{
    basic_string<CharT> result(a.get_memory_label());
    result.reserve(a.size() + b.size());
    result.append(a.data(), a.size());
    result.append(b.data(), b.size());
    return result;
}
template <class CharT> inline basic_string<CharT> operator+(const CharT* a, const basic_string<CharT>& b)
{
    size_t aLength = basic_string<CharT>::length_of(a);
    // The left operand is a bare pointer without a label, so b supplies it.
    basic_string<CharT> result(b.get_memory_label());
    result.reserve(aLength + b.size());
    result.append(a, aLength);
    result.append(b.data(), b.size());
    return result;
}
template <class CharT> inline basic_string<CharT> operator+(const basic_string<CharT>& a, CharT c)
{
    basic_string<CharT> result(a.get_memory_label());
    result.reserve(a.size() + 1);
    result.append(a.data(), a.size());
    result.append(&c, 1);
    return result;
}

typedef basic_string<char> string;
typedef basic_string<wchar_t> wstring;

// Users of the char string link to the instantiation in the source file; wstring is still
// instantiated wherever it is used.
extern template class basic_string<char>;

} // namespace core

template <class CharT> struct std::hash<core::basic_string<CharT>>
{
    size_t operator()(const core::basic_string<CharT>& s) const
    {
        // Hashes the text alone, so strings that compare equal hash equally whatever their label
        // or storage, and the value matches that of a string_view over the same text.
        return std::hash<std::basic_string_view<CharT>>()(std::basic_string_view<CharT>(s.data(), s.size()));
    }
};

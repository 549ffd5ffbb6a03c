/*
 * Gives the serialization tests a set of structs whose fields, defaults and type names are known
 * exactly. A struct lists its fields once, in a templated Transfer, and the same list builds a
 * type tree, writes bytes or fills the fields, depending on the transfer object passed in. The
 * order of the calls is the order of the stored data, so moving a line changes the layout that the
 * tests spell out. Everything also offers a filled instance, Sample, to set against a default one.
 */
#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TransferBase.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

// Small serializable classes whose template transfers run on every kind.

struct EmptyThing
{
    static const char* GetTypeString() { return "EmptyThing"; }
    template <class TransferFunction> void Transfer(TransferFunction&) {}
};

struct ThreeInts
{
    int32_t a = 0, b = 0, c = 0;

    static const char* GetTypeString() { return "ThreeInts"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
        TRANSFER(c);
    }
};

struct StringThenInt
{
    core::string m_Text;
    int32_t m_Value = 0;

    static const char* GetTypeString() { return "StringThenInt"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Text);
        TRANSFER(m_Value);
    }
};

struct Point
{
    float x = 0, y = 0;

    static const char* GetTypeString() { return "Point"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }
    // Exact comparison: a point with a NaN coordinate is not equal even to itself.
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// One field of every shape the framework knows.
struct Everything
{
    bool m_Bool = false;
    uint8_t m_Byte = 0;
    int8_t m_SByte = 0;
    char m_Char = 0;
    int16_t m_Short = 0;
    uint16_t m_UShort = 0;
    int32_t m_Int = 0;
    uint32_t m_UInt = 0;
    int64_t m_Long = 0;
    uint64_t m_ULong = 0;
    float m_Float = 0;
    double m_Double = 0;
    core::string m_Name;
    dynamic_array<int32_t> m_Ints;
    std::vector<core::string> m_Names;
    std::map<int32_t, core::string> m_Map;
    std::set<uint16_t> m_Set;
    std::pair<int16_t, float> m_Pair{0, 0.0f};
    Point m_Point;
    dynamic_array<Point> m_Points;
    dynamic_array<uint8_t> m_Blob;
    StreamingInfo m_Stream;

    static const char* GetTypeString() { return "Everything"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        TRANSFER(m_Bool);
        TRANSFER(m_Byte);
        TRANSFER(m_SByte);
        TRANSFER(m_Char);
        // Four one-byte fields end here on a four-byte boundary, so the call adds no padding, but
        // in a type tree it still marks the node of m_Char.
        transfer.Align();
        TRANSFER(m_Short);
        TRANSFER(m_UShort);
        TRANSFER(m_Int);
        TRANSFER(m_UInt);
        TRANSFER(m_Long);
        TRANSFER(m_ULong);
        TRANSFER(m_Float);
        TRANSFER(m_Double);
        TRANSFER(m_Name);
        TRANSFER(m_Ints);
        TRANSFER(m_Names);
        TRANSFER(m_Map);
        TRANSFER(m_Set);
        // The set's elements take two bytes, so an odd number of them ends off a four-byte
        // boundary.
        transfer.Align();
        TRANSFER(m_Pair);
        transfer.Transfer(m_Point, "m_Point", kHideInEditorMask);
        TRANSFER(m_Points);

        // While writing, this count comes from the blob; while reading, TransferTypeless replaces
        // it with the stored one. The blob must be resized before data() is taken, as the bytes go
        // straight to that pointer.
        uint32_t size = static_cast<uint32_t>(m_Blob.size());
        transfer.TransferTypeless(&size, "m_Blob");
        if (transfer.IsReading())
            m_Blob.resize(size);
        transfer.TransferTypelessData(size, m_Blob.data());

        TRANSFER(m_Stream);
    }

    static Everything Sample()
    {
        // Values such as 54321 and 3000000000 do not fit the signed type of the same width. The
        // map and the set are given out of order but iterate sorted: -1, 4 and 3, 9.
        Everything e;
        e.m_Bool = true;
        e.m_Byte = 0xF0;
        e.m_SByte = -3;
        e.m_Char = 'q';
        e.m_Short = -1234;
        e.m_UShort = 54321;
        e.m_Int = -123456789;
        e.m_UInt = 3000000000u;
        e.m_Long = -1234567890123ll;
        e.m_ULong = 0xFEDCBA9876543210ull;
        e.m_Float = 1.5f;
        e.m_Double = -2.25;
        e.m_Name = "seven";
        e.m_Ints = {1, -2, 3};
        e.m_Names = {core::string("a"), core::string(""), core::string("abcde")};
        e.m_Map = {{4, core::string("four")}, {-1, core::string("minus")}};
        e.m_Set = {9, 3};
        e.m_Pair = {-7, 0.25f};
        e.m_Point = {3.0f, 4.0f};
        e.m_Points = {Point{1, 2}, Point{5, 6}};
        e.m_Blob = {1, 2, 3, 4, 5};
        e.m_Stream.offset = 64;
        e.m_Stream.size = 1000;
        e.m_Stream.path = "archive:/res";
        return e;
    }
};

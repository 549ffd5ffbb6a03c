/*
 * Holds a fixed set of names in one character array and converts between a name, its byte offset
 * and its permanent address. FindCommonStringOffset walks the array entry by entry and yields the
 * offset; CommonString runs that walk during compilation and turns the offset into an address
 * inside the array. IsCommonStringPointer answers the opposite question, whether some address lies
 * in the array, which tells a caller when comparing two pointers can replace comparing their text.
 * All of this rests on the array being a single object and on each entry ending in exactly one
 * NUL.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The common-string table of serialized type trees: NUL-terminated type and
// field names followed by one more NUL. A type-tree string reference with
// bit 31 set is a byte offset into it, so the order and text of every entry
// belong to the file format. Pointers into it are permanent: two names that
// both lie inside it are equal exactly when their pointers are.

constexpr size_t kCommonStringTableSize = 1058;
// Counts the names from "AABB" to "Type*" and leaves out the empty text that follows them, so a
// full walk of the table visits 102 entries. The compiler rejects a literal that is too long for
// the table size, but nothing in this header ties this number to the entries: change it by hand
// together with them.
constexpr uint32_t kCommonStringCount = 101;
// Table offsets end at 1057, far below bit 31, so the flag and the offset never overlap and can be
// joined with OR and separated with a mask. A reference to "int" at offset 222 (0xDE) is stored as
// 0x800000DE; clearing the bit gives 222 again.
constexpr uint32_t kCommonStringReferenceBit = 0x80000000u;

// One object for the whole program; the literal adds the final NUL.
inline constexpr char CommonStringTable[kCommonStringTableSize] = "AABB\0"                       // 0
                                                                  "AnimationClip\0"              // 5
                                                                  "AnimationCurve\0"             // 19
                                                                  "AnimationState\0"             // 34
                                                                  "Array\0"                      // 49
                                                                  "Base\0"                       // 55
                                                                  "BitField\0"                   // 60
                                                                  "bitset\0"                     // 69
                                                                  "bool\0"                       // 76
                                                                  "char\0"                       // 81
                                                                  "ColorRGBA\0"                  // 86
                                                                  "Component\0"                  // 96
                                                                  "data\0"                       // 106
                                                                  "deque\0"                      // 111
                                                                  "double\0"                     // 117
                                                                  "dynamic_array\0"              // 124
                                                                  "FastPropertyName\0"           // 138
                                                                  "first\0"                      // 155
                                                                  "float\0"                      // 161
                                                                  "Font\0"                       // 167
                                                                  "GameObject\0"                 // 172
                                                                  "Generic Mono\0"               // 183
                                                                  "GradientNEW\0"                // 196
                                                                  "GUID\0"                       // 208
                                                                  "GUIStyle\0"                   // 213
                                                                  "int\0"                        // 222
                                                                  "list\0"                       // 226
                                                                  "long long\0"                  // 231
                                                                  "map\0"                        // 241
                                                                  "Matrix4x4f\0"                 // 245
                                                                  "MdFour\0"                     // 256
                                                                  "MonoBehaviour\0"              // 263
                                                                  "MonoScript\0"                 // 277
                                                                  "m_ByteSize\0"                 // 288
                                                                  "m_Curve\0"                    // 299
                                                                  "m_EditorClassIdentifier\0"    // 307
                                                                  "m_EditorHideFlags\0"          // 331
                                                                  "m_Enabled\0"                  // 349
                                                                  "m_ExtensionPtr\0"             // 359
                                                                  "m_GameObject\0"               // 374
                                                                  "m_Index\0"                    // 387
                                                                  "m_IsArray\0"                  // 395
                                                                  "m_IsStatic\0"                 // 405
                                                                  "m_MetaFlag\0"                 // 416
                                                                  "m_Name\0"                     // 427
                                                                  "m_ObjectHideFlags\0"          // 434
                                                                  "m_PrefabInternal\0"           // 452
                                                                  "m_PrefabParentObject\0"       // 469
                                                                  "m_Script\0"                   // 490
                                                                  "m_StaticEditorFlags\0"        // 499
                                                                  "m_Type\0"                     // 519
                                                                  "m_Version\0"                  // 526
                                                                  "Object\0"                     // 536
                                                                  "pair\0"                       // 543
                                                                  "PPtr<Component>\0"            // 548
                                                                  "PPtr<GameObject>\0"           // 564
                                                                  "PPtr<Material>\0"             // 581
                                                                  "PPtr<MonoBehaviour>\0"        // 596
                                                                  "PPtr<MonoScript>\0"           // 616
                                                                  "PPtr<Object>\0"               // 633
                                                                  "PPtr<Prefab>\0"               // 646
                                                                  "PPtr<Sprite>\0"               // 659
                                                                  "PPtr<TextAsset>\0"            // 672
                                                                  "PPtr<Texture>\0"              // 688
                                                                  "PPtr<Texture2D>\0"            // 702
                                                                  "PPtr<Transform>\0"            // 718
                                                                  "Prefab\0"                     // 734
                                                                  "Quaternionf\0"                // 741
                                                                  "Rectf\0"                      // 753
                                                                  "RectInt\0"                    // 759
                                                                  "RectOffset\0"                 // 767
                                                                  "second\0"                     // 778
                                                                  "set\0"                        // 785
                                                                  "short\0"                      // 789
                                                                  "size\0"                       // 795
                                                                  "SInt16\0"                     // 800
                                                                  "SInt32\0"                     // 807
                                                                  "SInt64\0"                     // 814
                                                                  "SInt8\0"                      // 821
                                                                  "staticvector\0"               // 827
                                                                  "string\0"                     // 840
                                                                  "TextAsset\0"                  // 847
                                                                  "TextMesh\0"                   // 857
                                                                  "Texture\0"                    // 866
                                                                  "Texture2D\0"                  // 874
                                                                  "Transform\0"                  // 884
                                                                  "TypelessData\0"               // 894
                                                                  "UInt16\0"                     // 907
                                                                  "UInt32\0"                     // 914
                                                                  "UInt64\0"                     // 921
                                                                  "UInt8\0"                      // 928
                                                                  "unsigned int\0"               // 934
                                                                  "unsigned long long\0"         // 947
                                                                  "unsigned short\0"             // 966
                                                                  "vector\0"                     // 981
                                                                  "Vector2f\0"                   // 988
                                                                  "Vector3f\0"                   // 997
                                                                  "Vector4f\0"                   // 1006
                                                                  "m_ScriptingClassIdentifier\0" // 1015
                                                                  "Gradient\0"                   // 1042
                                                                  "Type*\0";                     // 1051

// The empty text that ends the table.
constexpr const char* kCommonStringEmpty = CommonStringTable + kCommonStringTableSize - 1;

// Tests the address alone and never reads through the pointer, so null or a pointer to unrelated
// text simply gives false. True does not mean that the pointer is at the start of a name:
// CommonStringTable + 7, in the middle of "AABB" and its successor, is accepted too.
inline bool IsCommonStringPointer(const char* text)
{
    // The comparison is done on integers because C++ leaves the order of pointers into different
    // objects unspecified, and the text passed in will often belong to another object.
    uintptr_t p = reinterpret_cast<uintptr_t>(text);
    uintptr_t begin = reinterpret_cast<uintptr_t>(CommonStringTable);
    // The upper bound is exclusive. Offset 1057, the last NUL, still counts as inside, while
    // offset 1058, one past the array, does not. The lower bound must be tested as well, since any
    // address below the table also satisfies the second comparison.
    return p >= begin && p < begin + kCommonStringTableSize;
}

// Offset of a name in the table (the final empty text included), or -1;
// evaluated at compile time for constants.
constexpr int32_t FindCommonStringOffset(std::string_view name)
{
    // A linear search from the front, because the entries have different lengths and are not in a
    // strict sort order: "m_ScriptingClassIdentifier", "Gradient" and "Type*" come after
    // "Vector4f". At run time the cost grows with the offset of the name, and a name that is
    // missing costs a walk over the whole table.
    size_t offset = 0;
    // The walk ends exactly at the table size: the last entry is empty and begins at 1057, and
    // stepping over its NUL gives 1058. A literal shorter than the declared size would leave zero
    // bytes at the end, each of which would be visited as another empty entry.
    while (offset < kCommonStringTableSize)
    {
        // The length comes from scanning to the next NUL. That scan cannot leave the array,
        // because its final byte is a NUL and offset is below the table size here.
        std::string_view entry(CommonStringTable + offset);
        // Length and case both count, so "Texture" passes over "PPtr<Texture>" and matches at 866,
        // before "Texture2D" at 874 is reached. Only starts of entries are compared: "Clip" is not
        // found, although those letters end "AnimationClip".
        if (entry == name)
            return static_cast<int32_t>(offset);
        // The extra 1 steps over the NUL. From "AABB" at 0 the next entry is at 0 + 4 + 1 = 5, and
        // from "AnimationClip" at 5 it is at 5 + 13 + 1 = 19, as the offsets noted beside the
        // table say. Without it the walk would stop on the NUL and never move on.
        offset += entry.size() + 1;
    }
    // Zero cannot stand for a missing name, since it is the valid offset of "AABB". Callers have
    // to test for a negative value before they use the result as an offset or combine it with the
    // reference bit, because -1 already has bit 31 set.
    return -1;
}

// The table's own copy of a common name, as a compile-time constant:
// CommonString("int") == CommonStringTable + 222.
consteval const char* CommonString(std::string_view name)
{
    // Being consteval, this function can only be called with a name known during compilation. A
    // name that arrives at run time has to go through FindCommonStringOffset, with its -1 handled
    // by the caller.
    int32_t offset = FindCommonStringOffset(name);
    // A throw that is reached cannot be part of a constant expression, so a misspelt name such as
    // "Int" becomes a compile error at the call and no exception is ever raised at run time.
    if (offset < 0)
        throw "not a common string"; // stops compilation
    // Returns an address inside the table and not that of the argument's own literal, whose
    // address may differ. This is what lets the result be compared by pointer with other names
    // from the table. The text is NUL-terminated and needs no release.
    return CommonStringTable + offset;
}

#pragma once

// The script classes of the type-tree, converting-read and remapping tests,
// in "ScriptTrees.dll": a script with every value and handle type, one with
// the shapes the type tree describes specially, and a writer and a reader
// class whose fields differ the ways stored data may differ.

#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/Bounds.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Gradient.h"
#include "Managed/CorvaEngine/LayerMask.h"
#include "Managed/CorvaEngine/Matrix4x4.h"
#include "Managed/CorvaEngine/PropertyName.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/RectOffset.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "tests/Runtime/Mono/ScriptFieldTestImage.h"

namespace ScriptTreeTests
{
inline constexpr const char* kTreeImageName = "ScriptTrees.dll";

using ScriptFieldTests::Array;

class Values : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Values, CorvaEngine::MonoBehaviour)

public:
    int32_t i = 0;
    float f = 0;
    System::String* s = nullptr;
    CorvaEngine::Vector2 v2;
    CorvaEngine::Vector3 v3;
    CorvaEngine::Vector4 v4;
    CorvaEngine::Quaternion q;
    CorvaEngine::Color color;
    CorvaEngine::Color32 color32{};
    CorvaEngine::Bounds bounds;
    CorvaEngine::Rect rect;
    CorvaEngine::LayerMask mask;
    CorvaEngine::RectOffset* offset = nullptr;
    // No native field type of the engine has these two.
    CorvaEngine::Matrix4x4 matrix;
    CorvaEngine::PropertyName property;
    Array<CorvaEngine::Vector3>* points = nullptr;
    Array<CorvaEngine::Color32>* swatches = nullptr;
    Array<CorvaEngine::RectOffset*>* offsets = nullptr;
    CorvaEngine::AnimationCurve* curve = nullptr;
    CorvaEngine::Gradient* gradient = nullptr;
};

class Shapes : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Shapes, CorvaEngine::MonoBehaviour)

public:
    bool flag = false;
    char16_t letter = 0;
    ScriptFieldTests::Target* target = nullptr;
    Array<ScriptFieldTests::Inner*>* inners = nullptr;
    ScriptFieldTests::Buffered buffered{};
    Array<uint8_t>* bytes = nullptr;
};

// What the writer stores in place of a fixed buffer of four ints.
class StoredBuffer : public System::Object
{
    NAKRI_CLASS(StoredBuffer, System::Object)

public:
    int32_t before = 0;
    Array<int32_t>* values = nullptr;
};

class Written : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Written, CorvaEngine::MonoBehaviour)

public:
    int32_t a = 0;
    System::String* word = nullptr;
    int32_t gone = 0;
    CorvaEngine::Vector4 v4;
    CorvaEngine::Vector2 v2;
    int32_t number = 0;
    Array<int32_t>* wide = nullptr;
    Array<int16_t>* narrow = nullptr;
    StoredBuffer* buffered = nullptr;
    ScriptFieldTests::Target* target = nullptr;
    CorvaEngine::Component* wrong = nullptr;
    ScriptFieldTests::Inner* inner = nullptr;
    Array<ScriptFieldTests::Inner*>* inners = nullptr;
    CorvaEngine::Color32 packed{};
    float swapped = 0;
    CorvaEngine::LayerMask mask;
};

// Written's fields reordered, retyped, one removed and one added.
class Reading : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Reading, CorvaEngine::MonoBehaviour)

public:
    void OnBeforeSerialize();
    void OnAfterDeserialize();

    CorvaEngine::Vector3 v2;
    float a = 0;
    int32_t word = 0;
    CorvaEngine::Vector3 v4;
    int32_t added = 0;
    System::String* number = nullptr;
    Array<int32_t>* wide = nullptr;
    Array<int32_t>* narrow = nullptr;
    ScriptFieldTests::Buffered buffered{};
    ScriptFieldTests::Target* target = nullptr;
    ScriptFieldTests::Target* wrong = nullptr;
    ScriptFieldTests::Inner* inner = nullptr;
    Array<ScriptFieldTests::Inner*>* inners = nullptr;
    CorvaEngine::Color32 packed{};
    float swapped = 0;
    CorvaEngine::LayerMask mask;
    int32_t afterCount = 0;
};

// Fields stored under names that later classes know as former names.
class OldNames : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(OldNames, CorvaEngine::MonoBehaviour)

public:
    int32_t tally = 0;
    int32_t points = 0;
    System::String* oldWord = nullptr;
    Array<int32_t>* oldList = nullptr;
    ScriptFieldTests::Inner* oldInner = nullptr;
    ScriptFieldTests::Target* oldTarget = nullptr;
    CorvaEngine::Vector3 oldPoint;
};

// "Trees.Renamed" and "OtherTrees.Renamed": one class name, one field
// name, different former names.
class Renamed : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Renamed, CorvaEngine::MonoBehaviour)

public:
    int32_t score = 0;                          // formerly "points"
    System::String* word = nullptr;             // formerly "oldWord"
    Array<int32_t>* list = nullptr;             // formerly "oldList"
    ScriptFieldTests::Inner* inner = nullptr;   // formerly "oldInner"
    ScriptFieldTests::Target* target = nullptr; // formerly "oldTarget"
    CorvaEngine::Vector3 point;                 // formerly "oldPoint"
};

class OtherRenamed : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(OtherRenamed, CorvaEngine::MonoBehaviour)

public:
    int32_t score = 0; // formerly "tally"
};

// A field with two former names.
class TwiceRenamed : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(TwiceRenamed, CorvaEngine::MonoBehaviour)

public:
    int32_t score = 0; // formerly "points", before that "tally"
};

void RegisterScriptTreeImage(Nakri::ImageBuilder& image);
} // namespace ScriptTreeTests

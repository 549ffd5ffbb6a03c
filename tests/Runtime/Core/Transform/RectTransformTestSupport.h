#pragma once

#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "tests/Runtime/Core/Transform/TransformTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The rect transform class's hook and the recorder's callbacks for the
// rectangle messages, on top of the game-object test engine.
inline void EnsureRectTransformTestEngine()
{
    EnsureGameObjectTestEngine();
    static const bool started = []
    {
        EnsureConvertingReaderReady();
        if (const ClassImplementation* rect = ClassImplementation::Find(&TypeRecords::UI_RectTransform))
            rect->initializeHook();
        MessageHandler& handler = GetMessageHandler();
        for (const MessageId* message : {&kOnRectTransformDimensionsChange, &kOnRectTransformRemoved})
            handler.RegisterCallback(&g_TestRecorderType, *message, &TestRecorder::OnMessage, message->parameterType);
        handler.ResolveCallbacks();
        return true;
    }();
    (void)started;
}

inline testing::AssertionResult Near(const Vector2f& actual, const Vector2f& expected, float tolerance = 1e-4f)
{
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not (" << expected.x << ", "
                                       << expected.y << ")";
}

inline testing::AssertionResult Near(const Rectf& actual, const Rectf& expected, float tolerance = 1e-4f)
{
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.width - expected.width) <= tolerance &&
        std::fabs(actual.height - expected.height) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.width << ", "
                                       << actual.height << ") is not (" << expected.x << ", " << expected.y << ", "
                                       << expected.width << ", " << expected.height << ")";
}

// Named two-float fields of stored data.
typedef std::vector<std::pair<const char*, Vector2f>> StoredVectors;

// Reads the fields into the rect transform as a converting reader meets them
// in an older file whose stored layout holds only these fields.
inline void ReadStoredFields(UI::RectTransform& rect, const StoredVectors& fields)
{
    StoredTree stored("RectTransform");
    dynamic_array<uint8_t> bytes;
    for (const auto& field : fields)
    {
        stored.Begin(field.first, "Vector2f").Field("x", "float", 4).Field("y", "float", 4).End();
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(Vector2f));
        std::memcpy(bytes.data() + at, &field.second, sizeof(Vector2f));
    }
    TypeTree& tree = stored.Finish();
    MemoryCacheReader cacher(bytes);
    TypeTreeConvertingReader reader;
    reader.SetupRead(tree.Root(), 0, bytes.size(), kNoTransferOptions, rect.GetInstanceID())
        .Begin(cacher, 0, bytes.size());
    rect.VirtualTransfer(reader);
    reader.GetCacheReader().End();
}

class RectTransformTest : public TransformTest
{
protected:
    static void SetUpTestSuite() { EnsureRectTransformTestEngine(); }

    // An active game object whose transform is a rect transform, with a
    // recorder, under parent when given (keeping its local placement).
    UI::RectTransform& MakeRect(const char* name, Transform* parent = nullptr)
    {
        GameObject& gameObject = Track(*CreateGameObject(name, "RectTransform", nullptr));
        AddComponent(gameObject, &g_TestRecorderType);
        UI::RectTransform& rect = *static_cast<UI::RectTransform*>(gameObject.GetTransformPtr());
        if (parent != nullptr)
            rect.SetParent(parent, false);
        return rect;
    }

    // A root rectangle (0, 0, width, height): pivot at its lower-left corner.
    UI::RectTransform& MakeRootRect(const char* name, float width, float height)
    {
        UI::RectTransform& rect = MakeRect(name);
        rect.SetPivot(Vector2f(0.0f, 0.0f));
        rect.SetSizeDelta(Vector2f(width, height));
        return rect;
    }

    static std::vector<std::string> DimensionEvents()
    {
        return TestEventsStartingWith("OnRectTransformDimensionsChange");
    }
};

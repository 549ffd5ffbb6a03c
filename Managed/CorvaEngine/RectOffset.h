#pragma once

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
// Four integer insets (left, right, top, bottom) kept in native memory: its
// own record, freed by the finalizer, or one inside a GUI style, which the
// reference to the style keeps alive and which is never freed here.
class RectOffset : public System::Object
{
    NAKRI_CLASS(RectOffset, System::Object)

public:
    // A new record of four zeros, owned.
    static RectOffset* New();
    void Construct();
    // A style's inset: no record of its own.
    void Construct(System::Object* sourceStyle, System::IntPtr source);

    // Each raises NullReferenceException "GetRef" once the record is gone.
    int32_t get_left();
    void set_left(int32_t value);
    int32_t get_right();
    void set_right(int32_t value);
    int32_t get_top();
    void set_top(int32_t value);
    int32_t get_bottom();
    void set_bottom(int32_t value);
    int32_t get_horizontal();
    int32_t get_vertical();

    System::String* ToString();

    static void Finalize(System::Object* object);
    void Init();
    void Cleanup();

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
    System::Object* m_SourceStyle = nullptr;
};
} // namespace CorvaEngine

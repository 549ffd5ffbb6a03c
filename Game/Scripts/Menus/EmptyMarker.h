#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Game
{
// A component that only marks its game object; its messages do nothing.
class EmptyMarker : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(EmptyMarker, CorvaEngine::MonoBehaviour)

public:
    void Start() {}
    void Update() {}

    static void Register(Nakri::ImageBuilder& image);
};

// A class whose operations the game never implemented: each raises
// NotImplementedException.
class UnimplementedStub : public System::Object
{
    NAKRI_CLASS(UnimplementedStub, System::Object)

public:
    static UnimplementedStub* New();

    [[noreturn]] void Begin();
    [[noreturn]] void Step();
    [[noreturn]] void End();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game

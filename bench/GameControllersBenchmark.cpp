// The per-frame poll of four extended game controllers (SDL virtual pads)
// into the input manager, against a hand-written loop in the same run that
// reads the same SDL controller state and sets the same keys and axes.

#include "bench/BenchmarkSupport.h"

#include "Classes/Corva/GameControllers.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Services/Input/InputManager.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Times two ways of bringing the state of the same pads into one input manager. Start builds the
// engine, the manager and the virtual pads once per process, and both benchmarks go through it, so
// they share s_Input and the SDL devices. The first benchmark calls the engine's poll; the second
// opens the controllers itself, resolves its key codes ahead of the timed loop and repeats the
// reads and writes. PrintRatios then compares the two by the names they were registered under.
constexpr int kPads = 4;

// Null until Start has run, so a benchmark may touch it after Start has returned true and not
// before.
InputManager* s_Input = nullptr;

int32_t Key(const std::string& name)
{
    return InputManager::StringToKey(name.c_str());
}

// The engine, an input manager in its slot, and four pads with a stick
// pushed and a button held on each.
bool Start()
{
    // The library may call a benchmark function several times while it looks for an iteration
    // count. The static makes the setup run once, so later calls find the same four pads instead
    // of attaching four more, and a failed setup stays failed for both benchmarks.
    static const bool started = []
    {
        bench::StartObjectModel();
        bench::RunClassHooks();
        s_Input = static_cast<InputManager*>(
            CreateObjectFromType(InputManager::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kManagerInputManager, s_Input);
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            return false;
        for (int pad = 0; pad < kPads; ++pad)
        {
            SDL_VirtualJoystickDesc desc;
            SDL_zero(desc);
            desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            desc.naxes = SDL_CONTROLLER_AXIS_MAX;
            desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
            desc.name = "Bench Pad";
            const int device = SDL_JoystickAttachVirtualEx(&desc);
            SDL_Joystick* joystick = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
            if (joystick == nullptr)
                return false;
            SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 12000);
            SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
        }
        // Values set on a virtual pad reach SDL's readable state at a joystick update, which
        // pumping performs. The events this raises are then dropped, so the queue does not carry
        // them into the timed part.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        return true;
    }();
    return started;
}

void BM_UpdateGameControllers(benchmark::State& state)
{
    if (!Start())
    {
        state.SkipWithError(SDL_GetError());
        return;
    }
    // One call ahead of the loop keeps whatever the poll does the first time out of the
    // measurement.
    UpdateGameControllers();
    for (auto _ : state)
        UpdateGameControllers();
    // Pads count from 1 in key names and A is number 14, so this key proves that the last of the
    // four pads was polled. Without it a poll that did nothing would look fast.
    if (!s_Input->GetKey(Key("joystick 4 button 14")))
        state.SkipWithError("the fourth pad's A did not arrive");
}
BENCHMARK(BM_UpdateGameControllers);

// What a loop written for these pads alone does: the same reads and the same
// keys and axes, its key codes looked up before.
void BM_HandWrittenControllerLoop(benchmark::State& state)
{
    if (!Start())
    {
        state.SkipWithError(SDL_GetError());
        return;
    }
    std::vector<SDL_GameController*> pads;
    // Takes each game controller SDL lists, not just kPads of them. SDL counts the opens of a
    // device, so the close at the end gives back this open alone.
    for (int device = 0; device < SDL_NumJoysticks(); ++device)
        if (SDL_IsGameController(device))
            pads.push_back(SDL_GameControllerOpen(device));
    struct ButtonRead
    {
        SDL_GameControllerButton button;
        int32_t number;
    };
    const ButtonRead buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 4},      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 5},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 6},    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 7},
        {SDL_CONTROLLER_BUTTON_A, 14},           {SDL_CONTROLLER_BUTTON_B, 13},
        {SDL_CONTROLLER_BUTTON_Y, 12},           {SDL_CONTROLLER_BUTTON_X, 15},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 8}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 9},
    };
    std::vector<std::array<int32_t, 17>> keys(pads.size());
    for (size_t pad = 0; pad < pads.size(); ++pad)
        for (int32_t number = 0; number < 17; ++number)
            keys[pad][size_t(number)] =
                Key("joystick " + std::to_string(pad + 1) + " button " + std::to_string(number));
    // Keys without a joystick number, which stand for a button held on whichever pad.
    std::array<int32_t, 17> anyKeys;
    for (int32_t number = 0; number < 17; ++number)
        anyKeys[size_t(number)] = Key("joystick button " + std::to_string(number));
    // SDL axes run from -32768 to 32767, so the division alone would give slightly less than -1 at
    // the low end; the clamp cuts that off. The pushed stick's 12000 becomes about 0.366.
    auto axis = [](SDL_GameController* pad, SDL_GameControllerAxis which)
    { return std::clamp(float(SDL_GameControllerGetAxis(pad, which)) / 32767.0f, -1.0f, 1.0f); };

    for (auto _ : state)
    {
        // Collects a logical or over the pads, fresh for each frame. The joint keys have to wait
        // until all pads are read, or a later pad with the button up would clear what an earlier
        // one had set.
        std::array<bool, 17> any = {};
        for (size_t pad = 0; pad < pads.size(); ++pad)
        {
            SDL_GameController* controller = pads[pad];
            const int32_t joystick = int32_t(pad) + 1;
            s_Input->SetJoystickPosition(joystick, 0, axis(controller, SDL_CONTROLLER_AXIS_LEFTX));
            s_Input->SetJoystickPosition(joystick, 1, axis(controller, SDL_CONTROLLER_AXIS_LEFTY));
            s_Input->SetJoystickPosition(joystick, 2, axis(controller, SDL_CONTROLLER_AXIS_RIGHTX));
            s_Input->SetJoystickPosition(joystick, 3, axis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
            for (const ButtonRead& read : buttons)
            {
                const bool down = SDL_GameControllerGetButton(controller, read.button) != 0;
                s_Input->SetKeyState(keys[pad][size_t(read.number)], down);
                any[size_t(read.number)] = any[size_t(read.number)] || down;
                s_Input->SetJoystickPosition(joystick, read.number, down ? 1.0f : 0.0f);
            }
            for (const auto& [which, number] :
                 {std::pair{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 10}, std::pair{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 11}})
            {
                // A trigger is both an axis and a button: the position keeps its analogue value
                // from 0 to 1, while the key goes down above one half. A value of exactly 0.5
                // still counts as up.
                const float value = std::max(axis(controller, which), 0.0f);
                const bool down = value > 0.5f;
                s_Input->SetKeyState(keys[pad][size_t(number)], down);
                any[size_t(number)] = any[size_t(number)] || down;
                s_Input->SetJoystickPosition(joystick, number, value);
            }
            s_Input->SetKeyState(keys[pad][0], false);
        }
        // The reads above fill numbers 4 to 15, so 0 to 3 and 16 are written as up in each frame.
        for (int32_t number = 0; number < 17; ++number)
            s_Input->SetKeyState(anyKeys[size_t(number)], any[size_t(number)]);
    }
    for (SDL_GameController* controller : pads)
        SDL_GameControllerClose(controller);
}
BENCHMARK(BM_HandWrittenControllerLoop);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\n");
    bench::PrintRatio(times, "4 pads: UpdateGameControllers / by hand", "BM_UpdateGameControllers",
                      "BM_HandWrittenControllerLoop");
}
} // namespace

int main(int argc, char** argv)
{
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}

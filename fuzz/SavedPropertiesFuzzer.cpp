/*
 * Brings up the type registry, message handler and player settings once, then runs each input
 * through the merge, apply and sort checks for saved material properties. One settings object
 * serves every input.
 */
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Player/PlayerSettings.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SavedPropertiesExercise.h"

#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"

namespace
{
PlayerSettings* s_Settings = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    s_Settings = static_cast<PlayerSettings*>(
        CreateObjectFromType(PlayerSettings::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kManagerPlayerSettings, s_Settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The exercise calls this before it builds any sheet, so no input inherits the previous one's
    // colour space: a first byte of 7 picks 1, an empty input 0.
    ExerciseSavedProperties(data, size, [](int32_t colorSpace) { s_Settings->SetActiveColorSpace(colorSpace); });
    return 0;
}

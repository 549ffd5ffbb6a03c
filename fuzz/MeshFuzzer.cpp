#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/MeshExercise.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    // Uploads go to a device that records them.
    static RecordingGfxDevice device;
    SetGfxDevice(&device);
    // The kit that cooks what the meshes hold.
    if (GetPhysicsObject() == nullptr)
    {
        PhysicMaterial::InitializeClass();
        PhysicsManager::InitializeClass();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    meshfuzz::ExerciseMesh(data, size);
    return 0;
}

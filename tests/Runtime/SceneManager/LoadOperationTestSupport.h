#pragma once

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/SceneManager/LoadingServices.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"

#include <atomic>
#include <map>
#include <set>

namespace LoadTest
{
// Inline, so every source file that includes this header shares one record and sees the same
// registration.
inline TypeRecord g_TextureRecord;

// A class inside the texture range of the registry, so that loads treat its
// objects as textures.
class TestTexture : public PersistenceTest::TestObject<TestTexture>
{
public:
    static constexpr int32_t kClassID = 950;
    static const TypeRecord* GetTypeStatic() { return &g_TextureRecord; }
    TestTexture(MemLabel label, ObjectCreationMode) : TestObject(label) {}
    template <class TransferFunction> void Transfer(TransferFunction&) {}
};

inline void EnsureTestClassesRegistered()
{
    // The base test classes come first. The static initialiser below then runs once per process,
    // so repeated calls do not register the class twice.
    PersistenceTest::EnsureClassesRegistered();
    static const bool registered = []
    {
        TypeRegistration registration;
        registration.record.base = &TypeRecords::Texture;
        registration.record.className = "ZZLoadTestTexture";
        registration.record.persistentTypeID = TestTexture::kClassID;
        registration.record.size = sizeof(TestTexture);
        registration.record.factory = &ProduceObject<TestTexture>;
        registration.destination = &g_TextureRecord;
        GetTypeRegistry().RegisterType(registration);
        // Follows RegisterType so that the new class is included when the indices are handed out.
        GetTypeRegistry().AssignRuntimeTypeIndices();
        return true;
    }();
    (void)registered;
}

// The upload manager and the procedural-material system as the tests set
// them. Written on the main thread before the loading thread reads them.
struct FakeGraphics
{
    static inline std::set<int32_t> pendingUploads;
    // The addresses matter here, not the contents: a command's position in this array selects its
    // slot in currentSequence.
    static inline uint64_t commands[2] = {};
    static inline std::atomic<uint64_t> currentSequence[2] = {};
    static inline bool proceduralExists = false;
    static inline std::atomic<bool> proceduralBusy{false};
    static inline std::atomic<int> loadCounter{0};
    static inline std::atomic<int> queueUpdates{0};

    static void Reset()
    {
        pendingUploads.clear();
        currentSequence[0] = currentSequence[1] = 0;
        proceduralExists = false;
        proceduralBusy = false;
        loadCounter = 0;
        queueUpdates = 0;
    }

    // An object counts as pending while its instance ID is in pendingUploads. It is then reported
    // with slot 0 and that slot's current sequence; otherwise the output arguments stay untouched.
    static bool GetPendingUpload(Object& object, const void** command, uint64_t* sequence)
    {
        if (pendingUploads.count(object.GetInstanceID()) == 0)
            return false;
        *command = &commands[0];
        *sequence = currentSequence[0];
        return true;
    }
    static uint64_t GetUploadSequence(const void* command)
    {
        // Subtracting the array start turns the pointer back into an index, so command must point
        // into commands. &commands[1], for example, reads currentSequence[1].
        return currentSequence[static_cast<const uint64_t*>(command) - commands].load();
    }

    // Entries are matched by position, so their order must follow the members of
    // LoadingGraphicsServices. The lambdas capture nothing and reach the static state directly.
    // Two of them just count their calls, so a test can check how often they ran.
    static constexpr LoadingGraphicsServices kServices = {
        nullptr,
        GetPendingUpload,
        GetUploadSequence,
        [] { return proceduralExists; },
        [] { return proceduralBusy.load(); },
        [](bool) { ++queueUpdates; },
        [] { ++loadCounter; },
        nullptr,
    };
};
} // namespace LoadTest

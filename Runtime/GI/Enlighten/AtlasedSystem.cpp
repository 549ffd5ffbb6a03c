#include "Runtime/GI/Enlighten/AtlasedSystem.h"

AtlasedSystem::~AtlasedSystem()
{
    if (binding.atlasSet != nullptr)
        binding.atlasSet->referenceCount.fetch_sub(2, std::memory_order_acq_rel);
    binding.atlasSet = nullptr;
}

void AtlasedSystem::OnSolutionCompleted()
{
    Enlighten::RadSystemSolutionSpace* space = GetSolutionSpace();
    if (space == nullptr || !space->HasNewSolution())
        return;
    space->TakeSolution();
    AtlasTextureSet* set = binding.atlasSet;
    if (set == nullptr)
        return;
    for (int output = 0; output < 2; ++output)
    {
        // The image is written before the flags: the main thread that sees
        // needs-upload (acquire) sees the texels too.
        set->contentWritten[output].store(space->HasValidOutput(output) ? 1 : 0, std::memory_order_release);
        set->needsUpload[output].store(1, std::memory_order_release);
    }
}

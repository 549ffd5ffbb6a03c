#pragma once

#include "Platform/GIKit/EnlightenUpdateManager.h"
#include "Runtime/GI/GISystemTextures.h"

// A kit system whose two outputs are rectangles of an atlas's shared
// textures. The binding's set is filled when the runtime binds the outputs;
// the system then holds two references on it (one per output).
class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem(const Enlighten::InputWorkspace* inputWorkspace, const void* visibilityData)
        : CpuSystem(inputWorkspace, visibilityData)
    {
    }
    // Gives back both references on the bound set.
    ~AtlasedSystem() override;

    // On a kit thread: takes a new solution and raises the set's
    // needs-upload flags of outputs 0 and 1, with their content-written
    // flags telling whether the output holds a solved image.
    void OnSolutionCompleted() override;

    GISystemAtlasBinding binding;
};

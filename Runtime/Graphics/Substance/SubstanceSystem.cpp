#include "Runtime/Graphics/Substance/SubstanceSystem.h"

namespace
{
SubstanceSystem* s_SubstanceSystem = nullptr;
}

SubstanceSystem* GetSubstanceSystem()
{
    return s_SubstanceSystem;
}

void SetSubstanceSystem(SubstanceSystem* system)
{
    s_SubstanceSystem = system;
}

#pragma once

#include <cstdint>

// The shader parameters that the engine fills itself, by name: per-draw
// transforms, and the vectors, matrices and default textures that the device
// keeps in its cached render state (in exactly these index orders). Names are
// compared byte for byte (strcmp), so they are case-sensitive. A plain alias
// is a second name for an index; an array alias names a run of entries from
// its first index, whose array size it sets.
constexpr int kBuiltinPerDrawMatrixCount = 6;

class BuiltinShaderParamNames
{
public:
    // Builds the tables once; later calls do nothing. The lookups build them
    // on first use too, so a name registered before start-up is recognised.
    static void Create();
    // Frees the tables; a later lookup builds them again.
    static void Destroy();
};

// True with the index when the name, a plain alias or an array alias is in the table.
bool FindPerDrawMatrixParam(const char* name, int& index);
bool FindVectorParam(const char* name, int& index);
bool FindMatrixParam(const char* name, int& index);
bool FindTextureParam(const char* name, int& index);

// The built-in name at an index (never an alias); "<noninit>" outside the
// table, negative indices included.
const char* GetVectorParamName(int index);
const char* GetMatrixParamName(int index);
const char* GetTextureParamName(int index);

// 1 for a plain entry; the run's length at the first entry of an array alias;
// 0 outside the table.
int GetVectorParamArraySize(int index);
int GetMatrixParamArraySize(int index);

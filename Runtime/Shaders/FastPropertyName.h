#pragma once

#include <cstdint>

// The integer identifier of a shader property name: the same text always
// gives the same identifier. -1 means not initialised and reads as
// "<noninit>". Names of the engine's built-in parameters (and their aliases)
// get the identifier of their table and index: 0x40000000 + index for a
// built-in vector, 0x80000000 + index for a matrix, 0xC0000000 + index for a
// texture; other names get run-time identifiers below 0x40000000.
struct FastPropertyName
{
    int32_t index = -1;

    // Looks the name up in the process-wide name table and stores its
    // identifier, adding the name with the next identifier when it is new.
    // "<noninit>" leaves the identifier as it is. Safe from static
    // initialisers and from any thread.
    void Init(const char* name);
    // "<noninit>" for -1 and for an identifier that names nothing; a built-in
    // name for an alias's identifier.
    const char* GetName() const;
    bool IsValid() const { return index != -1; }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
};

#pragma once

#include <cstdint>

// The integer identifier of a shader property name: the same text always
// gives the same identifier. -1 means not initialised and reads as
// "<noninit>". Names of the engine's built-in parameters (and their aliases)
// get the identifier of their table and index: 0x40000000 + index for a
// built-in vector, 0x80000000 + index for a matrix, 0xC0000000 + index for a
// texture; other names get run-time identifiers below 0x40000000, in order of
// first registration ("" is always 0).
struct FastPropertyName
{
    int32_t index = -1;

    // Looks the name up in the process-wide name registry and stores its
    // identifier, adding the name with the next identifier when it is new;
    // "<noninit>" (and null) give -1. Safe from any thread once the registry
    // has started. Before that (static initialisers) the request is queued
    // with this object's address and the name pointer, both of which must
    // live until start-up, and the identifier is written then.
    void Init(const char* name);
    // "<noninit>" for -1 and for an identifier that names nothing; a built-in
    // name for an alias's identifier.
    const char* GetName() const;
    bool IsValid() const { return index != -1; }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
};

// The identifier of a name as a plain integer (registering it when new);
// -1 before the registry has started, when nothing can be registered.
int32_t GetShaderPropertyId(const char* name);
// The standard CRC-32 of the name's bytes, cut to its low 28 bits.
uint32_t GetShaderPropertyNameHash(const char* name);
// The registered name whose hash is the given one; among names of equal hash
// the last in strcmp order. -1 when none has it.
void FindShaderPropertyByNameHash(FastPropertyName& property, uint32_t hash);

// Start-up and shutdown of the registry, run by the runtime initialise
// registry at order 0. Starting builds the built-in name tables, registers ""
// and then every queued request in queue order; a second start does nothing.
// Stopping frees every name: identifiers held elsewhere become meaningless,
// and Init queues again until the next start.
void InitializeShaderPropertyNames();
void CleanupShaderPropertyNames();
bool AreShaderPropertyNamesInitialized();

#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// A tag name or value as a small integer. 0 stands for no tag (the empty
// string); identifiers are handed out in order of first registration.
typedef int32_t ShaderTagID;

// The process-wide registry of tag strings, read and extended from any
// thread. Names compare without regard to ASCII letter case, so "LIGHTMODE"
// and "lightmode" are one tag, spelt as it was first registered. The
// registry is made on first use with "<invalid>" at identifier 0.
class ShaderTagRegistry
{
public:
    // The identifier of the name, registering it when new; 0 for "".
    static ShaderTagID NameToID(const char* name);
    static ShaderTagID NameToID(const core::string& name) { return NameToID(name.c_str()); }
    // The name: "" for 0, "<unknown tag>" for an identifier never handed out.
    static core::string IDToName(ShaderTagID id);
};

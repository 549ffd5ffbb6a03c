#pragma once

#include <cstdint>

// Hashed index over the common-string table, from the runtime initialisation
// to the cleanup pass.
void CreateCommonStringLookup();
void DestroyCommonStringLookup();
bool IsCommonStringLookupCreated();

// The table's copy of a text: the text itself when it is null or already
// inside the table, else the equal table entry, else null (also while the
// index does not exist).
const char* FindCommonString(const char* text);

// 32-bit FNV-1a over the text's bytes, without the terminator.
uint32_t HashCommonString(const char* text);

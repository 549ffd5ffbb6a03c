#pragma once

#include <cstdint>

// All solver memory: 16-byte aligned, under the memory label "Physics2D".
void* s2Alloc(int32_t size);
void s2Free(void* mem);

// printf to standard output; the joints' definition dumps print through it.
void s2Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

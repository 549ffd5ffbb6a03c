#pragma once

#include <cstddef>

// Two-Level Segregated Fit pools: constant-time allocation and free over one
// contiguous region, with immediate merging of free neighbours.
typedef void* tlsf_t;
typedef void (*tlsf_walker)(void* ptr, size_t size, int used, void* user);

// The control structure at the start of a pool, and the least memory a pool
// needs.
constexpr size_t kTlsfControlSize = 6536;
constexpr size_t kTlsfMinimumPoolSize = 6576;

tlsf_t tlsf_create(void* memory, size_t bytes);
// The memory belongs to the caller.
void tlsf_destroy(tlsf_t pool);
void* tlsf_memalign(tlsf_t pool, size_t alignment, size_t size);
void* tlsf_realloc(tlsf_t pool, void* ptr, size_t alignment, size_t size);
void tlsf_free(tlsf_t pool, void* ptr);
size_t tlsf_block_size(const void* ptr);
// 0 when consistent, otherwise minus the number of failed checks.
int tlsf_check(tlsf_t pool);
// Every block in address order, the closing sentinel included; without a
// walker each block is printed.
void tlsf_walk_heap(tlsf_t pool, tlsf_walker walker, void* user);

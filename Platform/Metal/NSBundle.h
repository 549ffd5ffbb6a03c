#pragma once

// A bundle of classes found by name, and the Metal framework's bundle.

#include "Platform/Metal/NSObject.h"

#include <atomic>

namespace metal
{
class NSBundle final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    // classes: a null-ended array that lives as long as the bundle.
    explicit NSBundle(const Class* const* classes) : m_Classes(classes) {}

    // The class of that name, or nil.
    const Class* classNamed(const char* name) const;
    // How many times classNamed was asked, since the process started.
    uint64_t LookupCount() const { return m_Lookups.load(std::memory_order_relaxed); }

protected:
    ~NSBundle() override = default;

private:
    const Class* const* m_Classes;
    mutable std::atomic<uint64_t> m_Lookups{0};
};

// The Metal framework's bundle, loaded on first use and kept for the
// process: its descriptor and options classes (MTLDescriptors.h).
NSBundle* MetalFrameworkBundle();
} // namespace metal

#pragma once

#include "Runtime/Core/Containers/ChunkedTextBuilder.h"

// Batch texts of the cloud service: appended into 512-byte temporary blocks
// and joined once at the end, so each piece is copied twice at most.
class ChunkedStringBuilder : public ChunkedTextBuilder
{
public:
    static constexpr size_t kBlockSize = 512;

    ChunkedStringBuilder() : ChunkedTextBuilder(kMemTempAlloc, kBlockSize) {}
    void Append(const core::string& text) { ChunkedTextBuilder::Append(text.data(), text.size()); }
    using ChunkedTextBuilder::Append;
};

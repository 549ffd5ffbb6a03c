#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class JsonTransferReader;
class JsonTransferWriter;

namespace CorvaEngine
{
namespace Connect
{
// What the connect client keeps between runs.
class BasePersistentValues
{
public:
    BasePersistentValues() = default;
    virtual ~BasePersistentValues() = default;
    BasePersistentValues(const BasePersistentValues&) = delete;
    BasePersistentValues& operator=(const BasePersistentValues&) = delete;

    virtual void Reset();
    // Keys that are absent leave their fields as they are.
    virtual void Read(JsonTransferReader& reader);
    virtual void Write(JsonTransferWriter& writer);

    // Compact JSON of the values.
    core::string WriteText();
    // Reads an object text; other text changes nothing.
    void ReadText(const core::string& text);

    core::string configEtag;
    core::string engineVersion;
    core::string appVersion;
    uint32_t appInfoHash = 0;
    bool appInstalled = false;
};

class PersistentValues : public BasePersistentValues
{
public:
    void Reset() override;
    void Read(JsonTransferReader& reader) override;
    void Write(JsonTransferWriter& writer) override;

    uint64_t customEventTime = 0;
    uint32_t customEventCount = 0;
};
} // namespace Connect
} // namespace CorvaEngine

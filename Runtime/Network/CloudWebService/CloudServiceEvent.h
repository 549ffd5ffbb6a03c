#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialization/JsonTransfer.h"

#include <cstdint>
#include <vector>

namespace CorvaEngine
{
namespace CloudWebService
{
// An event of the cloud service in its JSON frame; subclasses add their
// fields after "ts".
class CloudServiceEvent
{
public:
    CloudServiceEvent(const char* name, uint32_t priority);
    virtual ~CloudServiceEvent() = default;
    CloudServiceEvent(const CloudServiceEvent&) = delete;
    CloudServiceEvent& operator=(const CloudServiceEvent&) = delete;

    virtual void WriteFields(JsonTransferWriter& writer);

    // Compact JSON: with a version {"type":"[prefix.]name.vN","msg":{fields}},
    // with version 0 {"type":"name",fields}.
    static void ToJson(CloudServiceEvent& event, core::string& out, uint32_t version, const char* prefix);

    const core::string& GetName() const { return m_Name; }
    uint32_t GetPriority() const { return m_Priority; }
    uint64_t GetTimeStamp() const { return m_TimeStamp; }
    void SetTimeStamp(uint64_t timeStamp) { m_TimeStamp = timeStamp; }

private:
    core::string m_Name;
    uint32_t m_Priority;
    uint64_t m_TimeStamp = 0;
};

// The report of a delivered block whose folder could not be deleted.
class DataErrorEvent : public CloudServiceEvent
{
public:
    struct FileResult
    {
        core::string name;
        int32_t result = 0;
        int32_t locked = 0;

        static const char* GetTypeString() { return "FileResult"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(name, "name");
            transfer.Transfer(result, "result");
            transfer.Transfer(locked, "locked");
        }
    };
    struct CustomParams
    {
        core::string path;
        core::string folder;
        std::vector<FileResult> files;

        static const char* GetTypeString() { return "CustomParams"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(path, "path");
            transfer.Transfer(folder, "folder");
            transfer.Transfer(files, "files");
        }
    };

    DataErrorEvent();

    void WriteFields(JsonTransferWriter& writer) override;

    CustomParams& GetParams() { return m_Params; }

private:
    CustomParams m_Params;
};
} // namespace CloudWebService
} // namespace CorvaEngine

#include "Runtime/Network/CloudWebService/CloudServiceEvent.h"

#include "Runtime/Core/Utilities/Word.h"

namespace CorvaEngine
{
namespace CloudWebService
{
namespace
{
// The "msg" object of a versioned event: the event's own fields.
struct CloudServiceEventMessage
{
    CloudServiceEvent* event;

    static const char* GetTypeString() { return "CloudServiceEventMessage"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { event->WriteFields(transfer); }
};
} // namespace

CloudServiceEvent::CloudServiceEvent(const char* name, uint32_t priority)
    : m_Name(name, kMemCloudService), m_Priority(priority)
{
}

void CloudServiceEvent::WriteFields(JsonTransferWriter& writer)
{
    writer.Transfer(m_TimeStamp, "ts");
}

void CloudServiceEvent::ToJson(CloudServiceEvent& event, core::string& out, uint32_t version, const char* prefix)
{
    JsonTransferWriter writer(kNoTransferOptions);
    if (version != 0)
    {
        core::string type = prefix != nullptr && prefix[0] != '\0'
                                ? Format("%s.%s.v%u", prefix, event.GetName().c_str(), version)
                                : Format("%s.v%u", event.GetName().c_str(), version);
        writer.Transfer(type, "type");
        CloudServiceEventMessage message = {&event};
        writer.Transfer(message, "msg");
    }
    else
    {
        core::string type = event.GetName();
        writer.Transfer(type, "type");
        event.WriteFields(writer);
    }
    writer.OutputToString(out, false);
}

DataErrorEvent::DataErrorEvent() : CloudServiceEvent("error", 1) {}

void DataErrorEvent::WriteFields(JsonTransferWriter& writer)
{
    CloudServiceEvent::WriteFields(writer);
    core::string name("delete_failed");
    writer.Transfer(name, "name");
    writer.Transfer(m_Params, "custom_params");
}
} // namespace CloudWebService
} // namespace CorvaEngine

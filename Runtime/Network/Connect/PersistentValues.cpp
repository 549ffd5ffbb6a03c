#include "Runtime/Network/Connect/PersistentValues.h"

#include "Runtime/Serialization/JsonTransfer.h"

namespace CorvaEngine
{
namespace Connect
{
void BasePersistentValues::Reset()
{
    appInfoHash = 0;
    appInstalled = false;
    configEtag.clear();
}

void BasePersistentValues::Read(JsonTransferReader& reader)
{
    reader.Transfer(configEtag, "config_etag");
    reader.Transfer(appInfoHash, "app_info_hash");
    reader.Transfer(appInstalled, "app_installed");
    reader.Transfer(engineVersion, "engine_ver");
    reader.Transfer(appVersion, "app_ver");
}

void BasePersistentValues::Write(JsonTransferWriter& writer)
{
    writer.Transfer(configEtag, "config_etag");
    writer.Transfer(appInfoHash, "app_info_hash");
    writer.Transfer(appInstalled, "app_installed");
    writer.Transfer(engineVersion, "engine_ver");
    writer.Transfer(appVersion, "app_ver");
}

core::string BasePersistentValues::WriteText()
{
    JsonTransferWriter writer(kNoTransferOptions);
    Write(writer);
    core::string out(kMemCloudService);
    writer.OutputToString(out, false);
    return out;
}

void BasePersistentValues::ReadText(const core::string& text)
{
    if (text.empty())
        return;
    JsonTransferReader reader(text.c_str(), kNoTransferOptions, kMemCloudService);
    if (reader.GetDocument().IsObject())
        Read(reader);
}

void PersistentValues::Reset()
{
    BasePersistentValues::Reset();
    customEventTime = 0;
    customEventCount = 0;
}

void PersistentValues::Read(JsonTransferReader& reader)
{
    BasePersistentValues::Read(reader);
    reader.Transfer(customEventTime, "custom_event_time");
    reader.Transfer(customEventCount, "custom_event_count");
}

void PersistentValues::Write(JsonTransferWriter& writer)
{
    BasePersistentValues::Write(writer);
    writer.Transfer(customEventTime, "custom_event_time");
    writer.Transfer(customEventCount, "custom_event_count");
}
} // namespace Connect
} // namespace CorvaEngine

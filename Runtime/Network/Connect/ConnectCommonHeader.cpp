/*
 * Turns a ConnectCommonHeader into JSON text in two shapes that share one field writer: Write puts
 * the fields at the root, BuildConfigRequestBody nests them one level down. A field added to
 * WriteConnectCommonHeaderFields therefore appears in both.
 */
#include "Runtime/Network/Connect/ConnectCommonHeader.h"

#include "Runtime/Serialization/JsonTransfer.h"

namespace CorvaEngine
{
namespace Connect
{
namespace
{
// The first six fields are written without a test, so an empty text or a zero still produces its
// member.
void WriteConnectCommonHeaderFields(const ConnectCommonHeader& header, JsonTransferWriter& writer)
{
    ConnectCommonHeader copy = header;
    writer.Transfer(copy.appid, "appid");
    writer.Transfer(copy.userid, "userid");
    writer.Transfer(copy.sessionid, "sessionid");
    writer.Transfer(copy.platform, "platform");
    writer.Transfer(copy.platformid, "platformid");
    writer.Transfer(copy.sdkVersion, "sdk_ver");
    if (copy.debugDevice)
        writer.Transfer(copy.debugDevice, "debug_device");
    if (!copy.localProjectId.empty())
        writer.Transfer(copy.localProjectId, "localprojectid");
    if (!copy.buildGuid.empty())
        writer.Transfer(copy.buildGuid, "build_guid");
    if (!copy.deviceId.empty())
        writer.Transfer(copy.deviceId, "deviceid");
}

// Lets the writer treat the header as a nested object. It only borrows the header, which must stay
// alive until the Transfer call returns.
struct ConnectCommonSection
{
    const ConnectCommonHeader* header;

    static const char* GetTypeString() { return "CommonHeader"; }
    void Transfer(JsonTransferWriter& writer) { WriteConnectCommonHeaderFields(*header, writer); }
};
} // namespace

core::string ConnectCommonHeader::Write() const
{
    JsonTransferWriter writer(kNoTransferOptions);
    WriteConnectCommonHeaderFields(*this, writer);
    core::string out(kMemCloudService);
    writer.OutputToString(out, false);
    return out;
}

core::string ConnectCommonHeader::BuildConfigRequestBody() const
{
    JsonTransferWriter writer(kNoTransferOptions);
    ConnectCommonSection section = {this};
    writer.Transfer(section, "common");
    core::string out(kMemCloudService);
    writer.OutputToString(out, false);
    return out;
}
} // namespace Connect
} // namespace CorvaEngine

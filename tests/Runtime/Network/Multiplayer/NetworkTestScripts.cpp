/*
 * Supplies script components for the multiplayer tests, whose methods write what they were called
 * with into one shared list of text lines. The engine reaches them by name through the image that
 * RegisterNetworkScriptImage describes, and a test then compares the lines in ScriptCalls() with
 * what it expects. Small helpers turn numbers, view IDs and arrays into text, so the format of a
 * line is fixed here and expectations depend on it. The list is not emptied in this code, so a
 * test has to clear it before it counts on the contents.
 */
#include "tests/Runtime/Network/Multiplayer/NetworkTestScripts.h"

#include "Runtime/Mono/ScriptingStrings.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Image.h"

#include <cstdio>

namespace MultiplayerTests
{
// constinit makes the descriptors constant-initialized, so they are complete before any dynamic
// initializer runs, whatever the order of the source files. A description that needed run-time
// work would fail to compile.
constinit Nakri::ClassInfo NetworkListener::s_Class{
    Nakri::DescribeClass<NetworkListener>("MultiplayerTests", "NetworkListener")};
constinit Nakri::ClassInfo StateScript::s_Class{Nakri::DescribeClass<StateScript>("MultiplayerTests", "StateScript")};
constinit Nakri::ClassInfo RPCReceiver::s_Class{Nakri::DescribeClass<RPCReceiver>("MultiplayerTests", "RPCReceiver")};

namespace
{
// Builds a line such as "OnPlayerConnected NetworkPlayer 2". The class name is a literal chosen by
// the caller and is not taken from the argument, so it must be kept in step with the handler's
// signature.
void RecordScriptCall(const char* message, const char* argumentClass, int32_t value)
{
    ScriptCalls().push_back(std::string(message) + " " + argumentClass + " " + std::to_string(value));
}

// %g keeps six significant digits and drops trailing zeros: 3.0 gives "3", 0.5 gives "0.5" and
// 1234567 gives "1.23457e+06". Values that differ only beyond the sixth digit read the same. The
// longest result is far below the 32 characters of the buffer.
std::string NetworkNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Writes the raw fields, such as "0/5/1", so a record does not depend on the view ID's own text
// form.
std::string DescribeViewID(const CorvaEngine::NetworkViewID& viewID)
{
    return std::to_string(viewID.a) + "/" + std::to_string(viewID.b) + "/" + std::to_string(viewID.c);
}

// A null array gives "null" and an empty one "[]", so the two stay distinct in a record; the
// elements 1, 2 and 3 give "[1,2,3]". The describe function has to return a std::string, because
// the separator in front of it is a plain character pointer.
template <class T, class Describe> std::string DescribeArray(Nakri::Array<T>* array, Describe describe)
{
    if (array == nullptr)
        return "null";
    std::string text = "[";
    for (int32_t i = 0; i < array->GetLength(); ++i)
        text += (i != 0 ? "," : "") + describe((*array)[i]);
    return text + "]";
}

// The yield separates the two records: "Routine step 1" appears only if something resumes the
// coroutine after its first yield.
Nakri::ScriptCoroutine RoutineSteps()
{
    ScriptCalls().push_back("Routine step 0");
    co_yield nullptr;
    ScriptCalls().push_back("Routine step 1");
}

// The image is listed before the scripting runtime starts with the
// program's environment.
[[maybe_unused]] const bool s_NetworkScriptImageAdded =
    Nakri::AddImage(kNetworkScriptImageName, &RegisterNetworkScriptImage);
} // namespace

// The list is built on the first call, so it can be used from any initializer. The reference is to
// the one shared list, and changes through it are seen by all the scripts.
std::vector<std::string>& ScriptCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

void NetworkListener::OnServerInitialized(CorvaEngine::NetworkPlayer player)
{
    RecordScriptCall("OnServerInitialized", "NetworkPlayer", player.index);
}
void NetworkListener::OnPlayerConnected(CorvaEngine::NetworkPlayer player)
{
    RecordScriptCall("OnPlayerConnected", "NetworkPlayer", player.index);
}
// With no argument to describe, the line is the bare message name, without a class or a value.
void NetworkListener::OnConnectedToServer()
{
    ScriptCalls().push_back("OnConnectedToServer");
}
void NetworkListener::OnPlayerDisconnected(CorvaEngine::NetworkPlayer player)
{
    RecordScriptCall("OnPlayerDisconnected", "NetworkPlayer", player.index);
}
// Enumeration arguments are recorded as their numeric value, so renumbering an enumerator changes
// the expected line.
void NetworkListener::OnDisconnectedFromServer(CorvaEngine::NetworkDisconnection info)
{
    RecordScriptCall("OnDisconnectedFromServer", "NetworkDisconnection", int32_t(info));
}
void NetworkListener::OnFailedToConnect(CorvaEngine::NetworkConnectionError error)
{
    RecordScriptCall("OnFailedToConnect", "NetworkConnectionError", int32_t(error));
}
void NetworkListener::OnFailedToConnectToMasterServer(CorvaEngine::NetworkConnectionError error)
{
    RecordScriptCall("OnFailedToConnectToMasterServer", "NetworkConnectionError", int32_t(error));
}
void NetworkListener::OnDisconnectedFromMasterServer(CorvaEngine::NetworkDisconnection info)
{
    RecordScriptCall("OnDisconnectedFromMasterServer", "NetworkDisconnection", int32_t(info));
}
void NetworkListener::OnMasterServerEvent(CorvaEngine::MasterServerEvent event)
{
    RecordScriptCall("OnMasterServerEvent", "MasterServerEvent", int32_t(event));
}

void RPCReceiver::Scalars(bool flag, int32_t number, float ratio, System::String* text)
{
    // The flag is promoted to an integer and prints as 1 or 0. A null string is written as "null",
    // which reads the same as a string holding that word.
    ScriptCalls().push_back("Scalars " + std::to_string(flag) + " " + std::to_string(number) + " " +
                            NetworkNumber(ratio) + " " +
                            (text != nullptr ? ScriptingStringToCoreString(text).c_str() : "null"));
}

void RPCReceiver::Values(CorvaEngine::NetworkPlayer player, CorvaEngine::NetworkViewID viewID,
                         CorvaEngine::Vector3 position, CorvaEngine::Quaternion rotation,
                         CorvaEngine::NetworkMessageInfo info)
{
    // A line looks like "Values 1 0/5/1 (1,2,3) (0,0,0,1) info 0.5 2 0/5/1": after "info" come the
    // time stamp, the sender's index and the view ID of the message.
    ScriptCalls().push_back("Values " + std::to_string(player.index) + " " + DescribeViewID(viewID) + " (" +
                            NetworkNumber(position.x) + "," + NetworkNumber(position.y) + "," +
                            NetworkNumber(position.z) + ") (" + NetworkNumber(rotation.x) + "," +
                            NetworkNumber(rotation.y) + "," + NetworkNumber(rotation.z) + "," +
                            NetworkNumber(rotation.w) + ") info " + NetworkNumber(info.m_TimeStamp) + " " +
                            std::to_string(info.m_Sender.index) + " " + DescribeViewID(info.m_ViewID));
}

void RPCReceiver::Arrays(Nakri::Array<bool>* flags, Nakri::Array<uint8_t>* bytes, Nakri::Array<int32_t>* numbers,
                         Nakri::Array<float>* ratios, Nakri::Array<CorvaEngine::NetworkPlayer>* players,
                         Nakri::Array<CorvaEngine::NetworkViewID>* viewIDs,
                         Nakri::Array<CorvaEngine::Vector3>* positions,
                         Nakri::Array<CorvaEngine::Quaternion>* rotations)
{
    // Positions are recorded by y alone and rotations by w alone, which keeps the line short; the
    // other components do not show. Bytes are promoted to integers and print as numbers, not as
    // characters.
    ScriptCalls().push_back(
        "Arrays " + DescribeArray(flags, [](bool v) { return std::to_string(v); }) + " " +
        DescribeArray(bytes, [](uint8_t v) { return std::to_string(v); }) + " " +
        DescribeArray(numbers, [](int32_t v) { return std::to_string(v); }) + " " +
        DescribeArray(ratios, [](float v) { return NetworkNumber(v); }) + " " +
        DescribeArray(players, [](const CorvaEngine::NetworkPlayer& v) { return std::to_string(v.index); }) + " " +
        DescribeArray(viewIDs, [](const CorvaEngine::NetworkViewID& v) { return DescribeViewID(v); }) + " " +
        DescribeArray(positions, [](const CorvaEngine::Vector3& v) { return NetworkNumber(v.y); }) + " " +
        DescribeArray(rotations, [](const CorvaEngine::Quaternion& v) { return NetworkNumber(v.w); }));
}

void RPCReceiver::SixNumbers(int32_t a, float b, int32_t c, float d, bool e, int32_t f)
{
    // Integers and floats are folded into one sum each: 1, 2.5, 3, 4.5, true, 6 gives "SixNumbers
    // 10 7 1".
    ScriptCalls().push_back("SixNumbers " + std::to_string(a + c + f) + " " + NetworkNumber(b + d) + " " +
                            std::to_string(e));
}

void RPCReceiver::TakesDouble(double value)
{
    ScriptCalls().push_back("TakesDouble " + NetworkNumber(value));
}

void RPCReceiver::TakesStrings(Nakri::Array<System::String*>* texts)
{
    // Records the number of elements, not the strings themselves.
    ScriptCalls().push_back("TakesStrings " + std::to_string(System::Array::LengthOf(texts)));
}

void RPCReceiver::Raises(int32_t value)
{
    // Recorded before the exception is raised, so the list shows that the call arrived although it
    // does not return normally.
    ScriptCalls().push_back("Raises " + std::to_string(value));
    Nakri::RaiseInvalidOperationException("the call failed");
}

System::Collections::IEnumerator* RPCReceiver::Routine(int32_t value)
{
    // The call itself is recorded here, with its value; the lines of RoutineSteps carry no value
    // and come from the coroutine's body as it runs.
    ScriptCalls().push_back("Routine " + std::to_string(value));
    return RoutineSteps();
}

void RPCReceiver::OnNetworkInstantiate(CorvaEngine::NetworkMessageInfo info)
{
    ScriptCalls().push_back("OnNetworkInstantiate " + NetworkNumber(info.m_TimeStamp) + " " +
                            std::to_string(info.m_Sender.index) + " " + DescribeViewID(info.m_ViewID));
}

void StateScript::OnSerializeNetworkView(CorvaEngine::BitStream* stream, CorvaEngine::NetworkMessageInfo info)
{
    // The two direction words are joined without a space, so a stream that is in one mode gives
    // "writing" or "reading" alone.
    ScriptCalls().push_back(std::string("OnSerializeNetworkView ") + (stream->get_isWriting() ? "writing" : "") +
                            (stream->get_isReading() ? "reading" : "") + " " + NetworkNumber(info.m_TimeStamp) + " " +
                            std::to_string(info.m_Sender.index) + " " + DescribeViewID(info.m_ViewID));
    // The same three calls serve both directions, so their order is the layout of the data. Adding
    // or moving one changes what both the writing and the reading side expect.
    stream->Serialize(count);
    stream->Serialize(ratio, 0.5f);
    stream->Serialize(position);
    // Overwritten by each call, so a test can look at the latest stream after the callback has
    // returned.
    kept = stream;
}

// AddImage is given this function as the callback that fills the image. The strings are the names
// under which members are registered and are not checked against the C++ names, so a rename has to
// be made in both places. A method given as a template argument must not be overloaded, or its
// address would be ambiguous.
void RegisterNetworkScriptImage(Nakri::ImageBuilder& image)
{
    image.Class<StateScript>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("count", &StateScript::count, Nakri::kFieldPublic)
        .Field("ratio", &StateScript::ratio, Nakri::kFieldPublic)
        .Field("position", &StateScript::position, Nakri::kFieldPublic)
        .Field("kept", &StateScript::kept, Nakri::kFieldPublic)
        .Method<&StateScript::OnSerializeNetworkView>("OnSerializeNetworkView");
    image.Class<RPCReceiver>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&RPCReceiver::Scalars>("Scalars")
        .Method<&RPCReceiver::Values>("Values")
        .Method<&RPCReceiver::Arrays>("Arrays")
        .Method<&RPCReceiver::SixNumbers>("SixNumbers")
        .Method<&RPCReceiver::TakesDouble>("TakesDouble")
        .Method<&RPCReceiver::TakesStrings>("TakesStrings")
        .Method<&RPCReceiver::Raises>("Raises")
        .Method<&RPCReceiver::Routine>("Routine")
        .Method<&RPCReceiver::OnNetworkInstantiate>("OnNetworkInstantiate");
    image.Class<NetworkListener>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&NetworkListener::OnServerInitialized>("OnServerInitialized")
        .Method<&NetworkListener::OnPlayerConnected>("OnPlayerConnected")
        .Method<&NetworkListener::OnConnectedToServer>("OnConnectedToServer")
        .Method<&NetworkListener::OnPlayerDisconnected>("OnPlayerDisconnected")
        .Method<&NetworkListener::OnDisconnectedFromServer>("OnDisconnectedFromServer")
        .Method<&NetworkListener::OnFailedToConnect>("OnFailedToConnect")
        .Method<&NetworkListener::OnFailedToConnectToMasterServer>("OnFailedToConnectToMasterServer")
        .Method<&NetworkListener::OnDisconnectedFromMasterServer>("OnDisconnectedFromMasterServer")
        .Method<&NetworkListener::OnMasterServerEvent>("OnMasterServerEvent");
}
} // namespace MultiplayerTests

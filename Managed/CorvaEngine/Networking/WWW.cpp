#include "Managed/CorvaEngine/Networking/WWW.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Networking/WebRequestShells.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Encoding.h"
#include "Platform/ManagedRuntime/ClassLibrary/MemoryStream.h"
#include "Platform/ManagedRuntime/ClassLibrary/StaticInitializer.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstring>
#include <strings.h>

namespace CorvaEngine
{
constinit Nakri::ClassInfo WWW::s_Class{Nakri::DescribeClass<WWW>("CorvaEngine", "WWW")};
constinit Nakri::ClassInfo UrlEscaper::s_Class{Nakri::DescribeClass<UrlEscaper>("CorvaEngine", "UrlEscaper")};

namespace
{
using Networking::CorvaWebRequest;
using Networking::DownloadHandlerBuffer;
using Networking::UploadHandlerRaw;
using System::String;

// The escaper's statics, made by its class initialiser in this order.
Nakri::Array<uint8_t>* s_UpperHexChars = nullptr;
Nakri::Array<uint8_t>* s_LowerHexChars = nullptr;
uint8_t s_UrlEscapeChar = 0;
uint8_t s_UrlSpace = 0;
Nakri::Array<uint8_t>* s_UrlForbidden = nullptr;
uint8_t s_QPEscapeChar = 0;
uint8_t s_QPSpace = 0;
Nakri::Array<uint8_t>* s_QPForbidden = nullptr;

// Reserved characters, the escape and plus signs and what RFC 3986 leaves
// unsafe, so that an escaped text decodes back to itself.
constexpr char kUrlForbidden[] = "@&;:<>=?\"'/\\!#%+$,{}|^[]`()*";
constexpr char kQPForbidden[] = "=_?\"'%,!#$&[]\\";

void InitializeEscaperStatics()
{
    System::Text::Encoding* ascii = System::Text::Encoding::get_ASCII();
    s_UpperHexChars = ascii->GetBytes(String::New("0123456789ABCDEF"));
    s_LowerHexChars = ascii->GetBytes(String::New("0123456789abcdef"));
    s_UrlEscapeChar = 0x25;
    s_UrlSpace = 0x2B;
    s_UrlForbidden = ascii->GetBytes(String::New(kUrlForbidden));
    s_QPEscapeChar = 0x3D;
    s_QPSpace = 0x5F;
    s_QPForbidden = ascii->GetBytes(String::New(kQPForbidden));
}

Nakri::StaticInitializer s_EscaperStatics{&InitializeEscaperStatics};

CorvaWebRequest* SendRequest(CorvaWebRequest* request)
{
    request->Send();
    return request;
}

UploadHandlerRaw* FormUpload(Nakri::Array<uint8_t>* postData)
{
    UploadHandlerRaw* upload = UploadHandlerRaw::New(postData);
    upload->set_contentType(String::New(WWW::kFormContentType));
    return upload;
}

Nakri::Array<uint8_t>* EmptyBytes()
{
    Nakri::Array<uint8_t>* bytes = Nakri::Array<uint8_t>::New(0);
    if (bytes == nullptr)
        Nakri::Raise(nullptr);
    return bytes;
}
} // namespace

WWW* WWW::New(String* url)
{
    WWW* www = static_cast<WWW*>(s_Class.New());
    www->Construct(url);
    return www;
}

WWW* WWW::New(String* url, Nakri::Array<uint8_t>* postData)
{
    WWW* www = static_cast<WWW*>(s_Class.New());
    www->ConstructWithPost(url, postData);
    return www;
}

WWW* WWW::New(String* url, Nakri::Array<uint8_t>* postData, Headers* headers)
{
    WWW* www = static_cast<WWW*>(s_Class.New());
    www->ConstructWithHeaders(url, postData, headers);
    return www;
}

void WWW::Construct(String* url)
{
    CustomWaitObject::Construct();
    _uwr = CorvaWebRequest::Get(url);
    SendRequest(_uwr);
}

void WWW::ConstructWithPost(String* url, Nakri::Array<uint8_t>* postData)
{
    CustomWaitObject::Construct();
    _uwr = CorvaWebRequest::New(url, String::New("POST"));
    _uwr->set_uploadHandler(FormUpload(postData));
    _uwr->set_downloadHandler(DownloadHandlerBuffer::New());
    SendRequest(_uwr);
}

void WWW::ConstructWithHeaders(String* url, Nakri::Array<uint8_t>* postData, Headers* headers)
{
    CustomWaitObject::Construct();
    _uwr = CorvaWebRequest::New(url, String::New(postData == nullptr ? "GET" : "POST"));
    _uwr->set_uploadHandler(FormUpload(postData));
    _uwr->set_downloadHandler(DownloadHandlerBuffer::New());
    if (headers == nullptr)
        Nakri::RaiseNullReferenceException();
    for (auto* entries = headers->GetEnumerator(); entries->MoveNext();)
        _uwr->SetRequestHeader(entries->GetCurrent().key, entries->GetCurrent().value);
    SendRequest(_uwr);
}

bool WWW::WaitIfFileUrl()
{
    if (_uwr->get_isDone())
        return true;
    const std::string url = String::ToUtf8(_uwr->get_url());
    if (strncasecmp(url.c_str(), kFileUrlPrefix, std::strlen(kFileUrlPrefix)) == 0)
    {
        // The file queue finishes the request without the main thread, so
        // blocking here cannot hold it up; a bound keeps a stuck read from
        // hanging the game.
        if (_uwr->InternalWaitUntilDone(kFileWaitSeconds))
            return true;
        Debug::LogError(String::New("WWW: the file request did not finish in time; its bytes are not available"));
        return false;
    }
    Debug::LogError(String::New("You are trying to load data from a www stream which has not completed the download "
                                "yet.\nYou need to yield the download or wait until isDone returns true."));
    return false;
}

Nakri::Array<uint8_t>* WWW::get_bytes()
{
    if (!WaitIfFileUrl())
        return EmptyBytes();
    if (_uwr->get_isNetworkError())
        return nullptr;
    Networking::DownloadHandler* handler = _uwr->get_downloadHandler();
    return handler != nullptr ? handler->get_data() : nullptr;
}

String* WWW::get_error()
{
    if (!_uwr->get_isDone())
        return nullptr;
    if (_uwr->get_isNetworkError())
        return _uwr->get_error();
    const int64_t status = _uwr->get_responseCode();
    if (status < 400)
        return nullptr;
    System::Object* const arguments[] = {Nakri::Box<int64_t>::New(status), String::New(ReasonPhrase(status))};
    return Nakri::StringFormatter::Format(String::New("{0} {1}"), arguments, 2);
}

bool WWW::get_isDone()
{
    return _uwr->get_isDone();
}

String* WWW::get_url()
{
    return _uwr->get_url();
}

void WWW::Dispose()
{
    _uwr->Dispose();
}

String* WWW::EscapeURL(String* text)
{
    return EscapeURL(text, System::Text::Encoding::get_UTF8());
}

String* WWW::EscapeURL(String* text, System::Text::Encoding* encoding)
{
    if (text == nullptr)
        return nullptr;
    if (text->GetLength() == 0)
        return text;
    if (encoding == nullptr)
        return nullptr;
    return UrlEscaper::EncodeUrl(text, encoding);
}

const char* WWW::ReasonPhrase(int64_t status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non-Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 305:
        return "Use Proxy";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Request Entity Too Large";
    case 414:
        return "Request-URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Requested Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "";
    }
}

String* UrlEscaper::EncodeUrl(String* text, System::Text::Encoding* encoding)
{
    s_EscaperStatics.Ensure();
    Nakri::Array<uint8_t>* escaped =
        EscapeBytes(encoding->GetBytes(text), s_UrlEscapeChar, s_UrlSpace, s_UrlForbidden, false);
    return System::Text::Encoding::get_ASCII()->GetAllAsString(escaped);
}

Nakri::Array<uint8_t>* UrlEscaper::EscapeBytes(Nakri::Array<uint8_t>* input, uint8_t escape, uint8_t space,
                                               Nakri::Array<uint8_t>* forbidden, bool upperCase)
{
    s_EscaperStatics.Ensure();
    if (input == nullptr)
        Nakri::RaiseNullReferenceException();
    System::IO::MemoryStream* stream = System::IO::MemoryStream::New(input->GetLength() * 2);
    for (int32_t i = 0; i < input->GetLength(); ++i)
    {
        const uint8_t byte = input->GetData()[i];
        if (byte == 0x20)
            stream->WriteByte(space);
        else if (byte < 0x20 || byte > 0x7E || ContainsByte(forbidden, byte))
        {
            stream->WriteByte(escape);
            stream->Write(ByteToHex(byte, upperCase ? s_UpperHexChars : s_LowerHexChars), 0, 2);
        }
        else
            stream->WriteByte(byte);
    }
    return stream->ToArray();
}

Nakri::Array<uint8_t>* UrlEscaper::ByteToHex(uint8_t value, Nakri::Array<uint8_t>* digits)
{
    Nakri::Array<uint8_t>* pair = Nakri::Array<uint8_t>::New(2);
    if (pair == nullptr)
        Nakri::Raise(nullptr);
    (*pair)[0] = (*digits)[value >> 4];
    (*pair)[1] = (*digits)[value & 15];
    return pair;
}

bool UrlEscaper::ContainsByte(Nakri::Array<uint8_t>* bytes, uint8_t value)
{
    for (int32_t i = 0; i < bytes->GetLength(); ++i)
        if (bytes->GetData()[i] == value)
            return true;
    return false;
}

void WWW::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    image.Class<WWW>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("_uwr", &WWW::_uwr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<&WWW::Construct>()
        .Constructor<&WWW::ConstructWithPost>()
        .Constructor<&WWW::ConstructWithHeaders>()
        .Method<&WWW::get_bytes>("get_bytes")
        .Method<&WWW::get_error>("get_error")
        .Method<&WWW::get_isDone>("get_isDone")
        .Method<&WWW::get_url>("get_url")
        .Method<&WWW::get_keepWaiting>("get_keepWaiting")
        .Method<&WWW::get_isStillWaiting>("get_isStillWaiting", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&WWW::Dispose>("Dispose")
        .Method<static_cast<String* (*)(String*)>(&WWW::EscapeURL)>("EscapeURL")
        .Method<static_cast<String* (*)(String*, System::Text::Encoding*)>(&WWW::EscapeURL)>("EscapeURL");
}

void UrlEscaper::Register(Nakri::ImageBuilder& image)
{
    image.Class<UrlEscaper>()
        .TypeAttributes(Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&UrlEscaper::EncodeUrl>("EncodeUrl")
        .Method<&UrlEscaper::EscapeBytes>("EscapeBytes")
        .Method<&UrlEscaper::ByteToHex>("ByteToHex")
        .Method<&UrlEscaper::ContainsByte>("ContainsByte");
}
} // namespace CorvaEngine

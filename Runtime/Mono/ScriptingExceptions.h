#pragma once

// Managed exceptions raised from internal calls into their managed caller.
// Messages are formatted printf-style into a buffer of
// kScriptingExceptionMessageSize bytes (longer ones are cut). The format is
// checked when the call is compiled: it must be a literal whose conversions
// match the arguments, so outside text (script strings, names from files)
// can only ever be an argument ("%s").

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace System
{
class Exception;
}

constexpr std::size_t kScriptingExceptionMessageSize = 5120;

namespace scripting_detail
{
// What a printf conversion may take: 'i' integers, 'f' floating, 's' C
// strings, 'p' pointers; size after the default promotions.
struct FormatArgument
{
    char category;
    std::size_t size;
};

template <class T> consteval FormatArgument DescribeFormatArgument()
{
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>)
        return {'s', sizeof(U)};
    else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>)
        return {'p', sizeof(U)};
    else if constexpr (std::is_floating_point_v<U>)
        return {'f', sizeof(double)};
    else if constexpr (std::is_integral_v<U>)
        return {'i', sizeof(U) < sizeof(int) ? sizeof(int) : sizeof(U)};
    else if constexpr (std::is_enum_v<U>)
        return DescribeFormatArgument<std::underlying_type_t<U>>();
    else
        return {'?', 0};
}

// Not constexpr: reaching it while the format is checked fails the build.
void FormatDoesNotMatchItsArguments();

consteval bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

consteval void CheckFormat(const char* format, const FormatArgument* arguments, std::size_t count)
{
    std::size_t used = 0;
    for (const char* c = format; *c != '\0'; ++c)
    {
        if (*c != '%')
            continue;
        ++c;
        if (*c == '%')
            continue;
        while (*c == '-' || *c == '+' || *c == ' ' || *c == '#' || *c == '0')
            ++c;
        while (IsDigit(*c))
            ++c;
        if (*c == '.')
        {
            ++c;
            while (IsDigit(*c))
                ++c;
        }
        std::size_t integerSize = sizeof(int);
        if (*c == 'h')
        {
            ++c;
            if (*c == 'h')
                ++c;
        }
        else if (*c == 'l' || *c == 'z' || *c == 'j' || *c == 't')
        {
            integerSize = 8;
            if (*c == 'l' && c[1] == 'l')
                ++c;
            ++c;
        }
        if (used >= count)
            FormatDoesNotMatchItsArguments();
        const FormatArgument argument = arguments[used++];
        switch (*c)
        {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c':
            if (argument.category != 'i' || argument.size != integerSize)
                FormatDoesNotMatchItsArguments();
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            if (argument.category != 'f')
                FormatDoesNotMatchItsArguments();
            break;
        case 's':
            if (argument.category != 's')
                FormatDoesNotMatchItsArguments();
            break;
        case 'p':
            if (argument.category != 'p' && argument.category != 's')
                FormatDoesNotMatchItsArguments();
            break;
        default:
            FormatDoesNotMatchItsArguments();
        }
    }
    if (used != count)
        FormatDoesNotMatchItsArguments();
}

template <class T> auto PassArgument(T value)
{
    if constexpr (std::is_enum_v<T>)
        return static_cast<std::underlying_type_t<T>>(value);
    else
        return value;
}

// The message into the buffer, cut to its size.
void FormatMessage(char* buffer, const char* format, ...);
System::Exception* NewCorlibException(const char* nameSpace, const char* name, const char* message);
System::Exception* NewCorvaException(const char* message);
[[noreturn]] void RaiseNew(System::Exception* exception);
} // namespace scripting_detail

// A format literal checked against the argument types A.
template <class... A> class ScriptingFormatString
{
public:
    template <std::size_t N> consteval ScriptingFormatString(const char (&text)[N]) : m_Text(text)
    {
        constexpr scripting_detail::FormatArgument arguments[sizeof...(A) + 1] = {
            scripting_detail::DescribeFormatArgument<A>()..., {'-', 0}};
        scripting_detail::CheckFormat(text, arguments, sizeof...(A));
    }
    const char* Get() const { return m_Text; }

private:
    const char* m_Text;
};
template <class... A> using ScriptingFormat = ScriptingFormatString<std::type_identity_t<A>...>;

// The exception of a core-library class by namespace and name, with the
// formatted message.
template <class... A>
System::Exception* CreateCorlibException(const char* nameSpace, const char* name, ScriptingFormat<A...> format,
                                         A... args)
{
    char message[kScriptingExceptionMessageSize];
    scripting_detail::FormatMessage(message, format.Get(), scripting_detail::PassArgument(args)...);
    return scripting_detail::NewCorlibException(nameSpace, name, message);
}

// CorvaEngine.CorvaException of the first script assembly's image.
template <class... A> [[noreturn]] void RaiseCorvaException(ScriptingFormat<A...> format, A... args)
{
    char message[kScriptingExceptionMessageSize];
    scripting_detail::FormatMessage(message, format.Get(), scripting_detail::PassArgument(args)...);
    scripting_detail::RaiseNew(scripting_detail::NewCorvaException(message));
}

template <class... A> [[noreturn]] void RaiseNullReferenceException(ScriptingFormat<A...> format, A... args)
{
    scripting_detail::RaiseNew(CreateCorlibException<A...>("System", "NullReferenceException", format, args...));
}

template <class... A> [[noreturn]] void RaiseArgumentException(ScriptingFormat<A...> format, A... args)
{
    scripting_detail::RaiseNew(CreateCorlibException<A...>("System", "ArgumentException", format, args...));
}

template <class... A> [[noreturn]] void RaiseInvalidOperationException(ScriptingFormat<A...> format, A... args)
{
    scripting_detail::RaiseNew(CreateCorlibException<A...>("System", "InvalidOperationException", format, args...));
}

// The runtime's ArgumentNullException for the parameter.
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);

// NullReferenceException with an empty message: a null receiver or one whose
// engine object is gone.
[[noreturn]] void RaiseNullReferenceExceptionForObject(const void* object);

// The value itself; NullReferenceException "(null)" when it is null.
template <class T> T* RequireNonNullArgument(T* value)
{
    if (value == nullptr) [[unlikely]]
        RaiseNullReferenceException("(null)");
    return value;
}

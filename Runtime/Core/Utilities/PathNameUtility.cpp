/*
 * Joins, splits and rewrites paths purely as text, without asking whether anything exists. The
 * splitting functions look for '/' unless a separator set is passed, so paths with backslashes
 * need ConvertSeparatorsToForwardSlashes first. Functions that take views return new strings,
 * while the converters change their argument in place.
 */
#include "Runtime/Core/Utilities/PathNameUtility.h"

#include <cstring>

namespace
{
core::string MakeString(std::string_view text)
{
    return core::string(text.data(), text.size());
}
} // namespace

core::string AppendPathName(std::string_view a, std::string_view b)
{
    if (a.empty())
        return MakeString(b);
    if (b.empty())
        return MakeString(a);
    bool aSlash = a.back() == '/';
    bool bSlash = b.front() == '/';
    // Only one slash is dropped: "a/" and "/b" give "a/b", but "a//" and "/b" give "a//b".
    if (aSlash && bSlash)
        b.remove_prefix(1);
    core::string result;
    result.reserve(a.size() + b.size() + 1);
    result.append(a.data(), a.size());
    if (!aSlash && !bSlash)
        result.append("/", 1);
    result.append(b.data(), b.size());
    return result;
}

core::string AppendPathNameExtension(std::string_view path, std::string_view extension)
{
    if (extension.empty())
        return MakeString(path);
    core::string result;
    result.reserve(path.size() + extension.size() + 1);
    result.append(path.data(), path.size());
    // The dot is added unconditionally, so the extension is passed without one.
    result.append(".", 1);
    result.append(extension.data(), extension.size());
    return result;
}

core::string GetPathExtension(std::string_view path)
{
    size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a directory: "a.b/c" has no extension.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return core::string();
    return MakeString(path.substr(dot + 1));
}

core::string DeletePathNameExtension(std::string_view path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return MakeString(path);
    return MakeString(path.substr(0, dot));
}

core::string DeleteLastPathNameComponent(std::string_view path, std::string_view separators)
{
    // Trailing separators are skipped first, so "a/b//" gives "a", just as "a/b" does. "/a" gives
    // "/", and "a" gives an empty string.
    size_t end = path.find_last_not_of(separators);
    if (end == std::string_view::npos)
        return core::string();
    size_t separator = path.find_last_of(separators, end);
    if (separator == std::string_view::npos)
        return core::string();
    size_t parentEnd = path.find_last_not_of(separators, separator);
    if (parentEnd == std::string_view::npos)
        return core::string("/");
    return MakeString(path.substr(0, parentEnd + 1));
}

core::string DeleteLastPathNameComponent(std::string_view path)
{
    return DeleteLastPathNameComponent(path, "/");
}

core::string GetLastPathNameComponent(std::string_view path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return MakeString(path);
    // A trailing slash is not skipped here: "a/b/" gives an empty string.
    return MakeString(path.substr(slash + 1));
}

core::string GetPathWithoutFirstComponent(std::string_view path)
{
    size_t slash = path.find('/');
    if (slash == std::string_view::npos)
        return core::string();
    // A leading slash ends an empty first component, so "/a/b" gives "a/b".
    return MakeString(path.substr(slash + 1));
}

core::string StripLeadingSlash(std::string_view path)
{
    // A lone "/" and paths that start with two slashes stay as they are.
    if (path.size() >= 2 && path[0] == '/' && path[1] != '/')
        return MakeString(path.substr(1));
    return MakeString(path);
}

void ConvertSeparatorsToForwardSlashes(char* text)
{
    for (; *text; ++text)
        if (*text == '\\')
            *text = '/';
}

void ConvertSeparatorsToForwardSlashes(core::string& text)
{
    if (text.find('\\') == core::string::npos)
        return;
    char* p = text.mutable_data();
    for (size_t i = 0; i < text.size(); ++i)
        if (p[i] == '\\')
            p[i] = '/';
}

// Returns a pointer into path, so the result lives only as long as that buffer. A miss with
// atStart returns path untouched; otherwise the first occurrence anywhere counts, and leading
// slashes are skipped even without a match.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart)
{
    const char* p;
    if (atStart)
    {
        if (std::strncmp(path, prefix, prefixLength) != 0)
            return path;
        p = path + prefixLength;
    }
    else
    {
        p = path;
        for (const char* at = path; *at; ++at)
            if (std::strncmp(at, prefix, prefixLength) == 0)
            {
                p = at + prefixLength;
                break;
            }
    }
    while (*p == '/')
        ++p;
    return p;
}

core::string RemapPathPrefix(std::string_view path, std::string_view oldRoot, std::string_view newRoot)
{
    core::string p = MakeString(path);
    core::string o = MakeString(newRoot);
    ConvertSeparatorsToForwardSlashes(p);
    ConvertSeparatorsToForwardSlashes(o);
    // The old root only gives the number of characters to drop.
    size_t drop = oldRoot.size() < p.size() ? oldRoot.size() : p.size();
    // Converting separators keeps the length, so the old root's size still fits. "C:\old\a.txt"
    // with roots "C:\old" and "D:\new" drops 6 characters and gives "D:/new/a.txt".
    return AppendPathName(o, std::string_view(p.data() + drop, p.size() - drop));
}

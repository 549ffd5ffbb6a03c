#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ios>
#include <string>

// A whole file in one sized read (byte by byte through stream iterators the
// unoptimised, sanitized test code takes seconds on the bigger files), as a
// std::string or a byte vector; empty when the file cannot be read.
template <class Bytes = std::string> Bytes ReadWholeFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return Bytes();
    const std::streamoff size = in.tellg();
    Bytes bytes(size > 0 ? static_cast<std::size_t>(size) : 0, typename Bytes::value_type());
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

#pragma once

#include "Platform/Media/ClipReader.h"

#include <memory>
#include <string>

namespace media
{
// The bytes of a clip on a web server, read with range requests through
// the network layer (certificate checks on, as every connection there).
// Each read asks for at least 256 KiB and keeps what it got for the next.
std::unique_ptr<ClipByteSource> CreateHTTPClipSource(const std::string& url);
} // namespace media

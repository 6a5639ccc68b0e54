/*
 * Formats printf-style arguments through a fixed 1024-byte stack buffer, so longer text is cut
 * instead of overrunning it.
 */
#include "netgen/common/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace kelvora::netgen::gen {

std::string Fmt(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

} // namespace kelvora::netgen::gen

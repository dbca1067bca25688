#pragma once

// Text at the Windows boundary: the program keeps UTF-8 (WTF-8, wtf8.h, so that names with
// unpaired surrogates survive), the system speaks UTF-16.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan::platform {

// Lossless both ways for everything the system hands over: unpaired surrogates are carried in
// their three-byte form and come back as they were. Ill-formed UTF-8 becomes U+FFFD.
std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// The path to hand to the system: a path whose full form reaches the classic length limit goes
// in the \\?\ form of that full form (see extendLongPath); a shorter one goes as it is.
std::wstring systemPath(std::string_view path);

// The full form of path (GetFullPathNameW), or path itself when the system cannot make one.
std::string fullPath(std::string_view path);

// The system's English description of a Win32 error code, without its trailing line break;
// for kErrorDeletePending the launcher's own (transient_lock.h).
std::string systemMessage(std::uint32_t code);

}  // namespace orvan::platform

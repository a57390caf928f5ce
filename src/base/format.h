// printf-style formatting into a std::string that grows to fit, so that no message can overrun.
#pragma once
#include <string>

namespace zek {

/// Formats like snprintf; the result is never cut or overrun.
std::string StrFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zek

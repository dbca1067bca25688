#pragma once

#include <string>
#include <string_view>

namespace orvan {

// A text in double quotes with escapes, for any bytes: a double quote or backslash gets a
// backslash; printable characters (Unicode letters, marks, numbers, punctuation, symbols and the
// ASCII space) stay; \a \b \t \n \v \f \r for those controls; other controls, 0x7F and bytes
// that are not valid UTF-8 become \xHH; other non-printable characters \uHHHH or \UHHHHHHHH.
std::string quoteText(std::string_view text);

}  // namespace orvan

#pragma once

// The YAML 1.1 tags of plain scalars and the checks of explicitly tagged ones.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan::yaml {

enum class ScalarTag { Null, Bool, Int, Float, Timestamp, Str };

// The tag of a plain, untagged scalar: null (empty, ~, null, Null, NULL), bool (true, True,
// TRUE, false, False, FALSE), int (decimal, 0x, 0o, 0b and 0777 forms with an optional sign,
// underscores anywhere after the first digit or after the base prefix), float (decimal and
// exponent forms with underscores in the whole part after its first digit, .inf and .nan),
// timestamp (a date, or a date and time), and str for everything else.
ScalarTag resolvePlain(std::string_view text);

// The value of a text that resolvePlain takes as int (any of its forms), held at INT64_MIN or
// INT64_MAX when it lies beyond them: enough to tell whether it is in a member's range.
std::int64_t intValue(std::string_view text);

// "!!null", "!!bool", ...
std::string_view shortName(ScalarTag tag);

// A tag in the form errors show it: "tag:yaml.org,2002:int" becomes "!!int", others stay.
std::string shortTag(std::string_view tag);

// Standard Base64 with padding; line breaks are skipped. Returns false on anything else.
bool decodeBase64(std::string_view text, std::string& out);

}  // namespace orvan::yaml

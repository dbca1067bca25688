#pragma once

#include <string_view>

#include "error.h"
#include "yaml_node.h"

namespace orvan::yaml {

// Collections may nest this deep; deeper input is refused. Far beyond any configuration, and
// low because libyaml's scanner does work proportional to the flow depth for every token.
inline constexpr std::size_t kMaxDepth = 100;

// Composes the first document of a YAML stream into doc; later documents are not parsed. Errors
// read "yaml: " followed by libyaml's problem, with "line N: " before it when the problem lies
// past the first line (reader errors have no line), "found incompatible YAML document" for a
// version other than 1.1, "unknown anchor 'NAME' referenced", or "exceeded max depth of N".
[[nodiscard]] Error composeFirstDocument(std::string_view text, Document& doc);

}  // namespace orvan::yaml

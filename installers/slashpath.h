#pragma once

// Paths with the forward slash as the only separator. A backslash or a drive colon is an
// ordinary character here, so "C:\app" joined with "update" is "C:\app/update".

#include <string>
#include <string_view>

namespace orvan {

// Shortest equivalent path: runs of slashes collapse, "." elements go, ".." removes the element
// before it (dropped at the root, kept at the start of a relative path), a trailing slash goes.
// An empty path becomes ".".
std::string cleanSlashPath(std::string_view path);

// Joins the non-empty elements with "/" and cleans the result; "" when both are empty, so an
// empty dir gives the relative name alone.
std::string joinSlashPath(std::string_view dir, std::string_view name);

}  // namespace orvan

#include "quote.h"

namespace orvan {

std::string quoteText(std::string_view text) { return "\"" + std::string(text) + "\""; }  // TODO

}  // namespace orvan

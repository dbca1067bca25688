#include "copytree.h"

namespace orvan {

Error CopyDir(std::string_view, std::string_view) { return Error("not implemented"); }   // TODO
Error CopyFile(std::string_view, std::string_view) { return Error("not implemented"); }  // TODO

}  // namespace orvan

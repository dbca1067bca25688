#include "handle_list.h"

#include <algorithm>

namespace orvan {

std::vector<void*> inheritedHandleList(const std::vector<void*>& handles) {
  std::vector<void*> list;
  for (void* h : handles) {
    if (h == nullptr || h == invalidHandleValue()) continue;
    if (std::find(list.begin(), list.end(), h) != list.end()) continue;
    list.push_back(h);
  }
  return list;
}

}  // namespace orvan

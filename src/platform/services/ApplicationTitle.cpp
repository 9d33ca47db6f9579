/*
 * Each pass erases from the last space on; a single long word without a space is kept whole.
 */
#include "platform/services/ApplicationTitle.h"

namespace jx::services {

std::string ApplicationTitle(const std::string& productName) {
  std::string title = productName;
  while (title.size() > 40) {
    const std::size_t space = title.rfind(' ');
    if (space == std::string::npos) break;
    title.erase(space);
  }
  return title;
}

}  // namespace jx::services

#pragma once
#include <string>

namespace jx::services {

// The title of message and input boxes that name none of their own: the product name, shortened
// by whole words from its end while it is longer than 40 characters and holds a space.
std::string ApplicationTitle(const std::string& productName);

}  // namespace jx::services

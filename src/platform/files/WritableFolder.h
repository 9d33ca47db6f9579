#pragma once
#include <string>

namespace jx::files {

// Why no file can be made in `folder`, as the system words it ("Permission denied"), or ""
// when one can. Decided by making a file there and removing it again, so a read-only mount, an
// access list or a full disk count as they would for the output itself.
std::string FolderWriteProblem(const std::string& folder);

// `path` with a leading "~/" (or a lone "~") taken as the home folder ($HOME, else the
// account's); any other path is returned as it is.
std::string ExpandHome(const std::string& path);

}  // namespace jx::files

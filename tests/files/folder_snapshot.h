#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch_folder.h"

namespace kvo::test {

// What a folder holds: each name under it with a file's bytes, a link's text
// or a mark for a folder, sorted, so that two snapshots differ if anything
// was created, removed or changed.
using FolderSnapshot = std::vector<std::pair<std::string, std::string>>;

inline FolderSnapshot snapshot_of(const std::filesystem::path& folder) {
  FolderSnapshot entries;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder)) {
    std::string content = "folder";
    if (entry.is_symlink()) {
      content =
          "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      const std::vector<uint8_t> bytes = read_file(entry.path());
      content.assign(bytes.begin(), bytes.end());
    }
    // As UTF-8 on every platform: on Windows string() would fail on a name
    // beyond the system's code page.
    const std::u8string name =
        entry.path().lexically_relative(folder).generic_u8string();
    entries.emplace_back(std::string(name.begin(), name.end()), content);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace kvo::test

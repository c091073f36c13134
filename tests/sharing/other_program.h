// Another program's write of an item file, as a sync client (a temporary file renamed over it)
// or an editor (the file rewritten in place) makes it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../calendar/tree_fixture.h"

namespace mirl::test {

enum class Writer { renamed, inPlace };

// Writes `bytes` over `path` as that program does; true when they are in the file once done
// (an in-place write into a file that was meanwhile replaced is not in it).
inline bool otherProgramWrites(const std::filesystem::path& path, const std::string& bytes, Writer how) {
  if (how == Writer::renamed) {
    const std::filesystem::path temporary = path.parent_path() / ".other-program.tmp";
    writeText(temporary, bytes);
    std::filesystem::rename(temporary, path);
  } else {
    // The content only grows, so one write from the start replaces it without a moment empty.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool whole = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!whole) return false;
  }
  return readText(path).starts_with(bytes);
}

}  // namespace mirl::test

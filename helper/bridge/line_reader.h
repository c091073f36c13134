// Splits a descriptor's bytes into lines ended by LF or CR LF; a last unterminated line counts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mirl {

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its ending, or absent at end of input (or a read error). Lines may be
  // of any length and hold any bytes, NUL included.
  std::optional<std::string> next();

  // True when the next line is already in hand, so next() returns without reading.
  bool lineBuffered() const;

 private:
  bool fill();

  int fd_;
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
};

}  // namespace mirl

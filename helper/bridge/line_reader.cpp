#include "bridge/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace mirl {

bool LineReader::fill() {
  if (eof_) return false;
  if (begin_ > 0) {  // keep the partial line at the front, then read behind it
    std::copy(buffer_.begin() + static_cast<long>(begin_), buffer_.begin() + static_cast<long>(end_),
              buffer_.begin());
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {  // non-blocking input: wait for more
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    end_ += static_cast<size_t>(n);
    return true;
  }
}

bool LineReader::lineBuffered() const {
  const auto first = buffer_.begin() + static_cast<long>(begin_);
  const auto last = buffer_.begin() + static_cast<long>(end_);
  return std::find(first, last, '\n') != last || (eof_ && first != last);
}

std::optional<std::string> LineReader::next() {
  size_t scanned = begin_;
  for (;;) {
    const auto first = buffer_.begin() + static_cast<long>(scanned);
    const auto last = buffer_.begin() + static_cast<long>(end_);
    const auto lf = std::find(first, last, '\n');
    if (lf != last) {
      size_t stop = static_cast<size_t>(lf - buffer_.begin());
      const size_t after = stop + 1;
      if (stop > begin_ && buffer_[stop - 1] == '\r') --stop;
      std::string line(buffer_.data() + begin_, stop - begin_);
      begin_ = after;
      return line;
    }
    const size_t pending = end_ - begin_;
    if (!fill()) {
      if (end_ == begin_) return std::nullopt;
      std::string line(buffer_.data() + begin_, end_ - begin_);
      begin_ = end_;
      return line;  // a carriage return ends a line only before a line feed
    }
    scanned = begin_ + pending;  // the bytes already searched moved to the front with fill()
  }
}

}  // namespace mirl

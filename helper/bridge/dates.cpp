#include "bridge/dates.h"

#include <cstdio>

namespace mirl {
namespace {

// A strict left-to-right reader over the date text: fixed-width digit fields and literal marks.
class DateCursor {
 public:
  explicit DateCursor(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ == text_.size(); }

  bool digits(size_t width, int& out) {
    if (text_.size() - pos_ < width) return false;
    int value = 0;
    for (size_t i = 0; i < width; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos_ += width;
    out = value;
    return true;
  }

  bool literal(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // One to nine digits after a decimal point, as nanoseconds.
  bool fraction(std::chrono::nanoseconds& out) {
    long long value = 0;
    size_t count = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (++count > 9) return false;
      value = value * 10 + (text_[pos_++] - '0');
    }
    if (count == 0) return false;
    for (size_t i = count; i < 9; ++i) value *= 10;
    out = std::chrono::nanoseconds(value);
    return true;
  }

  // "Z", or a sign and HH:MM, as seconds east of UTC.
  bool zone(long& offset) {
    if (literal('Z')) {
      offset = 0;
      return true;
    }
    int sign = 0;
    if (literal('+')) sign = 1;
    else if (literal('-')) sign = -1;
    else return false;
    int hours = 0, minutes = 0;
    if (!digits(2, hours) || !literal(':') || !digits(2, minutes) || hours > 23 || minutes > 59) {
      return false;
    }
    offset = sign * (hours * 3600L + minutes * 60L);
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

struct ReadDate {
  CivilTime civil;
  std::optional<long> zoneOffset;  // present only for the zoned internet forms
};

// Reads every accepted form in one pass; which form it was follows from what was present.
std::optional<ReadDate> readDate(std::string_view text) {
  DateCursor in(text);
  ReadDate out;
  CivilTime& c = out.civil;
  if (!in.digits(4, c.year) || !in.literal('-') || !in.digits(2, c.month) || !in.literal('-') ||
      !in.digits(2, c.day)) {
    return std::nullopt;
  }
  if (in.atEnd()) return out;
  const bool withT = in.literal('T');
  if (!withT && !in.literal(' ')) return std::nullopt;
  if (!in.digits(2, c.hour) || !in.literal(':') || !in.digits(2, c.minute)) return std::nullopt;
  if (in.atEnd()) return out;
  if (!in.literal(':') || !in.digits(2, c.second)) return std::nullopt;
  if (in.atEnd()) return out;
  if (!withT) return std::nullopt;  // the space forms stop at seconds
  if (in.literal('.') && !in.fraction(c.fraction)) return std::nullopt;
  if (in.atEnd()) return out;
  long offset = 0;
  if (!in.zone(offset) || !in.atEnd()) return std::nullopt;
  out.zoneOffset = offset;
  return out;
}

}  // namespace

std::optional<Instant> parseDate(std::string_view text) {
  const std::optional<ReadDate> read = readDate(text);
  if (!read || !isValidCivil(read->civil)) return std::nullopt;
  if (read->zoneOffset) return utcInstant(read->civil) - std::chrono::seconds(*read->zoneOffset);
  return fromLocal(read->civil);
}

std::optional<std::string> isoDay(std::optional<Instant> instant) {
  if (!instant) return std::nullopt;
  const CivilTime c = toLocal(*instant).civil;
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
  return std::string(text, static_cast<size_t>(n));
}

}  // namespace mirl

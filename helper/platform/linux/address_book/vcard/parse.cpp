#include "platform/linux/address_book/vcard/parse.h"

#include <cctype>
#include <memory>
#include <optional>

#include "platform/linux/address_book/vcard/legacy.h"

namespace mirl::vcard {

ParseError::ParseError(int line, const std::string& message)
    : std::runtime_error(line > 0 ? "vCard line " + std::to_string(line) + ": " + message
                                  : "vCard: " + message),
      line(line) {}

namespace {

struct Line {
  std::string text;
  int number;
  std::vector<size_t> folds;  // where in `text` a continuation line was joined on
  size_t begin = 0, end = 0;  // the bytes of the read text it came from, line ends included
};

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Physical lines joined into content lines: a line that starts with a space or tab continues
// the one before it, minus that one character.
std::vector<Line> unfoldedLines(std::string_view text) {
  std::vector<Line> lines;
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t begin = pos;
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view physical = text.substr(pos, end - pos);
    pos = end;
    // CR, LF or CRLF; also CR CR LF, which a file gets when its CRLF ends were converted twice.
    if (text.substr(pos, 3) == "\r\r\n") ++pos;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    ++number;
    bool continues = !physical.empty() && (physical.front() == ' ' || physical.front() == '\t');
    if (!lines.empty() && continues) {
      lines.back().folds.push_back(lines.back().text.size());
      lines.back().text += physical.substr(1);
      lines.back().end = pos;
    } else {
      lines.push_back({std::string(physical), number, {}, begin, pos});
    }
  }
  return lines;
}

// 2.1 writes parameters without a name (TEL;HOME;QUOTED-PRINTABLE:); they are TYPE values,
// except the names of encodings.
Parameter bareParameter(std::string token) {
  for (const char* encoding : {"QUOTED-PRINTABLE", "BASE64", "8BIT", "7BIT"})
    if (sameName(token, encoding)) return {"ENCODING", {std::move(token)}};
  return {"TYPE", {std::move(token)}};
}

// TYPE lists also come quoted as one value (TYPE="home,voice"); other parameters keep a quoted
// comma as part of the value.
void splitTypeList(Parameter& param) {
  if (param.name != "TYPE") return;
  std::vector<std::string> values;
  for (const auto& value : param.values) {
    size_t start = 0;
    while (start <= value.size()) {
      size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      auto piece = trimmed(std::string_view(value).substr(start, comma - start));
      if (!piece.empty()) values.emplace_back(piece);
      start = comma + 1;
    }
  }
  param.values = std::move(values);
}

class ContentLineReader {
 public:
  ContentLineReader(std::string_view line, int number) : line_(line), number_(number) {}

  Property read() {
    Property property;
    std::string first = name();
    if (pos_ < line_.size() && line_[pos_] == '.') {
      ++pos_;
      property.group = std::move(first);
      first = name();
    }
    if (first.empty()) fail("a content line must begin with a property name");
    property.name = upperAscii(first);
    while (pos_ < line_.size() && line_[pos_] == ';') {
      ++pos_;
      if (auto param = parameter()) property.params.push_back(std::move(*param));
    }
    if (pos_ >= line_.size() || line_[pos_] != ':')
      fail("expected ':' after the name and parameters of " + property.name);
    property.value = std::string(line_.substr(pos_ + 1));
    return property;
  }

 private:
  [[noreturn]] void fail(const std::string& message) const { throw ParseError(number_, message); }

  std::string name() {
    size_t start = pos_;
    while (pos_ < line_.size() && isNameChar(line_[pos_])) ++pos_;
    return std::string(line_.substr(start, pos_ - start));
  }

  std::optional<Parameter> parameter() {
    std::string token = name();
    if (pos_ >= line_.size() || line_[pos_] != '=') {
      if (pos_ < line_.size() && line_[pos_] != ';' && line_[pos_] != ':')
        fail("a parameter name may hold only letters, digits and '-'");
      if (token.empty()) return std::nullopt;  // ";;" or a trailing ';'
      return bareParameter(std::move(token));
    }
    if (token.empty()) fail("a parameter needs a name before '='");
    ++pos_;
    Parameter param{upperAscii(token), {}};
    for (;;) {
      param.values.push_back(parameterValue());
      if (pos_ >= line_.size() || line_[pos_] != ',') break;
      ++pos_;
    }
    splitTypeList(param);
    return param;
  }

  std::string parameterValue() {
    if (pos_ < line_.size() && line_[pos_] == '"') {
      size_t close = line_.find('"', pos_ + 1);
      if (close == std::string_view::npos) fail("a quoted parameter value has no closing '\"'");
      std::string value(line_.substr(pos_ + 1, close - pos_ - 1));
      pos_ = close + 1;
      return value;
    }
    size_t start = pos_;
    while (pos_ < line_.size() && line_[pos_] != ',' && line_[pos_] != ';' && line_[pos_] != ':') ++pos_;
    return std::string(line_.substr(start, pos_ - start));
  }

  std::string_view line_;
  int number_;
  size_t pos_ = 0;
};

bool isFrame(const Property& p, std::string_view name, std::string_view object) {
  return p.name == name && p.group.empty() && sameName(trimmed(p.value), object);
}

// The ending of the line that ends at `end` in `text`; CRLF for the last line of a text that
// has none.
std::string lineEndBefore(std::string_view text, size_t end) {
  if (end >= 3 && text.substr(end - 3, 3) == "\r\r\n") return "\r\r\n";
  if (end >= 2 && text.substr(end - 2, 2) == "\r\n") return "\r\n";
  if (end >= 1 && (text[end - 1] == '\n' || text[end - 1] == '\r')) return std::string(1, text[end - 1]);
  return "\r\n";
}

// Collects the properties of the card being read, with the bytes each came from; skips cards
// nested inside it.
class CardAssembler {
 public:
  // `text` is what is read, `base` where it began in the caller's text.
  CardAssembler(std::string_view text, size_t base) : text_(text), base_(base) {}

  bool inCard() const { return card_.has_value(); }

  void begin(const Line& line) {
    if (!sameName(trimmed(line.text), "BEGIN:VCARD"))
      throw ParseError(line.number, "expected BEGIN:VCARD; this is not a vCard");
    card_.emplace();
    source_ = std::make_shared<CardSource>();
    source_->offset = line.begin;
    source_->lineEnd = lineEndBefore(text_, line.end);
    beginLine_ = line.number;
  }

  // A property read from the bytes [begin, end) of the text.
  void take(Property p, int lineNumber, size_t begin, size_t end, std::vector<Card>& cards) {
    if (nested_ > 0) {
      if (p.name == "BEGIN") ++nested_;
      if (p.name == "END") --nested_;
    } else if (p.name == "BEGIN") {
      nested_ = 1;
    } else if (isFrame(p, "END", "VCARD")) {
      finishCard(begin, end, cards);
    } else if (p.name == "END") {
      throw ParseError(lineNumber, "END:" + p.value + " inside a vCard");
    } else if (p.name == "VERSION" && p.group.empty()) {
      card_->version = std::string(trimmed(p.value));
    } else {
      modernize(p);
      source_->lines.push_back({begin - source_->offset, end - source_->offset});
      p.origin = source_->lines.size();
      card_->properties.push_back(std::move(p));
    }
  }

  void finish(const std::vector<Card>& cards) const {
    if (card_) throw ParseError(beginLine_, "the vCard that begins here has no END:VCARD");
    if (cards.empty()) throw ParseError(0, "the text holds no vCard (no BEGIN:VCARD line)");
  }

 private:
  void finishCard(size_t endBegin, size_t endEnd, std::vector<Card>& cards) {
    source_->endLine = endBegin - source_->offset;
    source_->text = std::string(text_.substr(source_->offset, endEnd - source_->offset));
    source_->offset += base_;
    card_->source = std::move(source_);
    cards.push_back(std::move(*card_));
    card_.reset();
  }

  std::string_view text_;
  size_t base_;
  std::optional<Card> card_;
  std::shared_ptr<CardSource> source_;
  int beginLine_ = 0;
  int nested_ = 0;
};

// A quoted-printable value without its soft breaks: a '=' that ends a physical line, also where
// the writer went on with an indented line that unfolding has already joined on.
std::string withoutSoftBreaks(const Line& line, std::string_view value) {
  size_t start = line.text.size() - value.size();
  std::string out;
  size_t from = 0;
  for (size_t fold : line.folds) {
    if (fold <= start) continue;
    size_t at = fold - start;
    if (value[at - 1] != '=') continue;
    out.append(value.substr(from, at - 1 - from));
    from = at;
  }
  out.append(value.substr(from));
  return out;
}

bool endsCard(const Line& line) { return sameName(trimmed(line.text), "END:VCARD"); }

}  // namespace

std::vector<Card> parseCards(std::string_view text) {
  size_t base = 0;
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
    base = 3;
  }
  std::vector<Card> cards;
  CardAssembler assembler(text, base);
  auto lines = unfoldedLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (trimmed(line.text).empty()) continue;
    if (!assembler.inCard()) {
      assembler.begin(line);
      continue;
    }
    Property p = ContentLineReader(line.text, line.number).read();
    if (isQuotedPrintable(p)) {
      p.value = withoutSoftBreaks(line, p.value);
      // ... and goes on after a soft break at the end of the line
      while (p.value.ends_with('=') && i + 1 < lines.size() && !endsCard(lines[i + 1])) {
        p.value.pop_back();
        ++i;
        p.value += withoutSoftBreaks(lines[i], lines[i].text);
      }
    }
    assembler.take(std::move(p), line.number, line.begin, lines[i].end, cards);
  }
  assembler.finish(cards);
  return cards;
}

}  // namespace mirl::vcard

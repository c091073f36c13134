#include "platform/linux/address_book/vcard/parse.h"

#include <cctype>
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
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view physical = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;  // CR, or the CR of CRLF
    if (pos < text.size() && text[pos] == '\n') ++pos;
    ++number;
    bool continues = !physical.empty() && (physical.front() == ' ' || physical.front() == '\t');
    if (!lines.empty() && continues) {
      lines.back().folds.push_back(lines.back().text.size());
      lines.back().text += physical.substr(1);
    } else {
      lines.push_back({std::string(physical), number, {}});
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

// Collects the properties of the card being read; skips cards nested inside it.
class CardAssembler {
 public:
  bool inCard() const { return card_.has_value(); }

  void begin(const Line& line) {
    if (!sameName(trimmed(line.text), "BEGIN:VCARD"))
      throw ParseError(line.number, "expected BEGIN:VCARD; this is not a vCard");
    card_.emplace();
    beginLine_ = line.number;
  }

  void take(Property p, int lineNumber, std::vector<Card>& cards) {
    if (nested_ > 0) {
      if (p.name == "BEGIN") ++nested_;
      if (p.name == "END") --nested_;
    } else if (p.name == "BEGIN") {
      nested_ = 1;
    } else if (isFrame(p, "END", "VCARD")) {
      cards.push_back(std::move(*card_));
      card_.reset();
    } else if (p.name == "END") {
      throw ParseError(lineNumber, "END:" + p.value + " inside a vCard");
    } else if (p.name == "VERSION" && p.group.empty()) {
      card_->version = std::string(trimmed(p.value));
    } else {
      modernize(p);
      card_->properties.push_back(std::move(p));
    }
  }

  void finish(const std::vector<Card>& cards) const {
    if (card_) throw ParseError(beginLine_, "the vCard that begins here has no END:VCARD");
    if (cards.empty()) throw ParseError(0, "the text holds no vCard (no BEGIN:VCARD line)");
  }

 private:
  std::optional<Card> card_;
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
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<Card> cards;
  CardAssembler assembler;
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
    assembler.take(std::move(p), line.number, cards);
  }
  assembler.finish(cards);
  return cards;
}

}  // namespace mirl::vcard

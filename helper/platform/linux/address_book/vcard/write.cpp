#include "platform/linux/address_book/vcard/write.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace mirl::vcard {

namespace {

constexpr size_t maxOctets = 75;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void checkName(std::string_view name, std::string_view what) {
  bool sound = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
  if (!sound) throw std::invalid_argument("vCard " + std::string(what) + " name \"" + std::string(name) + "\" is not writable");
}

std::string parameterValue(std::string value) {
  std::replace(value.begin(), value.end(), '"', '\'');
  std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  if (value.find_first_of(";:,") == std::string::npos) return value;
  return '"' + value + '"';
}

// A raw value must not break the line it stands on.
std::string oneLine(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' || raw[i] == '\n') {
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      out += "\\n";
    } else {
      out += raw[i];
    }
  }
  return out;
}

// "group.NAME" of a content line, the names checked.
std::string lineHead(const Property& p) {
  std::string line;
  if (!p.group.empty()) {
    checkName(p.group, "group");
    line += p.group + '.';
  }
  checkName(p.name, "property");
  line += upperAscii(p.name);
  for (const auto& param : p.params) checkName(param.name, "parameter");
  return line;
}

}  // namespace

std::string contentLine(const Property& p) {
  std::string line = lineHead(p);
  for (const auto& param : p.params) {
    line += ';' + upperAscii(param.name) + '=';
    for (size_t i = 0; i < param.values.size(); ++i) {
      if (i) line += ',';
      line += parameterValue(param.values[i]);
    }
  }
  line += ':';
  line += oneLine(p.value);
  return line;
}

namespace {

// A 3.0 raw value as 2.1 text: its line breaks become real ones, which quoted-printable carries.
// The other escapes stay: 2.1 readers such as vobject read a comma that is not escaped as the
// end of the value.
std::string legacyText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char next = i + 1 < raw.size() ? raw[i + 1] : '\0';
    if (raw[i] == '\\' && (next == 'n' || next == 'N')) {
      out += "\r\n";
      ++i;
    } else if (raw[i] == '\\' && next != '\0') {
      out += raw.substr(i, 2);  // an escaped backslash is never the start of \n
      ++i;
    } else {
      out += raw[i];
    }
  }
  return out;
}

bool needsQuotedPrintable(std::string_view text) {
  if (!text.empty() && (text.back() == ' ' || text.back() == '\t')) return true;
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u >= 0x7F;
  });
}

// Quoted-printable without soft line breaks: a soft break's next line would not start with
// white space, and readers that do not look for soft breaks take it for a property of its own.
std::string quotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    const bool last = i + 1 == text.size();
    if (u < 0x20 || u >= 0x7F || text[i] == '=' || (last && (text[i] == ' ' || text[i] == '\t'))) {
      out += '=';
      out += "0123456789ABCDEF"[u >> 4];
      out += "0123456789ABCDEF"[u & 15];
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string legacyContentLine(const Property& p) {
  std::string line = lineHead(p);
  for (const auto& param : p.params) {
    const std::string name = upperAscii(param.name);
    for (const auto& value : param.values) {
      if (name == "TYPE") line += ';' + parameterValue(value);  // 2.1 writes types bare, one each
      else if (name == "ENCODING" && sameName(value, "b")) line += ";ENCODING=BASE64";
      else line += ';' + name + '=' + parameterValue(value);
    }
  }
  const std::string text = legacyText(p.value);
  if (!needsQuotedPrintable(text)) return line + ':' + text;
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) line += ";CHARSET=UTF-8";
  return line + ";ENCODING=QUOTED-PRINTABLE:" + quotedPrintable(text);
}

namespace {

bool isFrameProperty(const Property& p) {
  return p.group.empty() && (sameName(p.name, "BEGIN") || sameName(p.name, "END") || sameName(p.name, "VERSION"));
}

}  // namespace

std::string foldLine(std::string_view line, std::string_view lineEnd) {
  std::string out;
  out.reserve(line.size() + line.size() / 70 * 3 + 2);
  size_t limit = maxOctets;  // the first line has no leading space
  while (line.size() > limit) {
    size_t cut = limit;
    while (cut > 0 && isContinuationByte(line[cut])) --cut;
    if (cut == 0) cut = limit;  // no character start in reach (not UTF-8): cut by octets
    out.append(line.substr(0, cut));
    out += lineEnd;
    out += ' ';
    line.remove_prefix(cut);
    limit = maxOctets - 1;
  }
  out.append(line);
  out += lineEnd;
  return out;
}

std::string writeCard(const Card& card) {
  std::string out = card.isVersion4() ? "BEGIN:VCARD\r\nVERSION:4.0\r\n" : "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  for (const auto& p : card.properties)
    if (!isFrameProperty(p)) out += foldLine(contentLine(p));
  out += "END:VCARD\r\n";
  return out;
}

std::string writeCards(const std::vector<Card>& cards) {
  std::string out;
  for (const auto& card : cards) out += writeCard(card);
  return out;
}

}  // namespace mirl::vcard

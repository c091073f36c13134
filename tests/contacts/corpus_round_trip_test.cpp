// Edits of vCards that other programs wrote (tests/corpus/vcard, from public test suites) leave
// every line the edit does not change as it was: byte for byte, as vobject reads it, as khard
// lists it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "contact_tree.h"
#include "platform/contact_labels.h"
#include "platform/linux/address_book/vcard/parse.h"
#include "shell_command.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using test::ContactTree;

const fs::path corpus = MIRL_VCARD_CORPUS;
const std::string newNote = "Changed: one, two; three\nzweite Zeile \u00fc \u6f22\u5b57";

std::vector<fs::path> corpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus))
    if (entry.path().extension() == ".vcf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The content lines of a vCard text: folds and quoted-printable soft breaks joined, each line
// with the CR of its CRLF, so that a changed line end shows.
std::vector<std::string> contentLines(const std::string& text) {
  std::vector<std::string> lines;
  bool softBreak = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string physical = text.substr(pos, end - pos);
    pos = end + 1;
    const bool fold = !physical.empty() && (physical[0] == ' ' || physical[0] == '\t');
    if (!lines.empty() && (softBreak || fold)) {
      std::string& last = lines.back();
      if (!last.empty() && last.back() == '\r') last.pop_back();
      last += fold && !softBreak ? physical.substr(1) : physical;
    } else {
      lines.push_back(physical);
    }
    std::string_view last = lines.back();
    if (last.ends_with('\r')) last.remove_suffix(1);
    const std::string head = upper(std::string(last.substr(0, last.find(':'))));
    softBreak = last.ends_with('=') && head.find("QUOTED-PRINTABLE") != std::string::npos;
  }
  return lines;
}

// The property name of a content line, without its group.
std::string propertyOf(const std::string& line) {
  std::string head = line.substr(0, line.find_first_of(";:"));
  if (const auto dot = head.find('.'); dot != std::string::npos) head.erase(0, dot + 1);
  return upper(head);
}

// The lines of `before` other than the properties in `changed` that `after` no longer holds.
std::vector<std::string> linesLost(const std::string& before, const std::string& after, const std::set<std::string>& changed) {
  std::multiset<std::string> now;
  for (auto& line : contentLines(after)) now.insert(std::move(line));
  std::vector<std::string> lost;
  for (const std::string& line : contentLines(before)) {
    if (changed.count(propertyOf(line))) continue;
    const auto it = now.find(line);
    if (it == now.end()) lost.push_back(line);
    else now.erase(it);
  }
  return lost;
}

// What vobject reads from each file (tests/vcard/interop/vobject_properties.py), by path.
Json vobjectReading(const std::string& mode, const std::vector<fs::path>& files, const fs::path& scratch) {
  std::string command = test::shellQuoted(MIRL_SYSTEM_PYTHON) + " " + test::shellQuoted(MIRL_VOBJECT_PROPERTIES) + " " + mode;
  for (const fs::path& file : files) command += " " + test::shellQuoted(file.string());
  return Json::parse(test::runShell(command, scratch), nullptr, false);
}

// One card's properties as vobject reads them, without the edited ones.
Json withoutProperties(const Json& card, const std::set<std::string>& names) {
  Json kept = Json::array();
  for (const Json& p : card)
    if (!names.count(upper(p["name"].get<std::string>()))) kept.push_back(p);
  return kept;
}

bool hasProperty(const Json& card, const std::string& name) {
  return std::any_of(card.begin(), card.end(), [&](const Json& p) { return upper(p["name"].get<std::string>()) == name; });
}

std::string withoutCarriageReturns(std::string s) {
  std::erase(s, '\r');
  return s;
}

// khard over each item's address book on its own (khard gives up on the whole listing for some
// files it cannot read), four at a time; its listing as "b<item>/<uid>" rows.
struct Khard {
  fs::path folder;
  std::size_t books;
  Khard(const fs::path& folder, const std::vector<fs::path>& books) : folder(folder), books(books.size()) {
    for (std::size_t i = 0; i < books.size(); ++i)
      test::writeText(folder / ("khard" + std::to_string(i) + ".conf"),
                      "[addressbooks]\n[[b" + std::to_string(i) + "]]\npath = " + books[i].string() +
                          "\n[general]\neditor = /bin/false\nmerge_editor = /bin/false\n");
  }
  std::multiset<std::string> listing() const {
    std::string numbers;
    for (std::size_t i = 0; i < books; ++i) numbers += std::to_string(i) + " ";
    const std::string one = test::shellQuoted(MIRL_KHARD) + " -c " + test::shellQuoted(folder.string()) +
                            "/khard{}.conf --skip-unparsable list --parsable 2>/dev/null | sed \"s/^/b{}\\t/\"; true";
    const std::string out = test::runShell("printf '%s\\n' " + numbers + "| xargs -P 4 -I{} sh -c " + test::shellQuoted(one), folder);
    std::multiset<std::string> rows;
    std::size_t pos = 0;
    while (pos < out.size()) {
      std::size_t end = out.find('\n', pos);
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(pos, end - pos);
      pos = end + 1;
      const auto book = line.find('\t');
      const auto uid = line.find('\t', book + 1);
      if (book != std::string::npos && uid != std::string::npos) rows.insert(line.substr(0, book) + "/" + line.substr(book + 1, uid - book - 1));
    }
    return rows;
  }
};

// One corpus file copied into an address book of its own.
struct Item {
  fs::path original;
  fs::path root;  // the tree's contacts folder
  fs::path file;  // the copy
  std::string before;
};

struct Corpus {
  ContactTree tree;  // the temporary folder and the privacy file every store shares
  std::vector<Item> items;
  Corpus() {
    const auto files = corpusFiles();
    for (std::size_t i = 0; i < files.size(); ++i) {
      const fs::path root = tree.dir.path() / ("t" + std::to_string(i)) / "contacts";
      Item item{files[i], root, root / "book" / files[i].filename(), test::readText(files[i])};
      test::writeText(item.file, item.before);
      items.push_back(std::move(item));
    }
  }
  VdirContactStore store(const Item& item) const { return VdirContactStore(item.root, tree.privacy); }
  std::vector<fs::path> copies() const {
    std::vector<fs::path> out;
    for (const Item& item : items) out.push_back(item.file);
    return out;
  }
  std::vector<fs::path> books() const {
    std::vector<fs::path> out;
    for (const Item& item : items) out.push_back(item.file.parent_path());
    return out;
  }
};

std::vector<std::string> contactIds(VdirContactStore& store) {
  std::vector<std::string> ids;
  store.enumerateContacts(KeySet{ContactKey::note}, std::nullopt, [&](const Contact& c) {
    ids.push_back(c.identifier);
    return true;
  });
  return ids;
}

void changeNote(VdirContactStore& store, const std::string& id, const std::string& note) {
  const Contact fetched = store.unifiedContact(id, {ContactKey::note});
  Contact changed = fetched;
  changed.note = note;
  SaveRequest request;
  request.updateContact(fetched, changed);
  store.execute(request);
}

bool readable(const std::string& text) {
  try {
    vcard::parseCards(text);
    return true;
  } catch (const vcard::ParseError&) {
    return false;
  }
}

TEST(VCardCorpus, ChangingEveryNoteLeavesEveryOtherLineAsItWas) {
  Corpus corpus;
  ASSERT_GE(corpus.items.size(), 40u) << "the corpus is missing";
  const Khard khard(corpus.tree.dir.path(), corpus.books());
  const Json vobjectBefore = vobjectReading("auto", corpus.copies(), corpus.tree.dir.path());
  const auto listedBefore = khard.listing();
  std::map<fs::path, std::size_t> edited;
  for (const Item& item : corpus.items) {
    SCOPED_TRACE(item.original.string());
    if (!readable(item.before)) {
      EXPECT_TRUE(vobjectBefore[item.file.string()].is_null()) << "vobject reads what this program cannot";
      continue;
    }
    VdirContactStore store = corpus.store(item);
    for (const std::string& id : contactIds(store)) {
      changeNote(store, id, newNote);
      ++edited[item.file];
    }
    EXPECT_EQ(store.unifiedContact(contactIds(store).front(), {ContactKey::note}).note, newNote);
    const std::string after = test::readText(item.file);
    EXPECT_EQ(linesLost(item.before, after, {"NOTE", "REV"}), std::vector<std::string>{}) << after;
  }
  EXPECT_GE(edited.size(), 50u);

  // vobject reads every other property as before, and the new note as written.
  std::vector<fs::path> plain, qp;
  for (const Item& item : corpus.items) {
    const Json& read = vobjectBefore[item.file.string()];
    if (!read.is_null()) (read["mode"] == "qp" ? qp : plain).push_back(item.file);
  }
  Json vobjectAfter = vobjectReading("plain", plain, corpus.tree.dir.path());
  vobjectAfter.update(vobjectReading("qp", qp, corpus.tree.dir.path()));
  for (const auto& [path, read] : vobjectBefore.items()) {
    if (read.is_null()) continue;
    SCOPED_TRACE(path);
    const Json& now = vobjectAfter[path];
    ASSERT_FALSE(now.is_null()) << "vobject no longer reads it:\n" << test::readText(path);
    ASSERT_EQ(now["cards"].size(), read["cards"].size());
    std::size_t withNewNote = 0;
    for (std::size_t c = 0; c < read["cards"].size(); ++c) {
      const Json& was = read["cards"][c];
      const Json& is = now["cards"][c];
      std::set<std::string> edits{"NOTE", "REV"};
      // A card without the names its version requires gets them (N in 2.1 and 3.0, FN in 3.0
      // and 4.0), and no others.
      std::string version;
      for (const Json& p : was)
        if (upper(p["name"].get<std::string>()) == "VERSION") version = p["value"].get<std::string>();
      if (version != "4.0" && !hasProperty(was, "N")) edits.insert("N");
      if (version != "2.1" && !hasProperty(was, "FN")) edits.insert("FN");
      EXPECT_EQ(withoutProperties(is, edits), withoutProperties(was, edits)) << "card " << c;
      for (const Json& p : is)
        if (upper(p["name"].get<std::string>()) == "NOTE" && p["value"].is_string() &&
            withoutCarriageReturns(p["value"].get<std::string>()) == newNote)
          ++withNewNote;
    }
    EXPECT_EQ(withNewNote, edited[path]);
  }

  // khard lists every contact it listed before.
  const auto listedAfter = khard.listing();
  EXPECT_EQ(listedAfter, listedBefore);
  EXPECT_GE(listedBefore.size(), 30u);
}

TEST(VCardCorpus, DeletingOneCardOfAFileRemovesOnlyItsLines) {
  Corpus corpus;
  const Json vobjectBefore = vobjectReading("auto", corpus.copies(), corpus.tree.dir.path());
  const Khard khard(corpus.tree.dir.path(), corpus.books());
  const auto listedBefore = khard.listing();
  std::map<std::string, std::size_t> deletedCard;  // file: the index of the card deleted
  for (const Item& item : corpus.items) {
    if (!readable(item.before)) continue;
    const auto cards = vcard::parseCards(item.before);
    const auto stored = AddressBookTree(item.root).loadAll();
    // The last contact of a file of several (khard shows a file's first card only).
    const auto last = std::find_if(stored.rbegin(), stored.rend(), [](const StoredCard& s) { return !s.group && s.index > 0; });
    if (last == stored.rend()) continue;
    SCOPED_TRACE(item.original.string());
    VdirContactStore store = corpus.store(item);
    const std::size_t before = contactIds(store).size();
    SaveRequest removal;
    removal.deleteContact(store.unifiedContact(last->identifier, {}));
    store.execute(removal);
    const vcard::CardSource& source = *cards[last->index].source;
    EXPECT_EQ(test::readText(item.file),
              item.before.substr(0, source.offset) + item.before.substr(source.offset + source.text.size()));
    EXPECT_EQ(contactIds(store).size(), before - 1);
    deletedCard[item.file.string()] = last->index;
  }
  EXPECT_GE(deletedCard.size(), 5u);
  EXPECT_EQ(khard.listing(), listedBefore);

  std::map<std::string, std::vector<fs::path>> byMode;
  for (const auto& [path, index] : deletedCard)
    if (const Json& read = vobjectBefore[path]; !read.is_null()) byMode[read["mode"]].push_back(path);
  for (const auto& [mode, paths] : byMode) {
    const Json now = vobjectReading(mode, paths, corpus.tree.dir.path());
    for (const fs::path& path : paths) {
      SCOPED_TRACE(path.string());
      Json expected = vobjectBefore[path.string()]["cards"];
      expected.erase(deletedCard[path.string()]);
      EXPECT_EQ(now[path.string()]["cards"], expected);
    }
  }

  // The file goes with its last card, and not before.
  const auto multi = std::find_if(corpus.items.begin(), corpus.items.end(), [&](const Item& item) {
    return deletedCard.count(item.file.string()) > 0;
  });
  ASSERT_NE(multi, corpus.items.end());
  VdirContactStore store = corpus.store(*multi);
  auto ids = contactIds(store);
  while (!ids.empty()) {
    EXPECT_TRUE(fs::exists(multi->file));
    SaveRequest removal;
    removal.deleteContact(store.unifiedContact(ids.back(), {}));
    store.execute(removal);
    ids = contactIds(store);
  }
  EXPECT_FALSE(fs::exists(multi->file));
}

bool validUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

std::string lineWith(const std::string& text, const std::string& part) {
  const auto at = text.find(part);
  if (at == std::string::npos) return {};
  const auto begin = text.rfind('\n', at) + 1;
  return text.substr(begin, text.find('\n', at) - begin + 1);
}

// The six-card Android export: 2.1, quoted-printable with soft breaks, CHARSET=UTF-8, and a value
// whose bytes are not UTF-8 once decoded (=80). Changing one card leaves the five others as
// they were, the file stays UTF-8, and khard still lists the rest of the address book.
TEST(VCardCorpus, AQuotedPrintableCardOfASixCardFileLeavesTheOthersAsTheyWere) {
  ContactTree tree;
  const std::string before = test::readText(corpus / "ez-vcard" / "John_Doe_ANDROID.vcf");
  tree.card("local", "android.vcf", before);
  tree.card("local", "kari.vcf", test::vcardText("K1", "FN:Kari Nordmann\r\nN:Nordmann;Kari;;;\r\n"));
  auto store = tree.store();
  changeNote(*store, "android", newNote);
  EXPECT_EQ(store->unifiedContact("android", {ContactKey::note}).note, newNote);

  const std::string after = test::readText(tree.contacts / "local" / "android.vcf");
  const auto was = vcard::parseCards(before);
  const auto now = vcard::parseCards(after);
  ASSERT_EQ(now.size(), 6u);
  for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(now[i].source->text, was[i].source->text) << "card " << i + 1;
  EXPECT_TRUE(validUtf8(after));
  EXPECT_NE(after.find("\r\n=80\r\n"), std::string::npos);
  EXPECT_EQ(after.find("VERSION:3.0"), std::string::npos);
  EXPECT_EQ(lineWith(now[0].source->text, "NOTE"),
            "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Changed: one\\, two\\; three=0D=0Azweite Zeile =C3=BC "
            "=E6=BC=A2=E5=AD=97\r\n");
  EXPECT_EQ(linesLost(before, after, {"NOTE", "REV"}), std::vector<std::string>{});

  const Khard khard(tree.dir.path(), {tree.contacts / "local"});
  EXPECT_EQ(khard.listing(), std::multiset<std::string>{"b0/K1"});
}

// A 4.0 card whose numbers are tel: URIs: a changed list keeps the line of the number that
// stayed, and the new number is a URI too.
TEST(VCardCorpus, NumbersOfAFourPointZeroCardStayUris) {
  ContactTree tree;
  const std::string before = test::readText(corpus / "ez-vcard" / "rfc6350-example.vcf");
  tree.card("local", "simon.vcf", before);
  auto store = tree.store();
  const Contact fetched = store->unifiedContact("simon", {ContactKey::phoneNumbers, ContactKey::emailAddresses});
  ASSERT_EQ(fetched.phoneNumbers.size(), 2u);
  EXPECT_EQ(fetched.phoneNumbers[0].value, "+1-418-656-9254;ext=102");
  Contact changed = fetched;
  changed.phoneNumbers[1] = {std::string(contact_label::mobile), "+1-418-555-0100"};
  changed.emailAddresses.push_back({std::nullopt, "simon@example.org"});
  SaveRequest request;
  request.updateContact(fetched, changed);
  store->execute(request);

  const std::string after = test::readText(tree.contacts / "local" / "simon.vcf");
  EXPECT_EQ(linesLost(before, after, {"TEL", "REV"}), std::vector<std::string>{});
  // The file's lines end in LF, and so do the new ones.
  EXPECT_NE(after.find("\nTEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-418-656-9254;ext=102\n"), std::string::npos);
  EXPECT_EQ(after.find("262-6501"), std::string::npos);
  EXPECT_EQ(after.find('\r'), std::string::npos);
  EXPECT_TRUE(lineWith(after, "555-0100").starts_with("TEL;VALUE=uri;")) << after;
  EXPECT_TRUE(lineWith(after, "555-0100").ends_with(":tel:+1-418-555-0100\n")) << after;
  EXPECT_EQ(lineWith(after, "simon@example.org"), "EMAIL:simon@example.org\n") << "no 3.0 INTERNET type in 4.0";
  EXPECT_NE(after.find("\nVERSION:4.0\n"), std::string::npos);
  EXPECT_EQ(store->unifiedContact("simon", {ContactKey::phoneNumbers}).phoneNumbers, changed.phoneNumbers);

  const fs::path file = tree.contacts / "local" / "simon.vcf";
  const Json read = vobjectReading("plain", {file}, tree.dir.path())[file.string()];
  ASSERT_FALSE(read.is_null()) << after;
  std::vector<std::string> tels;
  for (const Json& p : read["cards"][0])
    if (p["name"] == "TEL") tels.push_back(p["value"]);
  std::sort(tels.begin(), tels.end());
  EXPECT_EQ(tels, (std::vector<std::string>{"tel:+1-418-555-0100", "tel:+1-418-656-9254;ext=102"}));
}

// CHARSET parameters stay on every line an edit does not change; a changed line is written as
// its card's version wants it: 3.0 is UTF-8 throughout, 2.1 names the charset of a value that
// needs one.
TEST(VCardCorpus, CharsetParametersStayWhereTheLineStays) {
  struct Case {
    const char* file;
    const char* title;
    const char* line;  // the TITLE line written
  };
  for (const Case& c : {Case{"thunderbird-MoreFunctionsForAddressBook-extension.vcf", "Geschäftsführer", "TITLE:Geschäftsführer\r\n"},
                        Case{"John_Doe_MS_OUTLOOK.vcf", "Geschäftsführer",
                             "TITLE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Gesch=C3=A4ftsf=C3=BChrer\r\n"},
                        Case{"John_Doe_MS_OUTLOOK.vcf", "Boss", "TITLE:Boss\r\n"}}) {
    SCOPED_TRACE(std::string(c.file) + " " + c.title);
    ContactTree tree;
    const std::string before = test::readText(corpus / "ez-vcard" / c.file);
    tree.card("local", "card.vcf", before);
    auto store = tree.store();
    const std::string id = contactIds(*store).at(0);
    const Contact fetched = store->unifiedContact(id, {ContactKey::jobTitle});
    Contact changed = fetched;
    changed.jobTitle = c.title;
    SaveRequest request;
    request.updateContact(fetched, changed);
    store->execute(request);
    const std::string after = test::readText(tree.contacts / "local" / "card.vcf");
    EXPECT_EQ(linesLost(before, after, {"TITLE", "REV"}), std::vector<std::string>{});
    EXPECT_EQ(lineWith(after, "TITLE"), c.line);
    const auto charsets = [](const std::string& text) {
      std::size_t n = 0;
      for (auto at = text.find("CHARSET="); at != std::string::npos; at = text.find("CHARSET=", at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(charsets(after) + (lineWith(before, "TITLE").find("CHARSET") != std::string::npos) -
                  (std::string(c.line).find("CHARSET") != std::string::npos),
              charsets(before));
    EXPECT_EQ(store->unifiedContact(id, {ContactKey::jobTitle}).jobTitle, c.title);
  }
}

}  // namespace
}  // namespace mirl

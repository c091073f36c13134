#include "platform/linux/address_book/address_book_tree.h"

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <system_error>

#include "bridge/json.h"
#include "bridge/usable_cores.h"
#include "platform/linux/file_io/data_json.h"
#include "platform/linux/file_io/file_replace.h"
#include "platform/linux/file_io/leftover_sweep.h"
#include "platform/linux/file_io/private_folders.h"
#include "platform/linux/file_io/scan_helpers.h"
#include "platform/linux/address_book/contact_cards.h"
#include "platform/linux/address_book/vcard/groups.h"
#include "platform/linux/address_book/vcard/parse.h"
#include "platform/linux/address_book/vcard/rewrite.h"
#include "platform/linux/address_book/vcard/write.h"

namespace mirl {
namespace fs = std::filesystem;
namespace {

constexpr const char* metadataName = ".mirl-contacts.json";
constexpr const char* firstBook = "local";

bool hidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.empty() || name.front() == '.';
}

bool isVcfFile(const fs::directory_entry& entry) {
  std::error_code error;
  if (!entry.is_regular_file(error) || hidden(entry.path())) return false;
  std::string ext = entry.path().extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".vcf";
}

std::vector<fs::path> vcfFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (isVcfFile(*it)) files.push_back(it->path());
  // In name order: the paths share the folder, so their texts sort as their names do, and
  // comparing texts is far cheaper than comparing paths part by part.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return files;
}

Json metadata(const fs::path& root) { return readJsonObjectFile(root / metadataName); }

std::optional<std::string> textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// A card without a UID is known by its file; exported address books hold many such cards in
// one file, and each after the first is told apart by its place there.
std::string identifierWithoutUid(const fs::path& file, std::size_t index) {
  std::string identifier = file.stem().string();
  if (index > 0) identifier += "#" + std::to_string(index + 1);
  return identifier;
}

// The file as it is now and its cards; no cards when it is gone or no longer a vCard.
struct FileNow {
  std::string bytes;
  std::vector<vcard::Card> cards;
};

FileNow fileNow(const fs::path& file) {
  auto bytes = readWholeFile(file);
  if (!bytes) return {};
  try {
    auto cards = vcard::parseCards(*bytes);
    return {std::move(*bytes), std::move(cards)};
  } catch (const vcard::ParseError&) {
    return {};
  }
}

// The file's text with the bytes of one of its cards replaced; everything else stays as it is.
std::string withCardReplaced(const FileNow& now, std::size_t at, std::string_view replacement) {
  const vcard::CardSource& there = *now.cards[at].source;
  std::string out = now.bytes.substr(0, there.offset);
  out += replacement;
  out.append(now.bytes, there.offset + there.text.size());
  return out;
}

// Where the card read earlier is in the file now: found by its identifier, since another
// request may have added or removed cards of the same file in the meantime.
std::optional<std::size_t> positionOf(const StoredCard& stored, const std::vector<vcard::Card>& cards) {
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (vcard::cardUid(cards[i]).value_or(identifierWithoutUid(stored.file, i)) == stored.identifier) return i;
  }
  return std::nullopt;
}

}  // namespace

AddressBookTree::AddressBookTree(fs::path root) : root_(std::move(root)) {}

void AddressBookTree::ensureExists() const {
  std::error_code error;
  if (fs::exists(root_, error)) return;
  const fs::path book = root_ / firstBook;
  makePrivateFolders(book);
  replaceFileAtomically(book / "displayname", "On My Mac\n");
}

void AddressBookTree::sweepLeftovers() const {
  sweepReplacementTemporaries(root_);
  for (const std::string& book : books()) sweepReplacementTemporaries(root_ / book);
}

std::vector<std::string> AddressBookTree::books() const {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (it->is_directory(kind) && !hidden(it->path())) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<fs::path> AddressBookTree::cardFiles(const std::string& book) const { return vcfFiles(root_ / book); }

bool AddressBookTree::isCardFile(const fs::path& file) {
  std::error_code error;
  const fs::directory_entry entry(file, error);
  return !error && isVcfFile(entry);
}

std::string AddressBookTree::defaultBook() const {
  const std::vector<std::string> all = books();
  // The metadata names a folder; it counts only when it is one of the books listed.
  if (auto wanted = textOf(metadata(root_), "default"))
    if (std::find(all.begin(), all.end(), *wanted) != all.end()) return *wanted;
  if (std::find(all.begin(), all.end(), firstBook) != all.end() || all.empty()) return firstBook;
  return all.front();
}

std::optional<std::string> AddressBookTree::meIdentifier() const { return textOf(metadata(root_), "me"); }

std::vector<StoredCard> AddressBookTree::cardsOfFile(const std::string& book, const fs::path& file) const {
  std::vector<StoredCard> out;
  const auto bytes = readWholeFile(file);
  if (!bytes) return out;
  std::vector<vcard::Card> cards;
  try {
    cards = vcard::parseCards(*bytes);
  } catch (const vcard::ParseError&) {
    return out;  // not a vCard: another program's file, or a broken one; never fatal
  }
  for (std::size_t i = 0; i < cards.size(); ++i) {
    StoredCard stored{book, file, i, {}, vcard::isGroupCard(cards[i]), std::move(cards[i]), {}};
    stored.identifier = vcard::cardUid(stored.card).value_or(identifierWithoutUid(file, i));
    if (!stored.group) stored.sortKey = contactSortKey(stored.card, stored.identifier);
    out.push_back(std::move(stored));
  }
  return out;
}

std::vector<std::vector<StoredCard>> AddressBookTree::readFiles(const std::vector<BookFile>& files) const {
  // Reading and parsing thousands of small files is most of a cold read's time: a few threads
  // share it, each filling its own slots, so the results stay in the order asked for.
  std::vector<std::vector<StoredCard>> parsed(files.size());
  const std::size_t hardware = std::clamp<std::size_t>(usableCores(), 1, 8);
  scanInParallel(files.size(), scanThreadsFor(files.size(), 256, hardware),
                 [&](std::size_t i, std::size_t) { parsed[i] = cardsOfFile(files[i].book, files[i].file); });
  return parsed;
}

std::vector<StoredCard> AddressBookTree::loadAll() const {
  std::vector<BookFile> files;
  for (const std::string& book : books())
    for (fs::path& file : vcfFiles(root_ / book)) files.push_back({book, std::move(file)});
  std::vector<std::vector<StoredCard>> parsed = readFiles(files);
  std::vector<StoredCard> all;
  all.reserve(files.size());
  std::unordered_set<std::string> seen;
  for (auto& cards : parsed)
    for (StoredCard& stored : cards)
      if (seen.insert(stored.identifier).second) all.push_back(std::move(stored));
  return all;
}

bool AddressBookTree::replace(const StoredCard& stored) const {
  const FileNow now = fileNow(stored.file);
  const auto at = positionOf(stored, now.cards);
  if (!at) return false;
  replaceFileAtomically(stored.file, withCardReplaced(now, *at, vcard::writeEditedCard(stored.card)));
  return true;
}

bool AddressBookTree::erase(const StoredCard& stored) const {
  const FileNow now = fileNow(stored.file);
  const auto at = positionOf(stored, now.cards);
  if (!at) return false;
  if (now.cards.size() == 1) {
    fs::remove(stored.file);
    syncFolder(stored.file.parent_path());
  } else {
    replaceFileAtomically(stored.file, withCardReplaced(now, *at, ""));
  }
  return true;
}

void AddressBookTree::create(const std::string& book, const std::string& identifier, const vcard::Card& card) const {
  const fs::path folder = root_ / book;
  makePrivateFolders(folder);
  const fs::path file = folder / (identifier + ".vcf");
  std::error_code error;
  if (fs::exists(file, error)) throw std::runtime_error("a contact file " + file.string() + " already exists");
  replaceFileAtomically(file, vcard::writeCard(card));
}

}  // namespace mirl

#include "platform/linux/address_book/address_book_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "platform/linux/address_book/contact_cards.h"

namespace mirl {
namespace fs = std::filesystem;
namespace {

// A file changed within this long before it was looked at may change again within the same
// tick of the file system's clock and keep its stamp: it is read again whenever its folder is
// looked at, until it has been still for longer.
constexpr std::chrono::seconds unsettled{2};

bool settled(const FileStamp& stamp) { return std::chrono::system_clock::now() - stamp.changeTime() > unsettled; }

// Whether what is known of a file still holds for it with `stamp` now.
bool stillHolds(const CardFile& known, const FileStamp& stamp) { return known.stamp == stamp && settled(stamp); }

// A symbolic link, or a file with another name elsewhere.
bool linkedFile(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return false;
  return S_ISLNK(info.st_mode) || info.st_nlink > 1;
}

}  // namespace

std::shared_ptr<const Contact> CardMemo::contact(const StoredCard& stored, const KeySet& keys) {
  const std::lock_guard guard(lock_);
  return contactLocked(stored, keys);
}

std::shared_ptr<const ContactDigest> CardMemo::digest(const StoredCard& stored, const KeySet& keys,
                                                      const ContactTest& test) {
  const std::lock_guard guard(lock_);
  const auto made = contactLocked(stored, keys);
  if (!digest_ || kind_ != test.kind) {
    digest_ = test.digest(*made);
    kind_ = test.kind;
  }
  return digest_;
}

std::shared_ptr<const Contact> CardMemo::contactLocked(const StoredCard& stored, const KeySet& keys) {
  if (!contact_ || !(keys_ == keys)) {
    contact_ = std::make_shared<const Contact>(contactFromCard(stored.card, stored.identifier, keys));
    keys_ = keys;
    digest_.reset();
  }
  return contact_;
}

const CachedCard* CardSnapshot::find(const std::string& identifier) const {
  const auto it = byIdentifier_.find(identifier);
  return it == byIdentifier_.end() ? nullptr : it->second;
}

// The books are the root's folders, level 1 below it.
AddressBookCache::AddressBookCache(fs::path root) : tree_(root), watch_(std::move(root), 1) {}

std::shared_ptr<const CardSnapshot> AddressBookCache::current() {
  const std::lock_guard guard(lock_);
  const FolderChanges changes = watch_.drain();
  try {
    bool changed = false;
    if (changes.everything || !snapshot_) changed = rescanBooks(true);
    else if (changes.any()) changed = rescanFolders(changes);
    changed = relookLinked() || changed;
    if (changed || !snapshot_) rebuildSnapshot();
  } catch (...) {
    // What was learnt of the changes is gone with the drain: the next call reads the tree anew.
    books_.clear();
    linked_.clear();
    snapshot_.reset();
    throw;
  }
  return snapshot_;
}

bool AddressBookCache::rescanFolders(const FolderChanges& changes) {
  const std::set<fs::path>& folders = changes.folders;
  std::set<std::string> rescanned;
  bool changed = false;
  if (folders.contains(watch_.root())) {
    // Books added, removed or renamed; the new ones are read whole.
    std::set<std::string> before;
    for (const auto& [name, files] : books_) before.insert(name);
    changed = rescanBooks(false);
    for (const auto& [name, files] : books_)
      if (!before.contains(name)) rescanned.insert(name);
  }
  std::vector<Pending> toRead;
  for (const fs::path& folder : folders) {
    if (folder.parent_path() != watch_.root()) continue;  // the root itself, or deeper than the books
    const std::string name = folder.filename().string();
    if (!books_.contains(name) || rescanned.contains(name)) continue;
    // A book whose every change came with the entry's name is looked at only there.
    const auto named = changes.names.find(folder);
    changed = (named != changes.names.end() ? rescanNamed(name, named->second, toRead) : rescanBook(name, toRead)) || changed;
  }
  read(toRead);
  return changed || !toRead.empty();
}

bool AddressBookCache::rescanBooks(bool everyBook) {
  const std::vector<std::string> names = tree_.books();
  bool changed = std::erase_if(books_, [&](const auto& book) {
                   return !std::binary_search(names.begin(), names.end(), book.first);
                 }) > 0;
  std::vector<Pending> toRead;
  for (const std::string& name : names) {
    const bool known = books_.contains(name);
    if (!known || everyBook) changed = rescanBook(name, toRead) || changed;
    changed = changed || !known;
  }
  read(toRead);
  return changed || !toRead.empty();
}

bool AddressBookCache::rescanBook(const std::string& book, std::vector<Pending>& toRead) {
  // The listing and the files known both come in the order of their paths' text: one walk
  // through both keeps what is unchanged in place, and drops what is gone.
  Files& known = books_[book];
  auto at = known.begin();
  bool lost = false;
  for (fs::path& file : tree_.cardFiles(book)) {
    auto stamp = FileStamp::of(file, {});
    if (!stamp) continue;  // gone since the folder was listed
    for (; at != known.end() && at->first < file.native(); lost = true) at = known.erase(at);
    const bool same = at != known.end() && at->first == file.native() && stillHolds(*at->second, *stamp);
    if (at != known.end() && at->first == file.native()) ++at;
    if (!same) toRead.push_back({book, std::move(file), std::move(*stamp)});
  }
  lost = lost || at != known.end();
  known.erase(at, known.end());
  return lost;
}

bool AddressBookCache::rescanNamed(const std::string& book, const std::set<std::string>& names,
                                   std::vector<Pending>& toRead) {
  Files& known = books_[book];
  bool lost = false;
  for (const std::string& name : names) {
    // Spelt as the book's listing spells its paths, which key what is known.
    fs::path file = tree_.root() / book / name;
    std::optional<FileStamp> stamp = AddressBookTree::isCardFile(file) ? FileStamp::of(file, {}) : std::nullopt;
    const auto at = known.find(file.native());
    if (!stamp) {
      if (at != known.end()) known.erase(at), lost = true;
      continue;
    }
    // A second change within one tick of the clock keeps the stamp, but comes with its name.
    const bool same = at != known.end() && stillHolds(*at->second, *stamp);
    if (!same) toRead.push_back({book, std::move(file), std::move(*stamp)});
  }
  return lost;
}

bool AddressBookCache::relookLinked() {
  std::vector<Pending> toRead;
  bool lost = false;
  for (auto& [book, names] : linked_) {
    if (!books_.contains(book)) continue;
    lost = rescanNamed(book, names, toRead) || lost;
  }
  std::erase_if(linked_, [this](const auto& book) { return !books_.contains(book.first); });
  read(toRead);
  return lost || !toRead.empty();
}

void AddressBookCache::read(const std::vector<Pending>& toRead) {
  std::vector<AddressBookTree::BookFile> files;
  files.reserve(toRead.size());
  for (const Pending& pending : toRead) files.push_back({pending.book, pending.file});
  std::vector<std::vector<StoredCard>> parsed = tree_.readFiles(files);
  for (std::size_t i = 0; i < toRead.size(); ++i) {
    auto file = std::make_shared<CardFile>();
    file->stamp = toRead[i].stamp;
    for (StoredCard& stored : parsed[i]) file->cards.push_back({std::move(stored)});
    books_[toRead[i].book][toRead[i].file.native()] = std::move(file);
    const std::string name = toRead[i].file.filename().string();
    if (linkedFile(toRead[i].file)) {
      linked_[toRead[i].book].insert(name);
    } else if (const auto it = linked_.find(toRead[i].book); it != linked_.end()) {
      it->second.erase(name);
    }
  }
}

void AddressBookCache::rebuildSnapshot() {
  auto next = std::make_shared<CardSnapshot>();
  const std::size_t count = snapshot_ ? snapshot_->cards_.size() + 16 : 0;
  next->cards_.reserve(count);
  next->contactsInOrder_.reserve(count);
  next->byIdentifier_.reserve(count);
  for (const auto& [book, files] : books_) {
    for (const auto& [path, file] : files) {
      next->files_.push_back(file);
      for (const CachedCard& card : file->cards) {
        if (!next->byIdentifier_.emplace(card.stored.identifier, &card).second) continue;
        next->cards_.push_back(&card);
        if (!card.stored.group) next->contactsInOrder_.push_back(&card);
      }
    }
  }
  std::sort(next->contactsInOrder_.begin(), next->contactsInOrder_.end(),
            [](const CachedCard* a, const CachedCard* b) { return a->stored.sortKey < b->stored.sortKey; });
  snapshot_ = std::move(next);
}

}  // namespace mirl

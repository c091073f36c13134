// The address book's cards kept parsed between requests, read again only where the tree changed.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/contact_store.h"
#include "platform/linux/address_book/address_book_tree.h"
#include "platform/linux/file_io/stamped_file_cache.h"
#include "platform/linux/file_io/folder_watch.h"

namespace mirl {

// What requests work out from a card and keep while the card stays as it is: its contact for
// the keys asked for last, and a test's digest of that contact. Requests share it.
class CardMemo {
 public:
  std::shared_ptr<const Contact> contact(const StoredCard& stored, const KeySet& keys);
  std::shared_ptr<const ContactDigest> digest(const StoredCard& stored, const KeySet& keys, const ContactTest& test);

 private:
  std::shared_ptr<const Contact> contactLocked(const StoredCard& stored, const KeySet& keys);

  std::mutex lock_;
  KeySet keys_;
  std::shared_ptr<const Contact> contact_;
  std::string kind_;
  std::shared_ptr<const ContactDigest> digest_;  // of contact_
};

// A card as the cache holds it, with what every listing needs of it worked out once.
struct CachedCard {
  StoredCard stored;
  std::unique_ptr<CardMemo> memo = std::make_unique<CardMemo>();
};

// One .vcf file as it was when read: the state it was read in, and its cards.
struct CardFile {
  FileStamp stamp;
  std::vector<CachedCard> cards;
};

// The tree's cards at one moment. It never changes, so a request reads it without a lock while
// another brings the cache up to date.
class CardSnapshot {
 public:
  // Every card, books in name order and files in name order, the first of each identifier only.
  const std::vector<const CachedCard*>& cards() const { return cards_; }
  // The contacts (no groups) in the person's default order.
  const std::vector<const CachedCard*>& contactsInOrder() const { return contactsInOrder_; }
  // The card with that identifier; null when there is none.
  const CachedCard* find(const std::string& identifier) const;

 private:
  friend class AddressBookCache;
  std::vector<std::shared_ptr<const CardFile>> files_;  // keeps what the pointers point into
  std::vector<const CachedCard*> cards_;
  std::vector<const CachedCard*> contactsInOrder_;
  std::unordered_map<std::string, const CachedCard*> byIdentifier_;
};

// Shared by every store of the process over one tree. Each call sees every change another
// program (or this one) finished before it: the kernel names the folders that changed since the
// last call, and only those are looked at again, file by file (a file is parsed again only when
// its size, change time or inode differ from when it was read). When the kernel cannot tell
// (no inotify, a queue overflow, a folder it could not watch) the whole tree is looked at.
class AddressBookCache {
 public:
  explicit AddressBookCache(std::filesystem::path root);

  // The cards as the tree holds them now.
  std::shared_ptr<const CardSnapshot> current();

 private:
  // A book's files by their paths' text: the files of one folder sort by it as by their names,
  // at a fraction of the cost of comparing paths part by part.
  using Files = std::map<std::string, std::shared_ptr<const CardFile>>;
  struct Pending {
    std::string book;
    std::filesystem::path file;
    FileStamp stamp;
  };

  // Lists the books again, keeping what is known of the ones still there; `everyBook` looks
  // into each of them too, else only into new ones. True when anything changed.
  bool rescanBooks(bool everyBook);
  // Looks again into the folders the kernel named. True when anything changed.
  bool rescanFolders(const FolderChanges& changes);
  // Lists the book's files again and notes which to parse. True when the book lost a file.
  bool rescanBook(const std::string& book, std::vector<Pending>& toRead);
  // Looks again only at the book's entries of these names, and notes which to parse. True when
  // the book lost a file.
  bool rescanNamed(const std::string& book, const std::set<std::string>& names, std::vector<Pending>& toRead);
  void read(const std::vector<Pending>& toRead);
  // Looks again at the files the folders' watches cannot vouch for. True when one changed.
  bool relookLinked();
  void rebuildSnapshot();

  AddressBookTree tree_;
  std::mutex lock_;
  FolderWatch watch_;
  std::map<std::string, Files> books_;
  // Card files that are symbolic links or have more than one hard link, by book: their changes
  // through another name are never seen by their folder's watch, so every call looks at them.
  std::map<std::string, std::set<std::string>> linked_;
  std::shared_ptr<const CardSnapshot> snapshot_;
};

}  // namespace mirl

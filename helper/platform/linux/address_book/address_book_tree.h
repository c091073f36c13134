// The vdir tree of address books: one folder per book, one vCard per .vcf file, read and
// written atomically.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/address_book/vcard/card.h"

namespace mirl {

// One card of the tree and where it came from. `identifier` is its UID, or for a card without
// one the file's name without ".vcf" (followed by "#N" for the Nth card of the file, N > 1).
struct StoredCard {
  std::string book;  // the book's folder name
  std::filesystem::path file;
  std::size_t index = 0;  // position of the card in its file (a vdir file holds one)
  std::string identifier;
  bool group = false;
  vcard::Card card;
};

// The tree under `root`:
//   root/.mirl-contacts.json   {"default": "<book folder>", "me": "<contact UID>"}
//   root/<book>/displayname    the book's title (vdirsyncer metadata)
//   root/<book>/<uid>.vcf      one contact or one group (CardDAV group vCard)
// Hidden files and folders are passed over; a file that is not a readable vCard is skipped.
class AddressBookTree {
 public:
  explicit AddressBookTree(std::filesystem::path root);

  // Makes the tree a new Mac starts with (one empty book, "local") when there is none.
  void ensureExists() const;

  // Removes the temporary files that writes cut short by a crash left in the tree (in linked
  // books, where the link points), once they are old enough not to be another helper's.
  void sweepLeftovers() const;

  // Book folder names in name order.
  std::vector<std::string> books() const;
  std::string defaultBook() const;
  std::optional<std::string> meIdentifier() const;

  // Every card of every book, books in name order, files in name order. The first card of an
  // identifier wins; later ones with the same identifier are left out.
  std::vector<StoredCard> loadAll() const;
  // The card with that identifier, found cheaply when its file is named after it (the name is
  // compared with the folder's entries, never used to build a path), else by reading the tree.
  std::optional<StoredCard> find(const std::string& identifier) const;

  // Writes the card into its file as the file is now (the other cards of that file kept),
  // atomically. False, with nothing written, when the file no longer holds a card of that
  // identifier.
  bool replace(const StoredCard& stored) const;
  // Removes the card; its file goes when it held nothing else. False when it was gone already.
  bool erase(const StoredCard& stored) const;
  // Writes a new file <identifier>.vcf in the book; the identifier must be one this program made.
  void create(const std::string& book, const std::string& identifier, const vcard::Card& card) const;

 private:
  std::vector<StoredCard> cardsOfFile(const std::string& book, const std::filesystem::path& file) const;
  std::filesystem::path root_;
};

}  // namespace mirl

// The vdir tree of address books: one folder per book, one vCard per .vcf file (or several, as
// exports hold them), read and edited in place atomically.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/address_book/vcard/card.h"
#include "platform/linux/file_io/checked_files.h"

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
  std::string sortKey;  // where a contact goes in the person's default order (contactSortKey)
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

  const std::filesystem::path& root() const { return root_; }
  // Book folder names in name order.
  std::vector<std::string> books() const;
  // The book's vCard files in name order.
  std::vector<std::filesystem::path> cardFiles(const std::string& book) const;
  // Whether `file` (a path in a book, as cardFiles gives them) is one of its vCard files now.
  static bool isCardFile(const std::filesystem::path& file);
  std::string defaultBook() const;
  std::optional<std::string> meIdentifier() const;

  // Every card of every book, books in name order, files in name order. The first card of an
  // identifier wins; later ones with the same identifier are left out.
  std::vector<StoredCard> loadAll() const;

  // Applies `edit` to the card of the stored card's identifier as its file holds it now, read
  // through `files`, and writes the file back through them: only the lines of what changed in
  // the card are written anew, every other byte of the file (its other cards too) stays. False,
  // with nothing written, when the file no longer holds a card of that identifier; FileMovedOn
  // when another program changed the file before the write.
  bool replace(CheckedFiles& files, const StoredCard& stored, const std::function<void(vcard::Card&)>& edit) const;
  // Removes the card's lines from its file as it is now; the file goes with its last card.
  // False when the card was gone already; FileMovedOn as for replace.
  bool erase(CheckedFiles& files, const StoredCard& stored) const;
  // Writes a new file <identifier>.vcf in the book; the identifier must be one this program made.
  void create(const std::string& book, const std::string& identifier, const vcard::Card& card) const;

  // The cards of one file of the book; none when it cannot be read or is not a vCard.
  std::vector<StoredCard> cardsOfFile(const std::string& book, const std::filesystem::path& file) const;
  // The cards of each of these files, in the order given, read a few files at once.
  struct BookFile {
    std::string book;
    std::filesystem::path file;
  };
  std::vector<std::vector<StoredCard>> readFiles(const std::vector<BookFile>& files) const;

 private:
  std::filesystem::path root_;
};

}  // namespace mirl

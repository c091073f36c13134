// The structured values N, ADR and ORG as typed values, read from and written to properties.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/address_book/vcard/card.h"

namespace mirl::vcard {

// N: family; given; additional; prefixes; suffixes. A component that others write as a comma
// list ("Anna,Maria") reads as that text with its commas.
struct Name {
  std::string family, given, additional, prefixes, suffixes;
  bool operator==(const Name&) const = default;
};

// ADR: PO box; extended; street; locality; region; postal code; country.
struct Address {
  std::string poBox, extended, street, locality, region, postalCode, country;
  bool operator==(const Address&) const = default;
};

// ORG: the organisation's name, then its units (department first).
struct Organization {
  std::string name;
  std::vector<std::string> units;
  bool operator==(const Organization&) const = default;
};

// Missing trailing components read as empty; surplus ones are ignored.
Name nameOf(const Property& n);
Address addressOf(const Property& adr);
Organization organizationOf(const Property& org);

// The number of a TEL as text; vCard 4.0 writes it as a URI (TEL;VALUE=uri:tel:+1-555), whose
// "tel:" is dropped.
std::string phoneNumberOf(const Property& tel);

// Ungrouped properties without parameters, every component present and escaped.
Property nameProperty(const Name& name);
Property addressProperty(const Address& address);
Property organizationProperty(const Organization& org);

// The same, replacing `old` (which may be null): a component whose text is unchanged keeps the
// spelling `old` gave it, so another program's comma list stays a list, and the units of an
// ORG past the ones given stay as they were. Empty units at the end of an ORG are left out.
Property nameProperty(const Name& name, const Property* old);
Property organizationProperty(const Organization& org, const Property* old);

}  // namespace mirl::vcard

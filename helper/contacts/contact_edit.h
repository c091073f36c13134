// The change parameters of contacts.create and contacts.update as a validated change set, and
// applying it to a contact.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bridge/json.h"
#include "bridge/params.h"
#include "platform/contact_store.h"

namespace mirl {

// One plain text property a request may set.
struct ScalarField {
  const char* param;  // the request parameter
  ContactKey key;
  const char* zh;  // its Chinese name, for the questions put to the person
  std::function<std::string(const Contact&)> get;
  std::function<void(Contact&, const std::string&)> set;
};

// firstName, lastName, middleName, nickname, organization, jobTitle, department, note.
const std::vector<ScalarField>& scalarFields();

// The birthday parameter: removed, or set to a day with or without a year.
struct ClearBirthday {};
using BirthdayChange = std::variant<ClearBirthday, DateParts>;

// A request's changes, checked. An absent field leaves the property as it is.
struct ContactEdit {
  std::vector<std::pair<const ScalarField*, std::string>> scalars;
  std::optional<std::vector<Labeled<std::string>>> emails;
  std::optional<std::vector<Labeled<std::string>>> phones;
  std::optional<std::vector<Labeled<PostalAddress>>> addresses;
  std::optional<std::vector<Labeled<std::string>>> urls;
  std::optional<std::string> homePage;
  std::optional<BirthdayChange> birthday;
  std::optional<bool> company;

  // Throws invalid_args with the first fault found. `company` is read only when allowed.
  ContactEdit(const Params& params, bool allowCompany);

  bool isEmpty() const;
  // Writes the changes into the contact; throws execution_failed when it lacks a property that
  // a scalar sets (fetched without it).
  void apply(Contact& contact) const;
};

// The objects of a list parameter; absent when the key is missing.
std::optional<std::vector<const Json*>> entries(const Params& params, const std::string& key);

// "YYYY-MM-DD" or "--MM-DD"; throws invalid_args otherwise.
DateParts parseBirthday(const std::string& text);

}  // namespace mirl

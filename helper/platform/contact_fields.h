// Reaching the member of a contact that holds a given key, for code that treats every key alike.
#pragma once

#include <type_traits>

#include "platform/contact_store.h"

namespace mirl {

// Calls `f` with the member of the contact (const or not) that holds `key`.
template <typename C, typename F>
void visitContactField(C& c, ContactKey key, F&& f) {
  switch (key) {
    case ContactKey::identifier: f(c.identifier); break;
    case ContactKey::contactType: f(c.type); break;
    case ContactKey::namePrefix: f(c.namePrefix); break;
    case ContactKey::givenName: f(c.givenName); break;
    case ContactKey::middleName: f(c.middleName); break;
    case ContactKey::familyName: f(c.familyName); break;
    case ContactKey::previousFamilyName: f(c.previousFamilyName); break;
    case ContactKey::nameSuffix: f(c.nameSuffix); break;
    case ContactKey::nickname: f(c.nickname); break;
    case ContactKey::phoneticGivenName: f(c.phoneticGivenName); break;
    case ContactKey::phoneticMiddleName: f(c.phoneticMiddleName); break;
    case ContactKey::phoneticFamilyName: f(c.phoneticFamilyName); break;
    case ContactKey::organizationName: f(c.organizationName); break;
    case ContactKey::departmentName: f(c.departmentName); break;
    case ContactKey::jobTitle: f(c.jobTitle); break;
    case ContactKey::emailAddresses: f(c.emailAddresses); break;
    case ContactKey::phoneNumbers: f(c.phoneNumbers); break;
    case ContactKey::postalAddresses: f(c.postalAddresses); break;
    case ContactKey::urlAddresses: f(c.urlAddresses); break;
    case ContactKey::socialProfiles: f(c.socialProfiles); break;
    case ContactKey::instantMessageAddresses: f(c.instantMessageAddresses); break;
    case ContactKey::relations: f(c.relations); break;
    case ContactKey::dates: f(c.dates); break;
    case ContactKey::birthday: f(c.birthday); break;
    case ContactKey::note: f(c.note); break;
    case ContactKey::imageData: f(c.imageData); break;
  }
}

// Whether two contacts hold the same value for `key`.
inline bool sameContactField(const Contact& a, const Contact& b, ContactKey key) {
  bool same = false;
  visitContactField(a, key, [&](const auto& x) {
    visitContactField(b, key, [&](const auto& y) {
      if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::decay_t<decltype(y)>>) same = x == y;
    });
  });
  return same;
}

}  // namespace mirl

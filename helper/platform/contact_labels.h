// The address book's label constants, spelt as the platform stores and exports them.
#pragma once

#include <string_view>

namespace mirl::contact_label {

// A label read from a Mac's vCard and one chosen here compare equal; any other text is a
// custom label, kept as the person wrote it.
inline constexpr std::string_view home = "_$!<Home>!$_";
inline constexpr std::string_view work = "_$!<Work>!$_";
inline constexpr std::string_view school = "_$!<School>!$_";
inline constexpr std::string_view other = "_$!<Other>!$_";
inline constexpr std::string_view mobile = "_$!<Mobile>!$_";
inline constexpr std::string_view iPhone = "iPhone";
inline constexpr std::string_view main = "_$!<Main>!$_";
inline constexpr std::string_view homeFax = "_$!<HomeFAX>!$_";
inline constexpr std::string_view workFax = "_$!<WorkFAX>!$_";
inline constexpr std::string_view otherFax = "_$!<OtherFAX>!$_";
inline constexpr std::string_view pager = "_$!<Pager>!$_";
inline constexpr std::string_view iCloud = "iCloud";
inline constexpr std::string_view homePage = "_$!<HomePage>!$_";

}  // namespace mirl::contact_label

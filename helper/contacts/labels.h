// Labels of phones, emails, addresses and URLs: readable words for the system's label constants,
// and the person's words ("work", "手机") turned into them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/contact_labels.h"

namespace mirl {

// Which kind of labelled value a label from a request is for; selects the extra words known.
enum class LabelKind { phone = 0, email = 1, url = 2, address = 3 };

// The readable English text of a label constant; a custom label comes back as it is; absent
// for no label or an empty one.
std::optional<std::string> labelText(const std::optional<std::string>& label);

// The label to store for the person's word: a constant for a known word of the kind, the
// trimmed text itself (its case kept) otherwise; absent for none or blank.
std::optional<std::string> labelConstant(const std::optional<std::string>& label, LabelKind kind);

}  // namespace mirl

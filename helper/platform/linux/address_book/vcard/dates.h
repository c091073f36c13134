// Calendar dates of vCards (BDAY, ANNIVERSARY, X-ABDATE), with or without a year, and REV stamps.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/address_book/vcard/card.h"

namespace mirl::vcard {

// A day of the year, in some year or in none (a birthday whose year the person left out).
struct PartialDate {
  std::optional<int> year;
  int month = 0;
  int day = 0;
  bool operator==(const PartialDate&) const = default;
};

// Reads "1990-05-01", "19900501", "--05-01" and "--0501"; a time part after 'T' is ignored.
// Month 1-12 and day 1-31 (not checked against the month); anything else, or a date without a
// month or day ("1990-05", "---01"), is absent.
std::optional<PartialDate> parseDateValue(std::string_view text);

// The date of a property: absent for VALUE=text; Apple's X-APPLE-OMIT-YEAR=1604 with the year
// 1604 reads as no year.
std::optional<PartialDate> dateOf(const Property& property);

// How a date is spelt: 3.0 cards use ISO 8601's extended form, 4.0 cards its basic form.
enum class DateForm { extended, basic };
DateForm dateFormOf(const Card& card);

// "YYYY-MM-DD", or "--MM-DD" without a year; "YYYYMMDD" and "--MMDD" in the basic form.
std::string dateText(const PartialDate& date, DateForm form = DateForm::extended);
Property dateProperty(std::string_view name, const PartialDate& date, DateForm form = DateForm::extended);

// A REV value: UTC, whole seconds, "2026-12-20T02:05:16Z" ("20261220T020516Z" in the basic form).
std::string timestampText(std::chrono::system_clock::time_point when, DateForm form = DateForm::extended);

}  // namespace mirl::vcard

// The texts the person is shown come from the information property list the helper embeds.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/linux/privacy/consent_texts.h"

namespace mirl {
namespace {

TEST(ConsentTexts, TheEmbeddedListGivesTheProgramNameAndEachGroupsUsageText) {
  std::ifstream in(MIRL_INFO_PLIST);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  const auto texts = consentTextsFrom(bytes);
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->programName, "Mirl");
  EXPECT_EQ(texts->bundleIdentifier, "app.mirl.mac-helper");
  EXPECT_EQ(texts->usageOf(PrivacyKind::calendar),
            "你的助理要查看、新建你在「日历」里的日程(只在你于 Mirl → 设置 → 设备 里连上「日历」之后)。");
  EXPECT_EQ(texts->usageOf(PrivacyKind::reminders),
            "你的助理要查看、新建你在「提醒事项」里的提醒(只在你于 Mirl → 设置 → 设备 里连上「提醒事项」之后)。");
  EXPECT_EQ(texts->usageOf(PrivacyKind::contacts),
            "你的助理要查找、管理你的联系人(只在你于 Mirl → 设置 → 设备 里连上「通讯录」之后)。");
  EXPECT_EQ(texts->usageOf(PrivacyKind::location),
            "你的助理要用这台电脑的位置回答「附近」「我在哪」这类问题(只在你于 Mirl → 设置 → 设备 里连上「位置」之后)。");
  EXPECT_EQ(texts->usageOf(PrivacyKind::screen), "");
}

TEST(ConsentTexts, WhatIsNoDictionaryGivesNothing) {
  EXPECT_FALSE(consentTextsFrom(""));
  EXPECT_FALSE(consentTextsFrom("not a property list"));
  EXPECT_FALSE(consentTextsFrom("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"));
  // A program without an embedded list (this test program) falls back to the name alone.
  EXPECT_TRUE(embeddedInfoPlist().empty());
  EXPECT_EQ(embeddedConsentTexts().programName, "Mirl");
  EXPECT_TRUE(embeddedConsentTexts().usage.empty());
}

}  // namespace
}  // namespace mirl

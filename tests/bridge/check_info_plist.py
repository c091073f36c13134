"""Reads the .info_plist section back out of the built helper and checks it as a property list."""
import plistlib
import subprocess
import sys
import tempfile

CALENDARS = "你的助理要查看、新建你在「日历」里的日程(只在你于 Mirl → 设置 → 设备 里连上「日历」之后)。"
REMINDERS = "你的助理要查看、新建你在「提醒事项」里的提醒(只在你于 Mirl → 设置 → 设备 里连上「提醒事项」之后)。"
CONTACTS = "你的助理要查找、管理你的联系人(只在你于 Mirl → 设置 → 设备 里连上「通讯录」之后)。"
LOCATION = "你的助理要用这台电脑的位置回答「附近」「我在哪」这类问题(只在你于 Mirl → 设置 → 设备 里连上「位置」之后)。"
APPLE_EVENTS = "你的助理要操作「邮件」「备忘录」「信息」等 App(只在你于 Mirl → 设置 → 设备 里连上对应的那一项之后)。"

EXPECTED = {
    "CFBundleName": "Mirl",
    "CFBundleShortVersionString": "1.0",
    "NSCalendarsUsageDescription": CALENDARS,
    "NSCalendarsFullAccessUsageDescription": CALENDARS,
    "NSRemindersUsageDescription": REMINDERS,
    "NSRemindersFullAccessUsageDescription": REMINDERS,
    "NSContactsUsageDescription": CONTACTS,
    "NSLocationUsageDescription": LOCATION,
    "NSLocationWhenInUseUsageDescription": LOCATION,
    "NSAppleEventsUsageDescription": APPLE_EVENTS,
}


def main(binary):
    with tempfile.NamedTemporaryFile(suffix=".plist") as out:
        subprocess.run(["objcopy", "--dump-section", ".info_plist=" + out.name, binary, "/dev/null"],
                       check=True)
        raw = open(out.name, "rb").read()
    assert raw.startswith(b"<?xml"), "the section is not an XML property list: %r" % raw[:40]
    info = plistlib.loads(raw)
    identifier = info.pop("CFBundleIdentifier")
    assert identifier.count(".") >= 2, "not a reverse-DNS identifier: " + identifier
    assert info == EXPECTED, "keys or texts differ: %r" % sorted(set(info.items()) ^ set(EXPECTED.items()))
    print("info plist ok:", identifier, len(info) + 1, "keys")


if __name__ == "__main__":
    main(sys.argv[1])

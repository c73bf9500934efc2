/*
 * Checks which setting gives the netmail folder: a non-empty "Netmail Dir" wins, then "Netmail
 * Dir0", and a fixed default applies when both are empty.
 */
#include "SettingsKeys.h"
#include "modCommon.h"

#include <gtest/gtest.h>

// Every command that writes netmail outside a netmail area asks one function.
TEST(NetmailFolder, KeyCombinations)
{
    const QString o = QStringLiteral("Options");
    const struct {
        const char *what;
        const char *plain, *numbered; // nullptr: not stored
        const char *folder;
    } cases[] = {
        {"neither", nullptr, nullptr, "C:\\T-Mail\\Mail"},
        {"numbered only, as the settings window stores it", nullptr, "/fido/net0", "/fido/net0"},
        {"plain only", "/fido/plain", nullptr, "/fido/plain"},
        {"both: the plain key", "/fido/plain", "/fido/net0", "/fido/plain"},
        {"plain empty", "", "/fido/net0", "/fido/net0"},
        {"both empty", "", "", "C:\\T-Mail\\Mail"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Settings outlive a row, so both keys are blanked before the row stores its own. An empty
        // value counts as not stored, which the "neither" row depends on.
        modCommon::SaveSettingValue(o, QStringLiteral("Netmail Dir"), QString());
        modCommon::SaveSettingValue(o, QStringLiteral("Netmail Dir0"), QString());
        // This key is filled in every row to show that it is never chosen, not even when the other
        // two are empty.
        modCommon::SaveSettingValue(o, QStringLiteral("Netmail Dir1"), QStringLiteral("/fido/net1"));
        if (c.plain)
            modCommon::SaveSettingValue(o, QStringLiteral("Netmail Dir"), QString::fromUtf8(c.plain));
        if (c.numbered)
            modCommon::SaveSettingValue(o, QStringLiteral("Netmail Dir0"), QString::fromUtf8(c.numbered));
        EXPECT_EQ(Settings::NetmailFolder(), QString::fromUtf8(c.folder));
    }
    // Blanks the keys again so that later tests start without these folders.
    for (const char *k : {"Netmail Dir", "Netmail Dir0", "Netmail Dir1"})
        modCommon::SaveSettingValue(o, QString::fromLatin1(k), QString());
}

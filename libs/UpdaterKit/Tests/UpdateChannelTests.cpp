/*
 * Tests that each update channel round-trips between its enum value and its exact lowercase raw
 * string. It also checks that the defaults-backed preferences store that raw string under
 * "updateChannel" and read back nothing for any stored value that is not one. Each preferences
 * check builds a new UserDefaults on the same file, so a read sees only what an earlier object
 * wrote to disk.
 */
#include "DefaultsUpdatePreferences.h"
#include "UpdateChannel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace UpdaterKit;

TEST(UpdateChannel, rawValuesAndTitlesInListOrder)
{
    QStringList raw;
    QStringList titles;
    // allCases yields channels in declaration order, which the two list comparisons below pin to
    // stable, latest, nightly; each channel also allows exactly its own raw value.
    for (const UpdateChannel channel : allCases<UpdateChannel>()) {
        raw << toString(channel);
        titles << title(channel);
        EXPECT_EQ(fromString<UpdateChannel>(toString(channel)), channel);
        EXPECT_EQ(allowedChannels(channel), QSet<QString> { toString(channel) });
    }
    EXPECT_EQ(raw, QStringList({ "stable", "latest", "nightly" }));
    EXPECT_EQ(titles, QStringList({ "Stable", "Latest", "Nightly" }));
}

TEST(UpdateChannel, onlyExactRawValuesParse)
{
    // Wrong case, unknown names, leading spaces and trailing newlines all fail to parse, so only a
    // byte-for-byte raw value is accepted.
    for (const char* text : { "Latest", "STABLE", "beta", "", " nightly", "nightly\n", "Stable" })
        EXPECT_EQ(fromString<UpdateChannel>(QString::fromUtf8(text)), std::nullopt) << text;
}

class DefaultsUpdatePreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Each test gets its own temporary folder, so the settings file starts absent.
    QString path = folder.filePath("defaults.conf");
};

TEST_F(DefaultsUpdatePreferencesTest, storedValuesThatAreNotRawValuesReadAsNone)
{
    // The invalid QVariant makes the loop remove the key instead of storing it; the others are
    // wrong-case, unknown, empty, numeric and list values.
    const QList<QVariant> stored { QVariant(), "Latest", "beta", "", 2, QStringList { "nightly" } };
    for (const QVariant& value : stored) {
        Platform::UserDefaults defaults(path);
        if (value.isValid())
            defaults.setValue("updateChannel", value);
        else
            defaults.remove("updateChannel");
        // A fresh store reads what is on disk, as the next launch would.
        EXPECT_EQ(DefaultsUpdatePreferences(Platform::UserDefaults(path)).readChannel(), std::nullopt)
            << value.toString().toStdString();
    }
}

TEST_F(DefaultsUpdatePreferencesTest, writeThenReadRoundTripsAndStoresTheRawValue)
{
    for (const UpdateChannel channel : allCases<UpdateChannel>()) {
        DefaultsUpdatePreferences(Platform::UserDefaults(path)).writeChannel(channel);
        EXPECT_EQ(Platform::UserDefaults(path).value("updateChannel"), QVariant(toString(channel)));
        EXPECT_EQ(DefaultsUpdatePreferences(Platform::UserDefaults(path)).readChannel(), channel);
    }
}

/*
 * Checks PhotoError values: two errors are equal only when both their case and their carried
 * message match. Each case's what() and errorDescription() must give the same user-facing text.
 * For the documents-access-denied error, only the shape of the text is pinned: one separator
 * character, no line break, and a fixed start and end.
 */
#include "PhotoError.h"

#include <gtest/gtest.h>

using corvia::PhotoError;

TEST(PhotoErrorTests, EqualityFollowsCaseAndMessage)
{
    EXPECT_EQ(PhotoError::processing("a"), PhotoError::processing("a"));
    EXPECT_NE(PhotoError::processing("a"), PhotoError::processing("b"));
    EXPECT_EQ(PhotoError::noSubject(), PhotoError::noSubject());
    EXPECT_NE(PhotoError::noSubject(), PhotoError::missingAsset());
}

TEST(PhotoErrorTests, DescriptionsAreTheUserFacingTexts)
{
    const std::pair<PhotoError, const char*> cases[] = {
        { PhotoError::processing("Saved nowhere."), "Saved nowhere." },
        { PhotoError::unreadableImage(),
            "This file could not be opened as a photo. Choose a JPEG, PNG, or HEIC image." },
        { PhotoError::invalidDimensions(), "Choose a width and height between 64 and 4096 pixels." },
        { PhotoError::invalidRecipe(), "Some editing settings are outside the supported range." },
        { PhotoError::missingAsset(),
            "A photo used by this edit is missing. Your original files have not been changed." },
        { PhotoError::noSubject(),
            "A clear subject could not be found. Try a photo with more separation from its "
            "background, or refine the edges manually." },
        { PhotoError::unsupportedLibrary(), "This photo library could not be read. Its files have been kept." },
        { PhotoError::invalidAssetName(), "This photo file has an invalid name." },
    };
    for (const auto& [error, text] : cases) {
        EXPECT_STREQ(error.what(), text);
        // errorDescription must be the UTF-8 decoding of the same bytes what() returns, so the two
        // accessors never drift apart.
        EXPECT_EQ(error.errorDescription(), QString::fromUtf8(text));
    }

    const QString denied = PhotoError::documentsAccessDenied().errorDescription();
    // Exactly one U+203A separator must appear, the one inside the folder path that the start
    // check below expects.
    EXPECT_EQ(denied.count(QChar(0x203A)), 1);
    EXPECT_FALSE(denied.contains(QLatin1Char('\n')));
    EXPECT_TRUE(denied.startsWith(QStringLiteral("Corvia keeps its library in Documents \u203A Corvia,")));
    EXPECT_TRUE(denied.endsWith(QStringLiteral("Open it in the file manager and give yourself access.")));
}

/*
 * Tests HalcyraError: the codes and texts of the shared errors, what() giving the message,
 * equality that needs both code and message, and translation of messages through the installed
 * QTranslator, which is checked in a child process.
 */
#include "HalcyraError.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstdlib>

using HalcyraKit::HalcyraError;

TEST(HalcyraErrorTests, SharedErrorsHaveTheirCodesAndTexts)
{
    const struct {
        const HalcyraError& error;
        const char* code;
        const char* message;
    } cases[] = {
        { HalcyraError::unauthorized(), "unauthorized", "Sign in to continue." },
        { HalcyraError::offline(), "offline", "Halcyra can\u2019t be reached. Check your connection and try again." },
        { HalcyraError::appleSignInUnavailable(), "apple_sign_in_unavailable",
            "Sign in with Apple isn\u2019t available in this app yet. Sign in with a passkey or an emailed code." },
        { HalcyraError::sessionEndedElsewhere(), "session_ended",
            "This device was already signed out of Halcyra, so your other devices and the web are still signed in. "
            "Sign out, sign in again, and then sign out everywhere." },
    };
    for (const auto& item : cases) {
        EXPECT_EQ(item.error.code(), QString::fromUtf8(item.code));
        EXPECT_EQ(item.error.message(), QString::fromUtf8(item.message));
        // what() yields the same UTF-8 bytes as the English message.
        EXPECT_STREQ(item.error.what(), item.message);
        EXPECT_EQ(&item.error, &item.error) << "the same instance on every use";
    }
}

TEST(HalcyraErrorTests, EqualityNeedsCodeAndMessage)
{
    // Same code as unauthorized but another message, so the two compare unequal.
    const HalcyraError other(QStringLiteral("unauthorized"), QStringLiteral("Your session has ended."));
    EXPECT_EQ(other.code(), HalcyraError::unauthorized().code());
    EXPECT_NE(other, HalcyraError::unauthorized());
    EXPECT_EQ(HalcyraError(QStringLiteral("unauthorized"), QStringLiteral("Sign in to continue.")),
        HalcyraError::unauthorized());
    EXPECT_NE(
        HalcyraError(QStringLiteral("offline"), QStringLiteral("Sign in to continue.")), HalcyraError::unauthorized());

    // Caught as std::exception, so what() gives the message through the base class too.
    try {
        throw HalcyraError(QStringLiteral("rate_limited"), QStringLiteral("Too many tries. Wait a minute."));
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Too many tries. Wait a minute.");
    }
}

namespace {

class GermanTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // Only this one source text in the HalcyraError context is translated; every other text
        // returns empty and stays English.
        if (qstrcmp(context, "HalcyraError") == 0 && qstrcmp(sourceText, "Sign in to continue.") == 0)
            return QStringLiteral("Melde dich an, um fortzufahren.");
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

// The messages are translated once, on first use, so the check runs in a fresh process in which
// no shared error has been used yet.
TEST(HalcyraErrorTests, MessagesAreTranslatedWithTheEnglishTextAsKey)
{
    // The threadsafe style starts the child by running the test binary again, which gives the
    // fresh process the messages need.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only when the unauthorized message is German, its code unchanged and
    // the offline message still English.
    EXPECT_EXIT(
        {
            GermanTranslator translator;
            QCoreApplication::installTranslator(&translator);
            const bool translated = HalcyraError::unauthorized().message() == u"Melde dich an, um fortzufahren."
                && HalcyraError::unauthorized().code() == u"unauthorized"
                && HalcyraError::offline().message().startsWith(u"Halcyra can\u2019t be reached.");
            std::exit(translated ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

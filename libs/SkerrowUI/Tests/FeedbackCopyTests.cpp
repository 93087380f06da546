/*
 * Checks the user-facing texts: how admission verdicts sum up into a notice, the wording of every
 * notice, typographic characters, byte counts, usage lines and rounded video lengths. Every
 * expected string assumes US English number formatting. The fixture sets that locale before each
 * test and gives the system locale back after it.
 */
#include "FeedbackCopy.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <vector>

using namespace SkerrowUI;
using Admission = FeedbackBudget::Admission;
using Problem = FeedbackNotice::Problem;

namespace {

class FeedbackCopyTest : public ::testing::Test {
protected:
    // The thousands separators and decimal points in the expected strings, such as "1,023 bytes"
    // and "1.5 MB", depend on this locale.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST_F(FeedbackCopyTest, VerdictsSumUpToTheLimitsTheyHit)
{
    struct Case {
        std::vector<Admission> verdicts;
        std::optional<FeedbackNotice> expected;
    };
    // Going by these cases, the first flag of notAllAdded stands for the count limit and the
    // second for the byte budget. Add verdicts count for neither, their order doesn't matter, and
    // a list that hits no limit gives no notice at all.
    const std::vector<Case> cases {
        { {}, std::nullopt },
        { { Admission::add, Admission::add }, std::nullopt },
        { { Admission::overBudget }, FeedbackNotice::notAllAdded(false, true) },
        { { Admission::add, Admission::overCount }, FeedbackNotice::notAllAdded(true, false) },
        { { Admission::overCount, Admission::add, Admission::overBudget }, FeedbackNotice::notAllAdded(true, true) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedbackBudget::notice(c.verdicts), c.expected) << c.verdicts.size();
}

TEST_F(FeedbackCopyTest, EveryNoticeHasItsText)
{
    // When neither flag is set, notAllAdded still gives the budget wording, the same as the budget
    // alone.
    const std::vector<std::pair<FeedbackNotice, QString>> cases {
        { FeedbackNotice::problem(Problem::empty), "Write a note or add an attachment to send." },
        { FeedbackNotice::problem(Problem::messageTooLong), "This note is too long. Shorten it to send." },
        { FeedbackNotice::problem(Problem::tooManyAttachments), "A report holds up to 10 attachments." },
        { FeedbackNotice::problem(Problem::attachmentsTooLarge),
            "The attachments are over 1 GB together. Remove one to send." },
        { FeedbackNotice::problem(Problem::unsupportedAttachment),
            "An attachment is not an image or video that can be sent. Remove it to send." },
        { FeedbackNotice::problem(Problem::unreadableAttachment),
            "An attachment could not be read. Remove it and add it again." },
        { FeedbackNotice::problem(Problem::outboxFull), "Too many reports are waiting to send. Try again later." },
        { FeedbackNotice::problem(Problem::saveFailed), "The report could not be saved. Try again." },
        { FeedbackNotice::notAllAdded(true, false),
            "Not everything was added, since a report holds up to 10 attachments." },
        { FeedbackNotice::notAllAdded(true, true),
            "Not everything was added, since a report holds up to 10 attachments and 1 GB." },
        { FeedbackNotice::notAllAdded(false, true), "Not everything was added, since a report holds up to 1 GB." },
        { FeedbackNotice::notAllAdded(false, false), "Not everything was added, since a report holds up to 1 GB." },
        { FeedbackNotice::unreadableMedia(), "That file is not an image or video that can be attached." },
        { FeedbackNotice::attachmentLimit(), "A report holds up to 10 attachments." },
        { FeedbackNotice::budgetFull(), "A report holds up to 1 GB." },
    };
    for (const auto& [notice, text] : cases)
        EXPECT_EQ(FeedbackCopy::notice(notice), text);
    // The attachment limit shares its text with the tooManyAttachments problem, yet the next test
    // shows that the two notices compare unequal.
    EXPECT_EQ(FeedbackCopy::notice(FeedbackNotice::attachmentLimit()),
        FeedbackCopy::notice(FeedbackNotice::problem(Problem::tooManyAttachments)));
}

TEST_F(FeedbackCopyTest, NoticesCompareCaseAndPayload)
{
    EXPECT_EQ(FeedbackNotice::notAllAdded(true, false), FeedbackNotice::notAllAdded(true, false));
    EXPECT_NE(FeedbackNotice::notAllAdded(true, false), FeedbackNotice::notAllAdded(true, true));
    EXPECT_NE(FeedbackNotice::problem(Problem::empty), FeedbackNotice::problem(Problem::saveFailed));
    // Equality goes by the kind of notice, not by its text.
    EXPECT_NE(FeedbackNotice::attachmentLimit(), FeedbackNotice::problem(Problem::tooManyAttachments));
}

TEST_F(FeedbackCopyTest, TextsUseTheTypographicCharacters)
{
    EXPECT_EQ(FeedbackCopy::menuTitle(), QString::fromUtf8("Submit Feedback\u2026"));
    EXPECT_EQ(FeedbackCopy::reportProblemWindow(), QString::fromUtf8("Report a Problem\u2026"));
    EXPECT_EQ(FeedbackCopy::addMediaFile(), QString::fromUtf8("Add Images or Videos\u2026"));
    EXPECT_EQ(FeedbackCopy::reportingUnavailable(),
        QString::fromUtf8("Reports can\u2019t be sent from this build of the app."));
    // "Submit Feedback" is fifteen characters plus one ellipsis character; three dots would make
    // it eighteen.
    EXPECT_EQ(FeedbackCopy::menuTitle().size(), 16);
}

TEST_F(FeedbackCopyTest, ByteCountsUsePowersOf1024)
{
    // Up to 1,023 bytes the count is exact. Above that it divides by 1024 per unit and rounds half
    // up: kilobytes show whole numbers, megabytes at most one decimal, and gigabytes two (1.25
    // GB), with trailing zeros dropped. So 1536 bytes is 1.5 KB and shows as 2 KB. 1,048,063 bytes
    // is just under 1023.5 KB and stays 1,023 KB, while 1,048,064 rounds to 1024 KB and moves up
    // to 1 MB. 12 MB plus 104,858 bytes is just over 12.1 MB. 12 MB plus 52,428 bytes is just
    // under 12.05 MB and shows as 12 MB.
    const std::vector<std::pair<std::int64_t, QString>> cases {
        { 0, "0 bytes" },
        { 1, "1 byte" },
        { 1023, "1,023 bytes" },
        { 1024, "1 KB" },
        { 1536, "2 KB" },
        { 1024 * 1024 - 513, "1,023 KB" },
        { 1024 * 1024 - 512, "1 MB" },
        { 1024 * 1024 * 3 / 2, "1.5 MB" },
        { 12 * 1024 * 1024 + 104'858, "12.1 MB" },
        { 12 * 1024 * 1024 + 52'428, "12 MB" },
        { FeedbackBudget::maxBytes, "1 GB" },
        { FeedbackBudget::maxBytes + FeedbackBudget::maxBytes / 4, "1.25 GB" },
        { FeedbackBudget::maxBytes * 1024, "1 TB" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FeedbackCopy::byteCount(bytes), text) << bytes;
}

TEST_F(FeedbackCopyTest, UsageNamesCountSizeAndBothLimits)
{
    EXPECT_EQ(FeedbackCopy::usage(0, 0), "0 of 10 items, 0 bytes of 1 GB");
    EXPECT_EQ(FeedbackCopy::usage(3, 1024 * 1024 * 3 / 2), "3 of 10 items, 1.5 MB of 1 GB");
}

TEST_F(FeedbackCopyTest, VideoLengthsRoundHalfUpToAtLeastOneSecond)
{
    // Going by the cases, five tenths is the point where rounding goes up: 59 s plus 5 tenths
    // becomes a minute, while one unit less stays 59 seconds.
    constexpr std::int64_t tenth = 100'000'000'000'000'000;
    struct Case {
        MediaDuration length;
        QString clock;
        QString spoken;
    };
    // Zero and negative lengths both show as one second, the least a video is shown as. So does
    // 0.4 s, which would round down to zero.
    const std::vector<Case> cases {
        { { 0, 0 }, "0:01", "1 second" },
        { { -5, 0 }, "0:01", "1 second" },
        { { 0, 4 * tenth }, "0:01", "1 second" },
        { { 59, 5 * tenth }, "1:00", "1 minute" },
        { { 59, 5 * tenth - 1 }, "0:59", "59 seconds" },
        { { 65, 0 }, "1:05", "1 minute, 5 seconds" },
        { { 3599, 4 * tenth }, "59:59", "59 minutes, 59 seconds" },
        { { 3599, 5 * tenth }, "1:00:00", "1 hour" },
        { { 7384, 0 }, "2:03:04", "2 hours, 3 minutes, 4 seconds" },
        { { 3601, 0 }, "1:00:01", "1 hour, 1 second" },
    };
    // Once the rounded length reaches an hour, the clock gains an hour field: 3599.5 s shows as
    // 1:00:00. The spoken form leaves out zero parts, so 3601 s is "1 hour, 1 second".
    for (const Case& c : cases) {
        EXPECT_EQ(FeedbackCopy::duration(c.length), c.clock) << c.length.seconds;
        EXPECT_EQ(FeedbackCopy::spokenDuration(c.length), c.spoken) << c.length.seconds;
    }
}

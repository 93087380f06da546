// The feedback report's admission rules: validation of whole reports, the attachment name and
// content-type rules, and the checks made when an attachment is created from a real file.
#include "FeedbackTestFiles.h"
#include "SkerrowFeedback.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace SkerrowKit;
using namespace FeedbackTestFiles;
using Problem = SkerrowFeedback::Problem;

namespace {

// Turns a problem kind into its message, or "accepted" when there is none, so a failing EXPECT_EQ
// prints readable text on both sides.
std::string describe(std::optional<Problem::Kind> kind)
{
    return kind ? Problem(*kind).what() : "accepted";
}

} // namespace

// Fixture holding one valid attachment over a real PNG in a temporary folder. Each case copies it
// and changes one field, so a variant differs from an accepted attachment in that field alone.
class SkerrowFeedbackValidation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Asserting here stops the test before any case uses a folder that was never made.
        ASSERT_TRUE(folder.isValid());
        // Built in place once the file exists, because constructing an Attachment checks the file
        // it names, as the attachment tests below show.
        attachment.emplace(
            QStringLiteral("image"), QStringLiteral("image/png"), url(write(folder.path(), "a.png", png())));
    }

    // Overwrites only the size on a copy. This skips the constructor's file check, so sizes no
    // real file has (zero, negative, past 1 GiB) can reach validate.
    SkerrowFeedback::Attachment sized(std::int64_t size) const
    {
        SkerrowFeedback::Attachment copy = *attachment;
        copy.size = size;
        return copy;
    }

    QTemporaryDir folder;
    std::optional<SkerrowFeedback::Attachment> attachment;
};

TEST_F(SkerrowFeedbackValidation, FirstProblemInOrder)
{
    const auto renamed = [&](QString name) {
        SkerrowFeedback::Attachment copy = *attachment;
        copy.name = name;
        return copy;
    };
    const auto retyped = [&](QString type) {
        SkerrowFeedback::Attachment copy = *attachment;
        copy.contentType = type;
        return copy;
    };
    // U+20AC takes three bytes in UTF-8. So 5,461 of them make 16,383 bytes and pass, while 5,462
    // make 16,386 and fail. The 16,384 limit is counted in UTF-8 bytes, not characters.
    const QString euro(QChar(0x20AC));
    const std::vector<SkerrowFeedback::Attachment> ten(10, *attachment);
    const std::vector<SkerrowFeedback::Attachment> eleven(11, *attachment);
    // The size cases sit at this limit, one past it, and two halves that together pass it (2 ×
    // 600,000,000).
    constexpr std::int64_t gib = SkerrowFeedback::maxTotalAttachmentBytes;
    struct Case {
        const char* label;
        QString message;
        std::vector<SkerrowFeedback::Attachment> attachments;
        std::optional<Problem::Kind> expected;
    };
    // Each case fixes the first problem validate reports. An oversize message beats eleven
    // attachments, and total size beats a bad name. A blank note is empty only with no attachment.
    // The untrimmed note is 16,385 bytes counting its five spaces, so blanks are not trimmed
    // before measuring. Adding -1 and +1 to 1 GiB would give exactly 1 GiB, so expecting
    // attachmentsTooLarge means a negative size is left out of the sum.
    const Case cases[] = {
        { "16,384 bytes", QString(16'384, 'a'), {}, std::nullopt },
        { "16,385 bytes", QString(16'385, 'a'), {}, Problem::messageTooLong },
        { "5,461 three-byte characters", euro.repeated(5'461), {}, std::nullopt },
        { "5,462 three-byte characters", euro.repeated(5'462), {}, Problem::messageTooLong },
        { "nothing", QString(), {}, Problem::empty },
        { "blank note", QStringLiteral(" \n\t \r\n"), {}, Problem::empty },
        { "blank note, one attachment", QStringLiteral(" \n\t \r\n"), { *attachment }, std::nullopt },
        { "untrimmed note counts its blanks", QString(16'380, 'a') + QString(5, ' '), {}, Problem::messageTooLong },
        { "10 attachments", QString(), ten, std::nullopt },
        { "11 attachments", QStringLiteral("hi"), eleven, Problem::tooManyAttachments },
        { "11 attachments and a 20,000-byte note", QString(20'000, 'a'), eleven, Problem::messageTooLong },
        { "one of 1 GiB", QString(), { sized(gib) }, std::nullopt },
        { "one of 1 GiB + 1", QString(), { sized(gib + 1) }, Problem::attachmentsTooLarge },
        { "two of 600,000,000", QString(), { sized(600'000'000), sized(600'000'000) }, Problem::attachmentsTooLarge },
        { "a negative size does not offset the sum", QString(), { sized(gib), sized(-1), sized(1) },
            Problem::attachmentsTooLarge },
        { "size checks come before other attachment checks", QString(), { renamed("Image"), sized(gib + 1) },
            Problem::attachmentsTooLarge },
        { "size 0", QString(), { sized(0) }, Problem::unsupportedAttachment },
        { "negative size", QString(), { *attachment, sized(-5) }, Problem::unsupportedAttachment },
        { "bad name", QString(), { *attachment, renamed("img-1") }, Problem::unsupportedAttachment },
        { "unlisted content type", QString(), { retyped("image/jpg") }, Problem::unsupportedAttachment },
    };
    // Each report uses the menu source. Validate's throw is caught by problemOf, whose optional
    // kind is compared with the expected one through describe.
    for (const Case& c : cases) {
        const SkerrowFeedback feedback { c.message, SkerrowFeedback::Source::menu, c.attachments };
        EXPECT_EQ(describe(problemOf([&] { feedback.validate(); })), describe(c.expected)) << c.label;
    }
}

TEST(SkerrowFeedbackNames, NameRule)
{
    // Taken together, the cases accept 1 to 64 characters of lowercase ASCII letters, digits and
    // underscores, starting with a letter. Uppercase, a leading digit or underscore, hyphen, dot,
    // space, 65 characters and non-ASCII letters all fail.
    const std::pair<QString, bool> cases[] = {
        { "image", true },
        { "a", true },
        { "video_2", true },
        { QString(64, 'z'), true },
        { "", false },
        { "Image", false },
        { "2image", false },
        { "_a", false },
        { "img-1", false },
        { "img.png", false },
        { "im age", false },
        { QString(65, 'z'), false },
        { QStringLiteral("caf\u00e9"), false },
        // Non-ASCII look-alikes of letters must not pass as letters.
        { QStringLiteral("\uff49mage"), false },
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(SkerrowFeedback::Attachment::isValidName(name), valid) << name.toStdString();
}

TEST(SkerrowFeedbackNames, OnlyTheFiveContentTypesExactly)
{
    // Matching is exact: a different case, a trailing space, the alias image/jpg and the empty
    // string are all refused.
    for (const char* type : { "image/png", "image/jpeg", "image/heic", "video/quicktime", "video/mp4" })
        EXPECT_TRUE(SkerrowFeedback::Attachment::isSupportedContentType(type)) << type;
    for (const char* type : { "image/PNG", "image/jpg", "image/png ", "video/MP4", "image/gif", "" })
        EXPECT_FALSE(SkerrowFeedback::Attachment::isSupportedContentType(type)) << type;
}

TEST(SkerrowFeedbackSource, RawValues)
{
    // Raw values are lowercase and parsing is case-sensitive, so "Menu" maps to no source.
    EXPECT_EQ(Platform::fromString<SkerrowFeedback::Source>("shake"), SkerrowFeedback::Source::shake);
    EXPECT_EQ(Platform::fromString<SkerrowFeedback::Source>("settings"), SkerrowFeedback::Source::settings);
    EXPECT_EQ(Platform::fromString<SkerrowFeedback::Source>("Menu"), std::nullopt);
    EXPECT_EQ(Platform::toString(SkerrowFeedback::Source::menu), "menu");
}

// Constructing an Attachment checks the name and type before touching the file. It then checks
// that the content matches the declared type (a PNG declared as JPEG fails). A missing path, a
// directory, a device or a non-file URL is unreadable, while an empty file is unsupported. Past 1
// GiB is too large, but only once the type check has passed.
TEST(SkerrowFeedbackAttachment, ChecksTheFileItNames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString root = folder.path();
    // png(300) makes a 300-byte file, the size read back at the end of the test.
    const QString pngFile = write(root, "photo.png", png(300));
    // A directory beside the regular files, used as a path that names no readable file.
    QDir(root).mkdir("folder");
    constexpr std::int64_t gib = SkerrowFeedback::maxTotalAttachmentBytes;
    struct Case {
        const char* label;
        QString name;
        QString type;
        QUrl file;
        std::optional<Problem::Kind> expected;
    };
    const Case cases[] = {
        { "a PNG", "image", "image/png", url(pngFile), std::nullopt },
        { "a PNG declared as JPEG", "image", "image/jpeg", url(pngFile), Problem::unsupportedAttachment },
        { "a 9-byte JPEG", "image", "image/jpeg", url(write(root, "nine.jpg", jpeg(9))), std::nullopt },
        { "an empty file", "image", "image/png", url(write(root, "empty.png", {})), Problem::unsupportedAttachment },
        { "a missing file", "image", "image/png", url(root + "/missing.png"), Problem::unreadableAttachment },
        { "a directory", "image", "image/png", url(root + "/folder"), Problem::unreadableAttachment },
        { "a device", "image", "image/png", url("/dev/zero"), Problem::unreadableAttachment },
        { "not a file URL", "image", "image/png", QUrl("https://example.com/photo.png"),
            Problem::unreadableAttachment },
        { "the name is checked before the file", "Image", "image/png", url(root + "/missing.png"),
            Problem::unsupportedAttachment },
        { "the type is checked before the file", "image", "image/jpg", url(root + "/missing.png"),
            Problem::unsupportedAttachment },
        { "QuickTime starting with wide", "video", "video/quicktime", url(write(root, "w.mov", leadingBox("wide"))),
            std::nullopt },
        { "QuickTime starting with mdat", "video", "video/quicktime", url(write(root, "m.mov", leadingBox("mdat"))),
            std::nullopt },
        { "the same file declared as MP4", "video", "video/mp4", url(root + "/w.mov"), Problem::unsupportedAttachment },
        { "1 GiB", "image", "image/png", url(writeSparse(root, "big.png", png(), gib)), std::nullopt },
        { "1 GiB + 1", "image", "image/png", url(writeSparse(root, "bigger.png", png(), gib + 1)),
            Problem::attachmentsTooLarge },
        { "1 GiB + 1 of the wrong type", "image", "image/jpeg", url(root + "/bigger.png"),
            Problem::unsupportedAttachment },
    };
    // Construction alone is the check here: problemOf catches whatever the constructor throws.
    for (const Case& c : cases)
        EXPECT_EQ(
            describe(problemOf([&] { SkerrowFeedback::Attachment(c.name, c.type, c.file); })), describe(c.expected))
            << c.label;

    // A successful construction records the file's byte count and keeps the URL it was given.
    const SkerrowFeedback::Attachment made("image", "image/png", url(pngFile));
    EXPECT_EQ(made.size, 300);
    EXPECT_EQ(made.file, url(pngFile));
}

// Opening a FIFO for reading blocks until a writer opens it. Here the check runs inside
// expectNoWaitOnPipe with no writer ever appearing, and must still end with unreadableAttachment.
TEST(SkerrowFeedbackAttachment, APipeIsRefusedWithoutWaitingForAWriter)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fifo = makeFifo(folder.path(), "photo.png");
    expectNoWaitOnPipe(fifo, [&] {
        EXPECT_EQ(describe(problemOf([&] { SkerrowFeedback::Attachment("image", "image/png", url(fifo)); })),
            describe(Problem::unreadableAttachment));
    });
}

/*
 * Gives the feedback window its user-facing text. Fixed strings are translated once on first use
 * and then reused, and notices pick their sentence from the notice's kind and, for problems, its
 * problem kind. Counts and limits from FeedbackBudget are written with the current locale. Byte
 * sizes use binary units with trimmed decimals, and durations are rounded to whole seconds and
 * shown either as clock time or spoken words.
 */
#include "FeedbackCopy.h"

#include <QLocale>
#include <QStringList>

#include <array>

namespace SkerrowUI {

namespace {

using Problem = FeedbackNotice::Problem;

// Translated and formatted once, on first use, then returned as kept.
QString budgetText()
{
    static const QString text = FeedbackCopy::byteCount(FeedbackBudget::maxBytes);
    return text;
}

// Writes `units` of `scale` with `decimals` places, rounded half up in integers.
QString scaled(std::int64_t bytes, std::int64_t scale, int decimals, const QString& unit)
{
    // factor is 10^decimals, so the division yields the value in units of 1/factor. The name
    // "hundredths" is only exact for 2 decimals.
    std::int64_t factor = 1;
    for (int i = 0; i < decimals; ++i)
        factor *= 10;
    // bytes * factor stays far inside 64 bits for every count below 2^53 bytes at 2 decimals;
    // larger counts lose nothing that matters by dividing first.
    const bool small = bytes < (std::int64_t(1) << 53);
    // Rounds half up. Example: 1,572,864 bytes at MB scale with 1 decimal gives (15,728,640 +
    // 524,288) / 1,048,576 = 15, so whole 1 and fraction 5 read "1.5 MB". Above 2^53 bytes,
    // dividing first truncates instead of rounding.
    const std::int64_t hundredths = small ? (bytes * factor + scale / 2) / scale : (bytes / scale) * factor;
    std::int64_t whole = hundredths / factor;
    std::int64_t fraction = hundredths % factor;
    int places = decimals;
    // Trailing zeros are dropped, so 2.00 GB reads "2 GB" and 2.50 GB reads "2.5 GB"; a fraction
    // of 0 leaves no decimal point at all.
    while (places > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --places;
    }
    const QLocale locale;
    QString number = locale.toString(whole);
    if (places > 0)
        number += locale.decimalPoint() + QStringLiteral("%1").arg(fraction, places, 10, QLatin1Char('0'));
    return number + QLatin1Char(' ') + unit;
}

} // namespace

// Each member translates its text on its first call, keeps it in a function-local static, and
// returns that copy from then on.
#define SKERROW_COPY(member, text)                                                                                     \
    QString FeedbackCopy::member()                                                                                     \
    {                                                                                                                  \
        static const QString copy = tr(text);                                                                          \
        return copy;                                                                                                   \
    }

SKERROW_COPY(windowTitle, "Submit Feedback")
SKERROW_COPY(menuTitle, "Submit Feedback\u2026")
SKERROW_COPY(reportProblemWindow, "Report a Problem\u2026")
SKERROW_COPY(reportingUnavailable, "Reports can\u2019t be sent from this build of the app.")
SKERROW_COPY(sectionTitle, "Feedback")
SKERROW_COPY(messageLabel, "What happened?")
SKERROW_COPY(addMediaFile, "Add Images or Videos\u2026")
SKERROW_COPY(addFiles, "Add")
SKERROW_COPY(includeDiagnostics, "Include diagnostics")
SKERROW_COPY(includeDiagnosticsDetail,
    "Adds your recent screens and actions, and your account ID if you are signed in. The app version and device "
    "model are always sent.")
SKERROW_COPY(send, "Send")
SKERROW_COPY(cancel, "Cancel")
SKERROW_COPY(discardTitle, "Discard this report?")
SKERROW_COPY(discard, "Discard")
SKERROW_COPY(keepEditing, "Keep Editing")
SKERROW_COPY(sent, "Thanks. Your report was sent.")

QString FeedbackCopy::attachmentLabel(FeedbackMedia::Kind kind, std::int64_t number, const MediaDuration& length)
{
    if (kind == FeedbackMedia::Kind::video)
        return tr("Video %1, %2").arg(number).arg(spokenDuration(length));
    return tr("Image %1").arg(number);
}

QString FeedbackCopy::removeAttachmentLabel(FeedbackMedia::Kind kind, std::int64_t number)
{
    return kind == FeedbackMedia::Kind::video ? tr("Remove Video %1").arg(number) : tr("Remove Image %1").arg(number);
}

QString FeedbackCopy::disclosure(bool sharesDiagnostics)
{
    return sharesDiagnostics ? tr("Sent with the app version, device model, recent screens and actions, random "
                                  "installation and session IDs, and your account ID if you are signed in, because "
                                  "Share diagnostics is on in Settings.")
                             : tr("Sent with the app version and device model. Including diagnostics adds your recent "
                                  "screens and actions, and your account ID if you are signed in.");
}
SKERROW_COPY(remove, "Remove")
SKERROW_COPY(play, "Play")
SKERROW_COPY(pause, "Pause")
SKERROW_COPY(done, "Done")

#undef SKERROW_COPY

QString FeedbackCopy::notice(const FeedbackNotice& notice)
{
    const QString items = QLocale().toString(FeedbackBudget::maxItems);
    const QString attachmentLimitText = tr("A report holds up to %1 attachments.").arg(items);
    switch (notice.kind()) {
    case FeedbackNotice::Kind::problem:
        switch (notice.problemKind()) {
        case Problem::empty:
            return tr("Write a note or add an attachment to send.");
        case Problem::messageTooLong:
            return tr("This note is too long. Shorten it to send.");
        case Problem::tooManyAttachments:
            return attachmentLimitText;
        case Problem::attachmentsTooLarge:
            return tr("The attachments are over %1 together. Remove one to send.").arg(budgetText());
        case Problem::unsupportedAttachment:
            return tr("An attachment is not an image or video that can be sent. Remove it to send.");
        case Problem::unreadableAttachment:
            return tr("An attachment could not be read. Remove it and add it again.");
        case Problem::outboxFull:
            return tr("Too many reports are waiting to send. Try again later.");
        case Problem::saveFailed:
            return tr("The report could not be saved. Try again.");
        }
        break;
    case FeedbackNotice::Kind::notAllAdded:
        // With both limits exceeded, the sentence names both the item count and the byte budget;
        // otherwise it names only the one that was exceeded.
        if (notice.overCount() && notice.overBudget())
            return tr("Not everything was added, since a report holds up to %1 attachments and %2.")
                .arg(items, budgetText());
        if (notice.overCount())
            return tr("Not everything was added, since a report holds up to %1 attachments.").arg(items);
        return tr("Not everything was added, since a report holds up to %1.").arg(budgetText());
    case FeedbackNotice::Kind::unreadableMedia:
        return tr("That file is not an image or video that can be attached.");
    case FeedbackNotice::Kind::attachmentLimit:
        return attachmentLimitText;
    case FeedbackNotice::Kind::budgetFull:
        return tr("A report holds up to %1.").arg(budgetText());
    }
    return QString();
}

QString FeedbackCopy::usage(std::int64_t items, std::int64_t bytes)
{
    const QLocale locale;
    return tr("%1 of %2 items, %3 of %4")
        .arg(locale.toString(items), locale.toString(FeedbackBudget::maxItems), byteCount(bytes), budgetText());
}

// Below 1,024 in either direction the count is written in bytes, with "1 byte" singular. Negative
// counts are formatted as positive with a leading minus; the lowest int64 is mapped to the
// highest, because its negation would overflow.
QString FeedbackCopy::byteCount(std::int64_t bytes)
{
    constexpr std::int64_t kilo = 1024;
    if (bytes < kilo && bytes > -kilo)
        return bytes == 1 ? tr("1 byte") : tr("%1 bytes").arg(QLocale().toString(bytes));
    if (bytes < 0)
        return QLatin1Char('-') + byteCount(bytes == std::numeric_limits<std::int64_t>::min() ? -(bytes + 1) : -bytes);
    // Each unit starts where the previous one would round to 1,024 of itself.
    const std::array<QString, 5> units { tr("KB"), tr("MB"), tr("GB"), tr("TB"), tr("PB") };
    const std::array<int, 5> decimals { 0, 1, 2, 2, 2 };
    std::int64_t scale = kilo;
    for (std::size_t i = 0; i + 1 < units.size(); ++i) {
        // Example: KB ends below 1,048,064 (1,024 × 1,024 − 512). 1,048,063 bytes rounds to "1,023
        // KB", and from 1,048,064 on, which would round to 1,024 KB, MB is used instead.
        if (bytes < scale * kilo - scale / 2)
            return scaled(bytes, scale, decimals[i], units[i]);
        scale *= kilo;
    }
    // After four units, scale is 1024^5, so anything past the TB threshold is written in PB.
    return scaled(bytes, scale, decimals.back(), units.back());
}

// Rounds half a second up and never returns less than 1, so a 0.2 s clip reads as one second; the
// maximum is not incremented, so it cannot overflow.
std::int64_t FeedbackCopy::roundedSeconds(const MediaDuration& length)
{
    constexpr std::int64_t halfSecond = 500'000'000'000'000'000;
    std::int64_t seconds = length.seconds;
    if (length.attoseconds >= halfSecond && seconds < std::numeric_limits<std::int64_t>::max())
        ++seconds;
    return std::max<std::int64_t>(seconds, 1);
}

// Example: 3,725 s reads "1:02:05"; 65 s reads "1:05", with minutes unpadded below an hour and
// seconds always two digits.
QString FeedbackCopy::duration(const MediaDuration& length)
{
    const std::int64_t total = roundedSeconds(length);
    const QString seconds = QStringLiteral("%1").arg(total % 60, 2, 10, QLatin1Char('0'));
    if (total < 3600)
        return QStringLiteral("%1:%2").arg(total / 60).arg(seconds);
    const QString minutes = QStringLiteral("%1").arg((total / 60) % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(total / 3600).arg(minutes, seconds);
}

// Zero parts are left out, so 3,600 s reads "1 hour" and 3,725 s reads "1 hour, 2 minutes, 5
// seconds". The minimum of 1 second keeps the result from being empty.
QString FeedbackCopy::spokenDuration(const MediaDuration& length)
{
    const std::int64_t total = roundedSeconds(length);
    const std::int64_t hours = total / 3600;
    const std::int64_t minutes = (total / 60) % 60;
    const std::int64_t seconds = total % 60;
    const QLocale locale;
    QStringList parts;
    if (hours > 0)
        parts << (hours == 1 ? tr("1 hour") : tr("%1 hours").arg(locale.toString(hours)));
    if (minutes > 0)
        parts << (minutes == 1 ? tr("1 minute") : tr("%1 minutes").arg(locale.toString(minutes)));
    if (seconds > 0)
        parts << (seconds == 1 ? tr("1 second") : tr("%1 seconds").arg(locale.toString(seconds)));
    return parts.join(tr(", "));
}

} // namespace SkerrowUI

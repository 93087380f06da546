/*
 * Tests `HalcyraText`'s wrapping and sentence builders. `wrappingAsWritten` puts exactly one
 * control between each pair of adjacent grapheme clusters: a zero-width space, which allows a
 * break after "@" and before ".", "-", "+" or "_", and otherwise a word joiner, which forbids one.
 * A table of hand-picked cases checks the choice of control. Random texts are then compared with
 * Python's `regex` `\X` segmentation, through `unwrap`, so that the controls fall exactly between
 * clusters.
 */
#include "HalcyraTestCeiling.h"
#include "HalcyraText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

using namespace HalcyraUI;

namespace {

// U+200B, a zero-width space, allows a line break.
const QString zwsp(QChar(0x200B));
// U+2060, a word joiner, forbids a break.
const QString joiner(QChar(0x2060));

// The pieces of `wrapped` between the inserted controls.
QStringList unwrap(const QString& wrapped)
{
    QStringList pieces;
    QString current;
    for (QChar c : wrapped) {
        if (c == zwsp.front() || c == joiner.front()) {
            pieces << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // Empty input gives no pieces rather than one empty piece, matching an empty text with no
    // clusters.
    if (!wrapped.isEmpty())
        pieces << current;
    return pieces;
}

} // namespace

TEST(HalcyraTextTest, WrappingAsWritten)
{
    const QString eAcute = QStringLiteral("e\u0301");
    // One cluster, so it gets no control inside it.
    const QString coder = QStringLiteral("\U0001F469\u200D\U0001F4BB"); // woman, joiner, laptop
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const std::pair<QString, QString> cases[] = {
        { QString(), QString() },
        { QStringLiteral("a"), QStringLiteral("a") },
        { QStringLiteral("@"), QStringLiteral("@") },
        { QStringLiteral("ab@cd"), "a" + joiner + "b" + joiner + "@" + zwsp + "c" + joiner + "d" },
        { QStringLiteral("a-b"), "a" + zwsp + "-" + joiner + "b" },
        { QStringLiteral("a.b+c_d"),
            "a" + zwsp + "." + joiner + "b" + zwsp + "+" + joiner + "c" + zwsp + "_" + joiner + "d" },
        // A break after "@" and one before "." that follows it.
        { QStringLiteral("@."), "@" + zwsp + "." },
        { coder + "@x.io", coder + joiner + "@" + zwsp + "x" + zwsp + "." + joiner + "i" + joiner + "o" },
        { eAcute + eAcute, eAcute + joiner + eAcute },
        // A combining mark on a seam makes it another character, with no break before it.
        { "a-\u0301", "a" + joiner + "-\u0301" },
        { hebrew, QStringLiteral("\u05E9") + joiner + "\u05DC" + joiner + "\u05D5" + joiner + "\u05DD" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(HalcyraText::wrappingAsWritten(text), expected) << text.toStdString();
}

// Generated addresses against an independent grapheme segmentation: the controls must fall
// exactly between the clusters it finds.
TEST(HalcyraTextTest, WrappingKeepsClustersOfAnIndependentSegmenter)
{
    // The segmentation check runs a Python script and needs `python3` on the path.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is needed for this check";
    const QStringList pieces = { QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("7"), QStringLiteral("@"),
        QStringLiteral("."), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("_"), QStringLiteral("\u0301"),
        QStringLiteral("\u0308"), QStringLiteral("\U0001F469"), QStringLiteral("\u200D"), QStringLiteral("\U0001F4BB"),
        QStringLiteral("\U0001F3FD"), QStringLiteral("\U0001F1E9"), QStringLiteral("\U0001F1EA"),
        QStringLiteral("\u05D0"), QStringLiteral("\u0627"), QStringLiteral("\uFE0F"), QStringLiteral("\u1100"),
        QStringLiteral("\u1161"), QStringLiteral("\r"), QStringLiteral("\n") };
    // The fixed seed yields the same 300 texts on every run.
    QRandomGenerator random(60);
    QStringList texts;
    for (int i = 0; i < 300; ++i) {
        QString text;
        // `bounded(1, 12)` excludes its upper end, so each text has 1 to 11 pieces.
        const int length = int(random.bounded(1, 12));
        for (int j = 0; j < length; ++j)
            text += pieces[int(random.bounded(pieces.size()))];
        texts << text;
    }

    // One JSON array per line each way: the text in, its clusters out.
    QProcess process;
    // For each input line, the script reads the first element of a JSON array and prints the `\X`
    // matches as a JSON list.
    process.start(python,
        { QStringLiteral("-c"),
            QStringLiteral("import sys, json, regex\n"
                           "for line in sys.stdin:\n"
                           "    print(json.dumps(regex.findall(r'\\X', json.loads(line)[0])))\n") });
    ASSERT_TRUE(process.waitForStarted());
    for (const QString& text : texts)
        process.write(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact) + '\n');
    // Closing stdin ends the script's loop so the process can exit.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(HalcyraTesting::hangCeilingMilliseconds));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString()
                                     << " (Python's regex module comes with scripts/setup)";
    // The final newline leaves an empty last entry, hence `>=` rather than equality.
    const QList<QByteArray> answers = process.readAllStandardOutput().split('\n');
    ASSERT_GE(answers.size(), texts.size());

    for (qsizetype i = 0; i < texts.size(); ++i) {
        QStringList clusters;
        for (const QJsonValue& cluster : QJsonDocument::fromJson(answers[i]).array())
            clusters << cluster.toString();
        // An empty list means a line that did not parse as a JSON array.
        ASSERT_FALSE(clusters.isEmpty()) << answers[i].toStdString();
        EXPECT_EQ(unwrap(HalcyraText::wrappingAsWritten(texts[i])), clusters) << "text " << i;
    }
}

TEST(HalcyraTextTest, SentencesCarryTheirArgument)
{
    // Only the argument is wrapped: "a@b" becomes a, joiner, "@", zero-width space, b, and the
    // sentence around it stays plain.
    EXPECT_EQ(HalcyraText::codeSent(QStringLiteral("a@b")),
        "Enter the six-digit code sent to a" + joiner + "@" + zwsp + "b.");
    EXPECT_EQ(HalcyraText::featurePrompt(QStringLiteral("Background Removal")),
        QStringLiteral("Sign in to use Background Removal."));
    // Placeholders inside the argument come through literally and are not substituted again.
    EXPECT_EQ(HalcyraText::featurePrompt(QStringLiteral("%1 %2")), QStringLiteral("Sign in to use %1 %2."));
    EXPECT_EQ(HalcyraText::firstRunPrompt(), QStringLiteral("One account for AI features in every Vexlo app."));
}

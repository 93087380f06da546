/*
 * Tests for record encoding and decoding and for the library's file naming. Encoded records must
 * be compact, key-sorted, free of trailing newlines and byte-order marks, and must decode back to
 * the same value. Decoding leaves the format check to Record::isReadable. It must match nlohmann's
 * parser in value, number kind and error id on every text, and it enforces a nesting bound. The
 * LibraryLayout tests fix which folder entries count as a record's main file, as a copy of it or
 * as neither, and which names are asset names.
 */
#include "LibraryCoding.h"
#include "LibraryLayout.h"
#include "PhotoProject.h"
#include "PhotoSettings.h"
#include "PhotoTemplate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace corvia;

namespace {

// Gives the date that the encoder writes as these same seconds, so reference(60.5) appears as
// "modified":60.5 in the bytes.
QDateTime reference(double seconds)
{
    return Platform::dateFromReferenceSeconds(seconds);
}

// Whether the keys of every object, at every depth, appear in sorted order in the text.
bool keysSorted(const nlohmann::ordered_json& json)
{
    // The check uses ordered_json so that items come back in the order they appear in the text.
    // Plain nlohmann::json keeps keys in a sorted map, and the check would then always pass.
    if (json.is_object()) {
        std::string previous;
        bool first = true;
        for (const auto& [key, value] : json.items()) {
            // The comparison is strict, so a repeated key also counts as unsorted.
            if (!first && key <= previous)
                return false;
            previous = key;
            first = false;
            if (!keysSorted(value))
                return false;
        }
    } else if (json.is_array()) {
        for (const auto& value : json)
            if (!keysSorted(value))
                return false;
    }
    return true;
}

} // namespace

TEST(LibraryCodingTests, RecordBytesAreCompactAndSorted)
{
    // The second settings field is empty here, and the expected bytes show that an empty optional
    // writes no key at all.
    const Record<PhotoSettings> settings { 1, reference(60.5),
        PhotoSettings { PhotoExportFormat::jpeg, std::nullopt } };
    EXPECT_EQ(LibraryCoding::encodeRecord(settings),
        QByteArray(R"({"format":1,"modified":60.5,"value":{"exportFormat":"jpeg"}})"));
    // A negative, fractional time must round-trip as a plain number. Default settings encode their
    // export format as png.
    const Record<PhotoSettings> early { 1, reference(-86400.25), PhotoSettings {} };
    EXPECT_EQ(LibraryCoding::encodeRecord(early),
        QByteArray(R"({"format":1,"modified":-86400.25,"value":{"exportFormat":"png"}})"));

    // The name mixes escaped quotes with characters outside ASCII, so both JSON escaping and raw
    // UTF-8 output are exercised.
    PhotoProject project(
        QUuid::createUuid(), QStringLiteral("Mug \"blue\" – ☕"), QStringLiteral("a.png"), reference(12.125));
    project.edit.recipe.caption = QStringLiteral("Sale");
    project.update(project.edit);
    const QByteArray bytes = LibraryCoding::encodeRecord(Record<PhotoProject> { 1, reference(99.75), project });
    EXPECT_TRUE(bytes.startsWith(R"({"format":1,"modified":99.75,"value":{)"));
    // Parsing into ordered_json keeps the written key order, so sortedness is checked at every
    // depth of a nested project.
    EXPECT_TRUE(keysSorted(nlohmann::ordered_json::parse(bytes.constData())));
    EXPECT_FALSE(bytes.contains('\n'));
    // Neither ": " nor ", \"" may appear, which rules out the spacing that an indented dump would
    // add.
    EXPECT_FALSE(bytes.contains("\": ") || bytes.contains(", \""));
    EXPECT_FALSE(bytes.endsWith('\n'));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // The compact form must decode to a project equal to the one encoded.
    EXPECT_EQ(LibraryCoding::decodeRecord<PhotoProject>(bytes).value, project);
}

TEST(LibraryCodingTests, DecodingLeavesTheFormatToReaders)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The value is a template body whose recipe is nlohmann's own encoding of a default
    // EditRecipe, so only the wrapper keys vary between cases.
    const QString value = QStringLiteral(R"({"id":"%1","name":"Look","recipe":%2})")
                              .arg(id, QString::fromUtf8(nlohmann::json(EditRecipe {}).dump().c_str()));
    struct Case {
        const char* json;
        bool decodes;
        bool readable;
    };
    // Formats 0 and 1 are readable. Formats 2 and 7 decode but report isReadable false, so a newer
    // version's record is recognised rather than called damaged. An extra key is ignored. A
    // missing or string-typed format, a text date, a value without an id, a missing closing brace
    // and a top-level array all fail to decode.
    const Case cases[] = {
        { R"({"format":1,"modified":5,"value":%1})", true, true },
        { R"({"format":0,"modified":5,"value":%1})", true, true },
        { R"({"format":2,"modified":5,"value":%1})", true, false },
        { R"({"format":7,"modified":5,"value":%1})", true, false },
        { R"({"extra":[1,2],"format":1,"modified":5,"value":%1})", true, true },
        { R"({"modified":5,"value":%1})", false, false },
        { R"({"format":"1","modified":5,"value":%1})", false, false },
        { R"({"format":1,"modified":"yesterday","value":%1})", false, false },
        { R"({"format":1,"modified":5,"value":{"name":"no id"}})", false, false },
        { R"({"format":1,"modified":5,"value":%1)", false, false },
        { R"([1,5,%1])", false, false },
    };
    for (const auto& c : cases) {
        // Each %1 is replaced literally with the template body, and the result is converted to the
        // UTF-8 bytes that decodeRecord takes.
        const QByteArray bytes = QString::fromLatin1(c.json).replace(QStringLiteral("%1"), value).toUtf8();
        SCOPED_TRACE(bytes.toStdString());
        // Any std::exception counts as a failure to decode. A case that decodes must also give a
        // modified time of 5 seconds.
        try {
            const auto record = LibraryCoding::decodeRecord<PhotoTemplate>(bytes);
            EXPECT_TRUE(c.decodes);
            EXPECT_EQ(record.isReadable(), c.readable);
            EXPECT_EQ(record.modified, reference(5));
        } catch (const std::exception&) {
            EXPECT_FALSE(c.decodes);
        }
    }
}

TEST(LibraryCodingTests, NonFiniteNumbersAreNotWritten)
{
    PhotoTemplate look { QUuid::createUuid(), QStringLiteral("Look"), EditRecipe {}, reference(0) };
    // NaN has no JSON form, so encoding must throw Platform::EncodingError instead of producing
    // bytes.
    look.recipe.scale = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(LibraryCoding::encodeRecord(Record<PhotoTemplate> { 1, reference(0), look }), Platform::EncodingError);
}

TEST(LibraryLayoutTests, RecordFilesAreNamedByTheirUuid)
{
    QTemporaryDir temp;
    // One id is upper-case and one lower-case, showing that main files of either case are
    // recognised.
    const QString upper = QStringLiteral("0F8B7C2A-1D3E-4F5A-9B6C-7D8E9FA0B1C2");
    const QString lower = QStringLiteral("3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e6f");
    struct Case {
        QString name;
        const char* kind; // "main", "copy" or "ignored"
        QString owner;
    };
    // A main file is exactly the id followed by .json. A copy adds a number, "copy N", a
    // parenthesised note, or the sync-conflict mark with an eight-digit date, six-digit time and
    // seven upper-case characters. A near miss in any part is ignored: four-digit time, six
    // characters, lower case, a letter in the date, a trailing .tmp, or a non-id stem. So are
    // other extensions, braces and a dashless id.
    const Case cases[] = {
        { upper + QStringLiteral(".json"), "main", upper },
        { lower + QStringLiteral(".json"), "main", lower },
        { upper + QStringLiteral(" 2.json"), "copy", upper },
        // The same record under a lower-case twin of its main file's name.
        { upper.toLower() + QStringLiteral(".json"), "copy", upper },
        { upper + QStringLiteral(" copy 3.json"), "copy", upper },
        { upper + QStringLiteral(" (conflicted copy 2026-03-01 101500).json"), "copy", upper },
        { upper + QStringLiteral(" (Case Conflict 1).json"), "copy", upper },
        { lower + QStringLiteral(".JSON"), "ignored", {} },
        { lower + QStringLiteral("-2.json"), "ignored", {} },
        // Syncthing's conflict copies: the record's name, the mark, the date, the time and the
        // other device's short identifier.
        { lower + QStringLiteral(".sync-conflict-20260301-101500-ABCDEFG.json"), "copy", lower },
        { upper + QStringLiteral(".sync-conflict-20251231-235959-7Q2XZ4K.json"), "copy", upper },
        { upper + QStringLiteral(" 2.sync-conflict-20260301-101500-ABCDEFG.json"), "copy", upper },
        { lower + QStringLiteral(".sync-conflict-20260301-1015-ABCDEFG.json"), "ignored", {} },
        { lower + QStringLiteral(".sync-conflict-20260301-101500-ABCDEF.json"), "ignored", {} },
        { lower + QStringLiteral(".sync-conflict-20260301-101500-abcdefg.json"), "ignored", {} },
        { lower + QStringLiteral(".sync-conflict-2026030a-101500-ABCDEFG.json"), "ignored", {} },
        { lower + QStringLiteral(".sync-conflict-20260301-101500-ABCDEFG.json.tmp"), "ignored", {} },
        { QStringLiteral("notes.sync-conflict-20260301-101500-ABCDEFG.json"), "ignored", {} },
        { QStringLiteral(".syncthing.") + lower + QStringLiteral(".json.tmp"), "ignored", {} },
        { lower + QStringLiteral(".json.tmp"), "ignored", {} },
        { QStringLiteral("{") + lower + QStringLiteral("}.json"), "ignored", {} },
        { QString(lower).remove(QLatin1Char('-')) + QStringLiteral(".json"), "ignored", {} },
        { QStringLiteral("notes.json"), "ignored", {} },
        { QStringLiteral("notes 2.json"), "ignored", {} },
        { QStringLiteral(".json"), "ignored", {} },
    };
    // Each case becomes an empty file, since records() judges entries by name only.
    for (const auto& c : cases) {
        QFile file(temp.filePath(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name.toStdString();
    }
    const auto records = LibraryLayout::records(temp.path());
    std::map<QUuid, QString> expectedFiles;
    std::map<QUuid, QStringList> expectedCopies;
    // Main names map id to path, copy names collect under their owner's id, and ignored names
    // appear in neither map.
    for (const auto& c : cases) {
        const QString path = temp.filePath(c.name);
        if (QLatin1String(c.kind) == QLatin1String("main"))
            expectedFiles[QUuid::fromString(c.owner)] = path;
        else if (QLatin1String(c.kind) == QLatin1String("copy"))
            expectedCopies[QUuid::fromString(c.owner)].append(path);
    }
    // Copy lists are sorted on both sides, so the comparison does not depend on the order in which
    // records() returns them.
    for (auto& [id, copies] : expectedCopies)
        copies.sort();
    auto copies = records.copies;
    for (auto& [id, list] : copies)
        list.sort();
    EXPECT_EQ(records.files, expectedFiles);
    EXPECT_EQ(copies, expectedCopies);

    // A folder that does not exist gives no records instead of throwing.
    EXPECT_TRUE(LibraryLayout::records(temp.filePath(QStringLiteral("missing"))).files.empty());
    // photoFile writes the id upper-case under Photos, whatever case it was parsed from.
    EXPECT_EQ(LibraryLayout { QStringLiteral("/L") }.photoFile(QUuid::fromString(lower)),
        QStringLiteral("/L/Photos/3C4D5E6F-7A8B-4C9D-8E0F-1A2B3C4D5E6F.json"));
}

TEST(LibraryLayoutTests, AssetNames)
{
    const QString id = QStringLiteral("0F8B7C2A-1D3E-4F5A-9B6C-7D8E9FA0B1C2");
    // Only an id of either case followed by a lower-case .png is an asset name. A folder part,
    // including a parent reference, a doubled or other extension, and a non-id stem are all
    // refused.
    const std::pair<QString, bool> cases[] = {
        { id + QStringLiteral(".png"), true },
        { id.toLower() + QStringLiteral(".png"), true },
        { id + QStringLiteral(".PNG"), false },
        { id + QStringLiteral(".png.png"), false },
        { QStringLiteral("a.png"), false },
        { QStringLiteral(".png"), false },
        { QStringLiteral("Assets/") + id + QStringLiteral(".png"), false },
        { QStringLiteral("../") + id + QStringLiteral(".png"), false },
        { id + QStringLiteral(".jpg"), false },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(LibraryLayout::isAssetName(name), expected) << name.toStdString();
}

namespace {

// Equal values of equal kinds at every depth: nlohmann's own comparison holds 1, 1u and 1.0
// equal, where record decoding tells integers, unsigned integers and doubles apart.
bool sameDocument(const nlohmann::json& a, const nlohmann::json& b)
{
    // Comparing types first makes integer, unsigned and float kinds differ even when nlohmann's ==
    // would call them equal.
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !sameDocument(*it, *other))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameDocument(a[i], b[i]))
                return false;
        return true;
    }
    // NaN never equals itself, so two NaN floats are accepted as the same here.
    if (a.is_number_float() && std::isnan(a.get<double>()))
        return std::isnan(b.get<double>());
    // == alone holds -0.0 and 0.0 equal. Comparing sign bits catches a parser that drops the sign
    // of a negative zero float. Values that are not floats compare with a sign of 0.0 on both
    // sides.
    return a == b
        && std::signbit(a.is_number_float() ? a.get<double>() : 0.0)
        == std::signbit(b.is_number_float() ? b.get<double>() : 0.0);
}

} // namespace

// Records are read through a fast parser first; every text must still give exactly the value,
// the kinds of numbers and the failure that nlohmann's parser gives, or the rules for damaged
// records and newer formats would shift.
TEST(LibraryCodingTests, DecodingGivesWhatNlohmannsParserGives)
{
    // The integer pairs sit just on each side of the unsigned and signed 64-bit limits, where the
    // kind of number nlohmann gives changes.
    const QByteArray texts[] = {
        // Numbers of every kind and at the edges of each. Each stands alone, so that one the
        // fast parser leaves to nlohmann does not take the others with it.
        "[0, 1, -1, 1.0, 0.0, 1e2, 1E-2, 2.5e-320]",
        "0",
        "-0",
        "-0.0",
        "[-0, -0.5, -0e1, -0E1, 10, \"-0\"]",
        "[-0.5, -0e1, -0E1, -10, \"a-0.5\"]",
        // "-0" after everything that can stand before a value, and inside strings.
        R"({"a":-0})",
        "[1,-0]",
        "[\t-0]",
        "[\r\n-0]",
        "\xef\xbb\xbf-0",
        R"(["E7B2C1D4-0A5F-4C3B-8D2E-1F0A9B8C7D6E", "a:-0", "[-0]", 0])",
        "1e-400",
        "-1e-400",
        "18446744073709551615",
        "18446744073709551616",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "-9223372036854775809",
        "1e400",
        "[01]",
        "[1.]",
        "[-]",
        "[.5]",
        // Strings: escapes, surrogate pairs and lone halves, control characters, bad UTF-8.
        R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\ud83d\ude00", "\u0000"])",
        R"(["\ud800"])",
        R"(["\udc00\ud800"])",
        "[\"a\x01\"]",
        "[\"a\x7f\"]",
        "[\"\xff\"]",
        "[\"\xc3\xa9\"]",
        "[\"\xed\xa0\x80\"]",
        R"(["\x"])",
        // Objects: duplicate keys, keys needing escapes, order.
        R"({"b": 1, "a": 2, "a": {"c": [true, false, null]}})",
        R"({"a": 1, "b": 2, "a": 3, "c": 4})",
        R"({"\u0061": 1, "a\u0000b": 2})",
        R"({"a" 1})",
        R"({"a": 1,})",
        "[1, 2,]",
        // Around the value: byte-order mark, white space, trailing text, nothing at all.
        "\xef\xbb\xbf{\"a\": 1}",
        " \t\r\n{\"a\": 1} \n",
        "{} x",
        "{}{}",
        "",
        "   ",
        "nul",
        "[true, fals]",
        QByteArray("[1]\0", 4),
    };
    // nlohmann's result is the reference. When it throws, decode must throw an nlohmann exception
    // with the same id, and any other exception type escapes and fails the test. When it succeeds,
    // decode must give the same document.
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        std::optional<nlohmann::json> expected;
        int expectedError = 0;
        try {
            // Parsing from a pointer and a length keeps the embedded NUL of the last text, which
            // reading it as a C string would cut off.
            expected = nlohmann::json::parse(text.constData(), text.constData() + text.size());
        } catch (const nlohmann::json::exception& error) {
            expectedError = error.id;
        }
        if (!expected) {
            try {
                // Reaching the next line means decode accepted a text that nlohmann rejects.
                LibraryCoding::decode(text);
                ADD_FAILURE() << "decoded";
            } catch (const nlohmann::json::exception& error) {
                EXPECT_EQ(error.id, expectedError);
            }
            continue;
        }
        nlohmann::json actual;
        ASSERT_NO_THROW(actual = LibraryCoding::decode(text));
        EXPECT_TRUE(sameDocument(actual, *expected)) << actual.dump() << " vs " << expected->dump();
    }

    // Complete documents at the depth bound and one past it, objects and arrays mixed.
    const auto nested = [](int depth) {
        QByteArray open, close;
        for (int level = 0; level < depth; ++level) {
            open += level % 2 ? "[" : "{\"k\":";
            close.prepend(level % 2 ? "]" : "}");
        }
        return open + "1" + close;
    };
    // Exactly maximumDepth containers must decode. One more must throw DecodingError rather than
    // an nlohmann parse error.
    EXPECT_NO_THROW(LibraryCoding::decode(nested(LibraryCoding::maximumDepth)));
    EXPECT_THROW(LibraryCoding::decode(nested(LibraryCoding::maximumDepth + 1)), Platform::DecodingError);
}

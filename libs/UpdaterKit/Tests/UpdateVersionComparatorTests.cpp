#include "UpdateVersionComparator.h"

#include "UpdaterTestSupport.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace UpdaterKit;

namespace {

const char* name(std::weak_ordering order)
{
    return order < 0 ? "lt" : order > 0 ? "gt" : "eq";
}

// The parts of a dotted version as numbers, trailing zeros dropped: "1.02.0.00" -> 1, 2.
QList<qlonglong> significantParts(const QString& version)
{
    QList<qlonglong> parts;
    for (const QString& part : version.split('.'))
        parts.append(part.toLongLong());
    while (!parts.isEmpty() && parts.last() == 0)
        parts.removeLast();
    return parts;
}

} // namespace

TEST(UpdateVersionComparator, ordersVersions)
{
    struct Case {
        const char* lhs;
        const char* rhs;
        const char* order;
    };
    const Case cases[] = {
        { "1.2", "1.10", "lt" }, { "1.010", "1.10", "eq" }, { "10", "9", "gt" },
        // Missing trailing parts count as zero.
        { "1.0", "1.0.0", "eq" }, { "1", "1.0", "eq" }, { "1.", "1.0", "eq" }, { "1.0", "1.0.1", "lt" },
        // Numbers of any length, beyond every integer type.
        { "123456789012345678901234567890", "123456789012345678901234567891", "lt" },
        { "99999999999999999999999", "100000000000000000000000", "lt" }, { "000000000000000000000000001", "1", "eq" },
        // Text runs compare as text; text after a number sorts after the implicit ".".
        { "1.0b1", "1.0", "gt" }, { "1.0b1", "1.0b2", "lt" }, { "1.0a", "1.0b", "lt" }, { "1.0-", "1.0", "lt" },
        { "2.0 (240)", "2.0 (241)", "lt" }, { "", "0", "eq" }, { "", "0.1", "lt" }, { "beta", "1", "lt" },
        { "1.٣", "1.3", "gt" }, // only ASCII digits are numbers
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(name(UpdateVersionComparator::compare(c.lhs, c.rhs)), c.order) << c.lhs << " vs " << c.rhs;
        // The order is antisymmetric.
        const char* reversed = std::string_view(c.order) == "lt" ? "gt"
            : std::string_view(c.order) == "gt"                  ? "lt"
                                                                 : "eq";
        EXPECT_STREQ(name(UpdateVersionComparator::compare(c.rhs, c.lhs)), reversed) << c.rhs << " vs " << c.lhs;
    }
}

// Dotted numeric versions are ordered as Debian orders them, except that we take missing
// trailing parts as zero ("1.0" equals "1.0.0"), where dpkg calls the longer one newer.
TEST(UpdateVersionComparator, agreesWithDpkgOnDottedVersions)
{
    QRandomGenerator random(20260311);
    auto version = [&random] {
        QStringList parts;
        const int count = 1 + random.bounded(4);
        for (int i = 0; i < count; ++i) {
            const int kind = random.bounded(6);
            parts << (kind == 0 ? QStringLiteral("0")
                    : kind == 1 ? QStringLiteral("0%1").arg(random.bounded(10))
                    : kind == 2 ? QString::number(random.bounded(1'000'000))
                                : QString::number(random.bounded(12)));
        }
        return parts.join('.');
    };
    QList<std::pair<QString, QString>> pairs;
    for (int i = 0; i < 400; ++i) {
        const QString a = version();
        // Half the pairs share a prefix, where the interesting differences are.
        const QString b = random.bounded(2) ? a + '.' + version() : version();
        pairs.append(random.bounded(2) ? std::pair(a, b) : std::pair(b, a));
    }

    QByteArray script = "while read a b; do if dpkg --compare-versions \"$a\" lt \"$b\"; then echo lt; "
                        "elif dpkg --compare-versions \"$a\" eq \"$b\"; then echo eq; else echo gt; fi; done\n";
    QByteArray input;
    for (const auto& [a, b] : pairs)
        input += a.toUtf8() + ' ' + b.toUtf8() + '\n';
    const auto result = UpdaterTestSupport::run("sh", { "-c", script }, input);
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QList<QByteArray> verdicts = result.output.trimmed().split('\n');
    ASSERT_EQ(verdicts.size(), pairs.size());

    int intendedDifferences = 0;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const auto& [a, b] = pairs[i];
        const char* ours = name(UpdateVersionComparator::compare(a, b));
        const bool sameButForTrailingZeros = significantParts(a) == significantParts(b);
        if (verdicts[i] != ours && sameButForTrailingZeros) {
            EXPECT_STREQ(ours, "eq") << a.toStdString() << " vs " << b.toStdString();
            ++intendedDifferences;
            continue;
        }
        EXPECT_EQ(verdicts[i], QByteArray(ours)) << a.toStdString() << " vs " << b.toStdString();
    }
    // The generator does reach the intended difference.
    EXPECT_GT(intendedDifferences, 0);
}

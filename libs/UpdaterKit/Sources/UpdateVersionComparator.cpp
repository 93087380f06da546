#include "UpdateVersionComparator.h"

#include <QStringView>

#include <optional>

namespace UpdaterKit {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Splits a version into alternating runs that always begin with a number run, so that run i of
// one version is compared with run i of the other: even positions hold numbers, odd ones text.
class Runs {
public:
    explicit Runs(QStringView text)
        : m_text(text)
    {
    }

    // The next run, or none at the end. A version that starts with text yields an empty number
    // run first, which compares as zero.
    std::optional<QStringView> next()
    {
        if (m_position >= m_text.size())
            return std::nullopt;
        const bool wantDigits = m_expectNumber;
        m_expectNumber = !m_expectNumber;
        qsizetype end = m_position;
        while (end < m_text.size() && isDigit(m_text[end]) == wantDigits)
            ++end;
        const QStringView run = m_text.sliced(m_position, end - m_position);
        m_position = end;
        return run;
    }

private:
    QStringView m_text;
    qsizetype m_position = 0;
    bool m_expectNumber = true;
};

// Digits compared by value without converting them: leading zeros dropped, then the longer
// number is the larger, and equal lengths compare digit by digit.
std::weak_ordering compareNumbers(QStringView lhs, QStringView rhs)
{
    while (!lhs.isEmpty() && lhs.front() == QLatin1Char('0'))
        lhs = lhs.sliced(1);
    while (!rhs.isEmpty() && rhs.front() == QLatin1Char('0'))
        rhs = rhs.sliced(1);
    if (lhs.size() != rhs.size())
        return lhs.size() <=> rhs.size();
    return lhs.compare(rhs) <=> 0;
}

std::weak_ordering compareText(QStringView lhs, QStringView rhs)
{
    return lhs.compare(rhs) <=> 0;
}

} // namespace

std::weak_ordering UpdateVersionComparator::compare(const QString& lhs, const QString& rhs)
{
    static const QString separator = QStringLiteral(".");
    Runs left(lhs);
    Runs right(rhs);
    for (bool numberRun = true;; numberRun = !numberRun) {
        const std::optional<QStringView> a = left.next();
        const std::optional<QStringView> b = right.next();
        if (!a && !b)
            return std::weak_ordering::equivalent;
        // A version that has run out continues as zeros joined by separators.
        const QStringView missing = numberRun ? QStringView() : QStringView(separator);
        const QStringView x = a.value_or(missing);
        const QStringView y = b.value_or(missing);
        const std::weak_ordering order = numberRun ? compareNumbers(x, y) : compareText(x, y);
        if (order != 0)
            return order;
    }
}

} // namespace UpdaterKit

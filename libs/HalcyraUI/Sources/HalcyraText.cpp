/*
 * Builds the translated sentences of the sign-in form and makes e-mail addresses wrap only at
 * their seams. wrappingAsWritten walks the text by grapheme clusters and puts one invisible
 * control between each pair of clusters; codeSent applies it to the address it shows.
 */
#include "HalcyraText.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

namespace HalcyraUI::HalcyraText {

namespace {

constexpr QChar breakOpportunity { 0x200B };
constexpr QChar wordJoiner { 0x2060 };

bool breaksBefore(QStringView cluster)
{
    static const QStringView seams[] = { u".", u"+", u"-", u"_" };
    for (QStringView seam : seams)
        if (cluster == seam)
            return true;
    return false;
}

} // namespace

QString codeSent(const QString& address)
{
    return QCoreApplication::translate("HalcyraText", "Enter the six-digit code sent to %1.")
        .arg(wrappingAsWritten(address));
}

QString wrappingAsWritten(const QString& text)
{
    QString result;
    // Clusters of one code unit each need 2n - 1 units, so twice the length covers them without
    // growing.
    result.reserve(text.size() * 2);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    QStringView previous;
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(text).mid(start, end - start);
        if (start > 0)
            result += (previous == u"@" || breaksBefore(cluster)) ? breakOpportunity : wordJoiner;
        result += cluster;
        previous = cluster;
        start = end;
    }
    return result;
}

QString firstRunPrompt()
{
    return QCoreApplication::translate("HalcyraText", "One account for AI features in every Vexlo app.");
}

QString featurePrompt(const QString& featureName)
{
    return QCoreApplication::translate("HalcyraText", "Sign in to use %1.").arg(featureName);
}

} // namespace HalcyraUI::HalcyraText

/*
 * Holds the application's identifying texts, checks them when the object is built, and turns them
 * into ingest request headers.
 */
#include "SkerrowRequestMetadata.h"

#include <QtGlobal>

namespace SkerrowKit {

SkerrowRequestMetadata::SkerrowRequestMetadata(
    QString app, QString version, QString build, SkerrowDistribution distribution)
    : app(std::move(app))
    , version(std::move(version))
    , build(std::move(build))
    , distribution(distribution)
{
    // qFatal ends the process, so no instance ever holds invalid text.
    if (!isValidText(this->app) || !isValidText(this->version) || !isValidText(this->build))
        qFatal("SkerrowRequestMetadata: app, version and build must be 1 to 128 visible ASCII characters");
}

bool SkerrowRequestMetadata::isValidText(const QString& text)
{
    // size() counts UTF-16 units. Any character outside ASCII fails the range check below, so for
    // valid text this limit is also a byte count.
    if (text.isEmpty() || text.size() > 128)
        return false;
    for (QChar c : text)
        if (c.unicode() < 33 || c.unicode() > 126)
            return false;
    return true;
}

HeaderMap SkerrowRequestMetadata::headers() const
{
    return {
        { QStringLiteral("x-skerrow-app"), { app } },
        { QStringLiteral("x-skerrow-version"), { version } },
        { QStringLiteral("x-skerrow-build"), { build } },
        { QStringLiteral("x-skerrow-distribution"), { rawValue(distribution) } },
    };
}

} // namespace SkerrowKit

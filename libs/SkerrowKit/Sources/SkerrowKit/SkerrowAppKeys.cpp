/*
 * Produces a build channel and one write key per ingest environment, either read from the build's
 * information table or derived from the app's identifiers with SHA-256. fromInfo needs channelOf
 * to succeed and refuses the whole set when any environment's key is missing or malformed, while
 * derived fills every environment. Callers read keys through key, and host gives the ingest
 * address.
 */
#include "SkerrowAppKeys.h"

#include "SkerrowDeployment.h"

#include <openssl/sha.h>

namespace SkerrowKit {

namespace {

const QString keyPrefix = QStringLiteral("sw_");

} // namespace

std::optional<SkerrowAppKeys> SkerrowAppKeys::fromInfo(const QVariantMap& info)
{
    const std::optional<Channel> channel = channelOf(info);
    if (!channel)
        return std::nullopt;
    const QVariant keysValue = info.value(QStringLiteral("SkerrowWriteKeys"));
    if (keysValue.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap stored = keysValue.toMap();
    SkerrowAppKeys result;
    result.channel = *channel;
    // Each environment is looked up by its raw name, so the stored table needs entries named dev,
    // preview and prod.
    for (const Environment environment : Platform::allCases<Environment>()) {
        const QVariant key = stored.value(Platform::toString(environment));
        // A malformed key is refused, never replaced by a derived one: that would send events
        // to an environment nobody configured.
        if (key.typeId() != QMetaType::QString || !key.toString().startsWith(keyPrefix))
            return std::nullopt;
        result.keys[environment] = key.toString();
    }
    return result;
}

std::optional<SkerrowAppKeys::Channel> SkerrowAppKeys::channelOf(const QVariantMap& info)
{
    const QVariant value = info.value(QStringLiteral("SkerrowBuildChannel"));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return Platform::fromString<Channel>(value.toString());
}

SkerrowAppKeys SkerrowAppKeys::derived(const QString& appID, const QString& bundleID, Channel channel)
{
    SkerrowAppKeys result;
    result.channel = channel;
    for (const Environment environment : Platform::allCases<Environment>()) {
        const QString name = Platform::toString(environment);
        const QByteArray input = (bundleID + '/' + name).toUtf8();
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(input.constData()), std::size_t(input.size()), digest);
        // Only the first 8 digest bytes are kept, which gives 16 hex digits: for appID "a" and
        // environment prod, the key is sw_a_prod_ followed by those 16 digits.
        const QByteArray digits = QByteArray(reinterpret_cast<const char*>(digest), 8).toHex();
        result.keys[environment] = keyPrefix + appID + '_' + name + '_' + QString::fromLatin1(digits);
    }
    return result;
}

QUrl SkerrowAppKeys::host()
{
    // The address is built on the first call and reused after that, because a function-local
    // static is initialized once even when callers run at the same time.
    static const QUrl url(QString::fromUtf8(Deployment::ingestHost.data(), qsizetype(Deployment::ingestHost.size())));
    return url;
}

QString SkerrowAppKeys::key(Environment environment) const
{
    const auto found = keys.find(environment);
    return found == keys.end() ? QString() : found->second;
}

} // namespace SkerrowKit

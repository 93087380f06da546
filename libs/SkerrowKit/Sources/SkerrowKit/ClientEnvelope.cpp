/*
 * Converts a client envelope to the protobuf client message and back. proto copies each envelope
 * field and stamps a send time. decode parses with decodeMessageInto, turns a parse failure into
 * none, then copies the fields back one by one.
 */
#include "ClientEnvelope.h"

#include "MessageCoding.h"
#include "ProtoTimestamp.h"

namespace SkerrowKit {
namespace {

// Reads a protobuf string field into a QString; fromStdString treats the bytes as UTF-8.
QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

} // namespace

skerrow::v1::Client ClientEnvelope::proto(const QDateTime& sentAt) const
{
    skerrow::v1::Client client;
    client.set_platform(platform);
    client.set_app_version(appVersion.toStdString());
    client.set_build(build.toStdString());
    client.set_install_id(installID.toStdString());
    client.set_session_id(sessionID.toStdString());
    client.set_user_id(userID.toStdString());
    *client.mutable_device() = device.proto();
    *client.mutable_sent_at() = makeTimestamp(sentAt);
    *client.mutable_identifiers() = identifiers;
    client.set_test_account(testAccount);
    return client;
}

std::optional<ClientEnvelope> ClientEnvelope::decode(QByteArrayView bytes)
{
    skerrow::v1::Client client;
    try {
        // A parse failure surfaces as MessageDecodingError; any other exception reaches the
        // caller.
        decodeMessageInto(bytes, client);
    } catch (const MessageDecodingError&) {
        return std::nullopt;
    }
    ClientEnvelope envelope;
    envelope.platform = client.platform();
    envelope.appVersion = text(client.app_version());
    envelope.build = text(client.build());
    envelope.installID = text(client.install_id());
    envelope.sessionID = text(client.session_id());
    envelope.userID = text(client.user_id());
    envelope.testAccount = client.test_account();
    envelope.identifiers = client.identifiers();
    const skerrow::v1::Device& device = client.device();
    envelope.device.osVersion = text(device.os_version());
    envelope.device.model = text(device.model());
    envelope.device.locale = text(device.locale());
    envelope.device.memoryClass = text(device.memory_class());
    // Each screen field checks has_screen separately, so a message without a screen leaves all
    // three at zero.
    envelope.device.screenWidth = device.has_screen() ? device.screen().width() : 0;
    envelope.device.screenHeight = device.has_screen() ? device.screen().height() : 0;
    envelope.device.screenScale = device.has_screen() ? device.screen().scale() : 0.0;
    // Installed memory is never on the wire, so it is set to 0 whatever DeviceInfo's default would
    // be.
    envelope.device.physicalMemory = 0;
    return envelope;
}

} // namespace SkerrowKit

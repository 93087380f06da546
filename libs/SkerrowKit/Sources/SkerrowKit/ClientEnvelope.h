#pragma once

#include "DeviceInfo.h"
#include "MessageEquality.h"
#include "skerrow/v1/client.pb.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace SkerrowKit {

// The platform every envelope and request of this build names.
inline constexpr skerrow::v1::Platform thisPlatform = skerrow::v1::PLATFORM_LINUX;

// The service's record of one client envelope: which platform, application version,
// installation, session, device and account a request or a journal file belongs to.
struct ClientEnvelope {
    skerrow::v1::Platform platform = thisPlatform;
    QString appVersion;
    QString build;
    QString installID;
    QString sessionID;
    DeviceInfo device;
    // The account the worker associates with the installation; empty when there is none.
    QString userID;
    bool testAccount = false;
    // Attribution and consent identifiers: only the consent part in an envelope that opens a
    // journal file, the full set in an identity update.
    skerrow::v1::Identifiers identifiers;

    bool operator==(const ClientEnvelope&) const = default;

    // The client message with `sentAt` as its send time (always present: the journal stores
    // envelopes sent at the epoch, 0 s 0 ns). The service and identity-update fields are left
    // unset.
    skerrow::v1::Client proto(const QDateTime& sentAt) const;

    // The envelope in the bytes of a serialized client message; none when they do not parse.
    // The send time, service and identity-update flag are not kept; the device's installed
    // memory reads as 0 (it is never sent), and a device without a screen as 0 by 0 at scale 0.
    static std::optional<ClientEnvelope> decode(QByteArrayView bytes);
};

} // namespace SkerrowKit

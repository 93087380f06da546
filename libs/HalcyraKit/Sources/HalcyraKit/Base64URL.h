#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace HalcyraKit {

// The URL-safe base64 of the account service's byte fields, without pad characters: standard
// base64 with "-" for "+", "_" for "/" and every "=" removed.
QString base64URLEncoded(QByteArrayView bytes);

// Reads text written by base64URLEncoded, and also standard base64 with or without its pad
// characters, as the service's other clients do: "-" and "_" become "+" and "/", the text is
// padded to a multiple of four and decoded strictly. None for a character outside the
// alphabet, a "=" anywhere but at the end, or a length of the form 4n+1, which no byte count
// encodes to. The empty text is zero bytes.
std::optional<QByteArray> base64URLDecoded(QStringView text);

} // namespace HalcyraKit

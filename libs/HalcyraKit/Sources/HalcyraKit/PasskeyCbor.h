#pragma once

#include "SecurityKeyAuthenticator.h"

#include <QByteArray>

#include <optional>

namespace HalcyraKit {

// The attestation object of a new credential: the CBOR map of "fmt" (text), "attStmt" (the
// key's statement, a map) and "authData" (bytes), in the order authenticators write it. None
// when the format or the authenticator data is missing, or the statement is not exactly one
// CBOR map; an empty statement is the empty map.
std::optional<QByteArray> attestationObject(const SecurityKeyAttestation& attestation);

// The content of a CBOR byte string, as security keys wrap an assertion's authenticator data;
// empty when `encoded` is anything else.
QByteArray unwrappedByteString(const QByteArray& encoded);

} // namespace HalcyraKit

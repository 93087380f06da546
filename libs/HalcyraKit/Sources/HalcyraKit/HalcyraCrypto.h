#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace HalcyraKit {

// The SHA-256 digest of `bytes`: 32 bytes.
QByteArray sha256(QByteArrayView bytes);

// `count` bytes from the system's cryptographically secure random source. Throws
// std::runtime_error when the source cannot deliver, which on a working system never happens;
// a weaker fallback would silently make guessable secrets.
QByteArray secureRandomBytes(qsizetype count);

} // namespace HalcyraKit

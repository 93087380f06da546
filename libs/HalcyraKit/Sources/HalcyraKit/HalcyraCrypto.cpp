#include "HalcyraCrypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace HalcyraKit {

QByteArray sha256(QByteArrayView bytes)
{
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    // A one-shot digest of memory we own cannot fail short of the library being broken.
    const int done = EVP_Digest(bytes.data(), size_t(bytes.size()), reinterpret_cast<unsigned char*>(digest.data()),
        &length, EVP_sha256(), nullptr);
    Q_ASSERT(done == 1 && length == 32);
    digest.resize(length);
    return digest;
}

QByteArray secureRandomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(count)) != 1)
        throw std::runtime_error("The system's random source is not available.");
    return bytes;
}

} // namespace HalcyraKit

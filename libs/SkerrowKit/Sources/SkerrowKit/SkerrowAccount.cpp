/*
 * Checks account identifiers by their UTF-8 byte count, not their character count, and stops the
 * program when the constructor gets one outside 1 to 128 bytes.
 */
#include "SkerrowAccount.h"

#include "Graphemes.h"

#include <QtGlobal>

namespace SkerrowKit {

SkerrowAccount::SkerrowAccount(QString id, bool isTest)
    : id(std::move(id))
    , isTest(isTest)
{
    if (!isValid(this->id))
        qFatal("SkerrowAccount: the identifier must be 1 to 128 UTF-8 bytes");
}

bool SkerrowAccount::isValid(const QString& id)
{
    const qsizetype bytes = Platform::utf8Length(id);
    return bytes >= 1 && bytes <= 128;
}

} // namespace SkerrowKit

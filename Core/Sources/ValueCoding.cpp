/*
 * Defines the fallback creation date used when a record carries none.
 */
#include "ValueCoding.h"

namespace corvia {

QDateTime distantPast()
{
    return Platform::dateFromReferenceSeconds(-63114076800.0);
}

} // namespace corvia

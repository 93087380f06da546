#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvia {

// The summaries the store shows after imports and batch edits, and its text for a failure
// without one.

// After an import of `imported` photos: which files could not be opened (the first three
// names, then "and N more") and how many photos need their background removed by hand before
// their template applies. None when there is nothing to report.
std::optional<QString> importNotice(int imported, const QStringList& unreadable, int needingCutout);

// After a batch edit in which `edited` photos were updated and `failed` could not be.
QString batchNotice(int edited, int failed);

// The error of a batch edit in which all `count` photos failed to find a subject.
QString batchFailure(int count);

// The text of a failure that carries no text of its own.
QString unknownFailure();

} // namespace corvia

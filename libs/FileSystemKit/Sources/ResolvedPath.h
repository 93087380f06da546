#pragma once

#include <QString>

namespace FileSystemKit {

// `path` made absolute, cleaned of "." and ".." components and trailing slashes, with every
// symbolic link along it resolved. The part that does not exist yet is kept as written after
// the deepest existing folder has been resolved, so two spellings of one place compare equal
// whether or not the place exists. Only reads the disk.
QString resolvedPath(const QString& path);

} // namespace FileSystemKit

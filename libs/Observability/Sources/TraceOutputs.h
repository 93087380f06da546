#pragma once

#include "BufferedTraceSink.h"

#include <QString>

#include <optional>

namespace Observability {

// The two places trace lines end up. Each output adds the line's terminating line feed itself
// and ignores write errors: tracing never fails the traced work.
namespace TraceOutputs {

// Writes to file descriptor 2 with plain write(2) calls, so a line reaches the terminal or
// the test log even when the process is about to die.
BufferedTraceSink::Output standardError();

// Appends to "test-trace-<pid>.log" in `folder`, creating the folder as needed. The file is
// opened (mode 0600, appending) and closed for every line, so a runner may move or truncate
// it at any time; a line that cannot be written is lost silently.
BufferedTraceSink::Output artifactFile(const QString& folder);

// The folder TEST_UNDECLARED_OUTPUTS_DIR names, read now. An empty value names no folder: it
// would put the file wherever the process happens to run.
std::optional<QString> artifactFolderFromEnvironment();

// The name of this process's trace file in a folder.
QString artifactFileName();

} // namespace TraceOutputs

} // namespace Observability

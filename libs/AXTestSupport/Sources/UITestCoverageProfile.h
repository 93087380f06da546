#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Writing out the coverage counters of an instrumented build on the test runner's request. A
// flush resolves the profile file anew each time, hands it to the runtime, writes the runtime's
// counter buffer beside it and falls back to the runtime's own dump; it leaves "flushed-<pid>"
// when that worked and "coverage-diagnostics-<pid>.txt" saying which step failed when it did
// not. In a build without the runtime every flush fails, and says so, without harm.
namespace AXTestSupport::UITestCoverageProfile {

// The outcome of writing the runtime's counter buffer to "buffer-<pid>.profraw".
struct BufferProfileWriteResult {
    // 0 written; -1 no counters (size below 1) or the runtime's write returned -1; another
    // non-zero value the runtime's write returned; -2 writing the file failed.
    int32_t status = 0;
    uint64_t size = 0;
    std::optional<QString> path; // absent when there were no counters
    std::optional<QString> errorMessage; // only with status -2
    bool operator==(const BufferProfileWriteResult&) const = default;
};

// The folder that the machines running the interface tests share with their host. Profiles
// written there survive the test machine.
inline const QString sharedProfileFolder = QStringLiteral("/Volumes/My Shared Files/artifacts/binaries/ProfileData");

// The profile file a flush writes to, from `profileFileOverride`, else TREVIK_AX_PROFILE_FILE
// (when set, even empty, it hides LLVM_PROFILE_FILE), else LLVM_PROFILE_FILE; empty counts as
// none. A file under "__TESTROOT__/ProfileData" moves to the same place under the shared folder.
// Otherwise, while the shared folder exists, the fixed pattern "<shared>/%m-%p.profraw" wins
// over whatever was found.
std::optional<QString> profileFileFromEnvironment(const std::optional<QString>& profileFileOverride);

// The rule above for a given environment and shared folder.
std::optional<QString> resolveProfileFile(const std::optional<QString>& profileFileOverride,
    const QProcessEnvironment& environment, const QString& sharedFolder);

// The folder the profile files go into, as an absolute path without a trailing "/": the path
// itself when it ends in "/" and its last part has no extension, otherwise its parent. Relative
// paths resolve against the current directory.
QString profileDirectory(const QString& profileFile);

// Creates the profile directory (a failure is logged and otherwise ignored) and hands the file
// name to the runtime. True exactly when a runtime took it.
bool configure(const QString& profileFile);

// Writes the runtime's counter buffer to "buffer-<pid>.profraw" in the profile directory.
BufferProfileWriteResult writeBufferProfile(const QString& profileFile);

// Whether any file below the profile directory, at any depth, ends in ".profraw".
bool hasRawProfile(const QString& profileFile);

// One flush, as described above; true when a profile was written. Never throws.
bool writeFile(const std::optional<QString>& profileFileOverride);

// The names of this process's files in the profile directory.
QString bufferFileName();
QString flushedMarkerFileName();
QString diagnosticsFileName();

} // namespace AXTestSupport::UITestCoverageProfile

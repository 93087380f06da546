#pragma once

#include <QByteArray>
#include <QString>

// Reading and writing whole files in tests and benchmarks.
namespace Platform::testing {

// The whole content of the file at `path`; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Writes `bytes` to the file at `path`, replacing it, after making its folder. Throws
// std::runtime_error naming the path when that fails, which fails the test that called it.
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace Platform::testing

#pragma once

#include <QByteArray>
#include <QString>

// protoc as an independent reader and writer of our messages: it reads the same schema files
// and knows nothing of our code. `mode` is "decode" (bytes in, text form out) or "encode"
// (text form in, bytes out); `type` is the full message name and `file` the schema file that
// declares it. Test expectations fail when protoc cannot be started or reports an error.
QByteArray runProtoc(const QString& mode, const QString& type, const QString& file, const QByteArray& input);

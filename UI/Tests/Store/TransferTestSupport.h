#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <QCoro/QCoroTask>

namespace corvia::testing {

// The whole content of a file; empty when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets `done` once `task` has finished, so a test can go on while the task waits. A plain
// function: g++ 12 mishandles coroutine lambdas that take parameters by value.
inline QCoro::Task<> markWhenDone(QCoro::Task<> task, bool& done)
{
    co_await task;
    done = true;
}

} // namespace corvia::testing

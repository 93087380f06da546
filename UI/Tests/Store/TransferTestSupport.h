#pragma once

#include "TestFiles.h"

#include <QCoro/QCoroTask>

namespace corvia::testing {

using Platform::testing::readFile;

// Sets `done` once `task` has finished, so a test can go on while the task waits. A plain
// function: g++ 12 mishandles coroutine lambdas that take parameters by value.
inline QCoro::Task<> markWhenDone(QCoro::Task<> task, bool& done)
{
    co_await task;
    done = true;
}

} // namespace corvia::testing

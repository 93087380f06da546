#pragma once

// Included by exactly one file of each fuzzer that decodes messages.
#include <google/protobuf/stubs/logging.h>

// Invalid UTF-8 in a string field is an input like any other here, and protobuf logs every
// refusal of one; the logging would cost more time than the decoding.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

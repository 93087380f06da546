#pragma once

#include <cstdint>

// The only way this code reaches the coverage-profile runtime that a build made with
// -fprofile-instr-generate links in. The runtime's entry points are imported weakly: in a build
// without it they resolve to null, and each shim answers with its failure value instead of
// calling through.
extern "C" {

// Hands the runtime the file name pattern for its own dump. The runtime keeps the pointer, so
// the string must stay allocated for the rest of the process. 1 when the runtime took it, 0
// without a runtime.
int TrevikLLVMProfileSetFilename(const char* fileName);

// Makes the runtime write its profile to the configured file: its result (0 is success), or -1
// without a runtime.
int TrevikLLVMProfileDump(void);

// The number of bytes the runtime's counter buffer needs, or 0 without a runtime.
uint64_t TrevikLLVMProfileGetSizeForBuffer(void);

// Fills `buffer` (of the size above) with the runtime's counters: its result (0 is success), or
// -1 without a runtime.
int TrevikLLVMProfileWriteBuffer(char* buffer);

} // extern "C"

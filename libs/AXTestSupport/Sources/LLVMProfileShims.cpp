/*
 * Forwards each shim to the coverage runtime only after checking that its weak symbol was linked
 * in.
 */
#include "LLVMProfileShims.h"

// The runtime's entry points. Weak undefined symbols stay null when nothing defines them.
extern "C" {
__attribute__((weak)) void __llvm_profile_set_filename(const char*);
__attribute__((weak)) int __llvm_profile_dump(void);
__attribute__((weak)) uint64_t __llvm_profile_get_size_for_buffer(void);
__attribute__((weak)) int __llvm_profile_write_buffer(char*);
}

extern "C" int TrevikLLVMProfileSetFilename(const char* fileName)
{
    // The address of an undefined weak function is null, so this check must come before the call,
    // or the call would jump through null.
    if (!&__llvm_profile_set_filename)
        return 0;
    __llvm_profile_set_filename(fileName);
    return 1;
}

extern "C" int TrevikLLVMProfileDump(void)
{
    if (!&__llvm_profile_dump)
        return -1;
    return __llvm_profile_dump();
}

extern "C" uint64_t TrevikLLVMProfileGetSizeForBuffer(void)
{
    if (!&__llvm_profile_get_size_for_buffer)
        return 0;
    return __llvm_profile_get_size_for_buffer();
}

extern "C" int TrevikLLVMProfileWriteBuffer(char* buffer)
{
    if (!&__llvm_profile_write_buffer)
        return -1;
    return __llvm_profile_write_buffer(buffer);
}

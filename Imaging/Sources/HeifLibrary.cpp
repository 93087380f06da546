/*
 * Loads libheif at run time with dlopen and fills a HeifLibrary with one pointer for each function
 * in CORVIA_HEIF_FUNCTIONS. loaded() does this once per process and keeps the outcome, failure
 * included; get() turns a missing library into an error message naming the file.
 */
#include "HeifLibrary.h"

#include "PhotoError.h"

#include <dlfcn.h>

namespace corvia {

const char* const HeifLibrary::file = CORVIA_LIBHEIF_FILE;

std::optional<HeifLibrary> HeifLibrary::load(const char* file)
{
    // RTLD_NOW binds every symbol up front, so a library with unresolved dependencies fails here
    // rather than on a later call.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return std::nullopt;
    HeifLibrary library;
    bool complete = true;
// Any null lookup clears `complete`, so a partial table is never returned.
#define CORVIA_HEIF_RESOLVE(name)                                                                                      \
    library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                          \
    complete = complete && library.name;
    CORVIA_HEIF_FUNCTIONS(CORVIA_HEIF_RESOLVE)
#undef CORVIA_HEIF_RESOLVE
    if (!complete) {
        dlclose(handle);
        return std::nullopt;
    }
    // The handle is left open, so the resolved pointers stay valid for the rest of the process.
    return library;
}

const HeifLibrary* HeifLibrary::loaded()
{
    // Looked up once: a machine without libheif stays without it while the application runs.
    static const std::optional<HeifLibrary> library = load(file);
    return library ? &*library : nullptr;
}

const HeifLibrary& HeifLibrary::get()
{
    const HeifLibrary* library = loaded();
    if (!library)
        throw PhotoError::processing(QStringLiteral(
            "HEIC and HEIF photos cannot be opened: the libheif library (%1) is not installed on this computer.")
                                         .arg(QString::fromUtf8(file)));
    return *library;
}

} // namespace corvia

#pragma once

#include <libheif/heif.h>

#include <optional>

namespace corvia {

// The functions of libheif that HeifDecoder calls, looked up in the library when the first HEIF
// file is read rather than linked: libheif brings its codecs along (HEVC, AV1 both ways, x265),
// whose loading and start-up every process linking the image module would otherwise pay before
// its first render, photo library or not. Each entry has the type the header declares.
#define CORVIA_HEIF_FUNCTIONS(X)                                                                                       \
    X(heif_check_filetype)                                                                                             \
    X(heif_context_alloc)                                                                                              \
    X(heif_context_free)                                                                                               \
    X(heif_context_set_maximum_image_size_limit)                                                                       \
    X(heif_context_read_from_memory_without_copy)                                                                      \
    X(heif_context_get_primary_image_handle)                                                                           \
    X(heif_image_handle_release)                                                                                       \
    X(heif_image_handle_get_width)                                                                                     \
    X(heif_image_handle_get_height)                                                                                    \
    X(heif_image_handle_get_luma_bits_per_pixel)                                                                       \
    X(heif_image_handle_is_premultiplied_alpha)                                                                        \
    X(heif_image_handle_get_color_profile_type)                                                                        \
    X(heif_image_handle_get_raw_color_profile_size)                                                                    \
    X(heif_image_handle_get_raw_color_profile)                                                                         \
    X(heif_image_handle_get_nclx_color_profile)                                                                        \
    X(heif_nclx_color_profile_free)                                                                                    \
    X(heif_decoding_options_alloc)                                                                                     \
    X(heif_decoding_options_free)                                                                                      \
    X(heif_decode_image)                                                                                               \
    X(heif_image_release)                                                                                              \
    X(heif_image_get_plane_readonly)                                                                                   \
    X(heif_image_get_width)                                                                                            \
    X(heif_image_get_height)

struct HeifLibrary {
#define CORVIA_HEIF_MEMBER(name) decltype(&::name) name = nullptr;
    CORVIA_HEIF_FUNCTIONS(CORVIA_HEIF_MEMBER)
#undef CORVIA_HEIF_MEMBER

    // The shared object to load: the runtime name of the libheif the module was built against.
    static const char* const file;

    // The library in `file`, loaded on the first call and kept for the process's life; null when
    // it cannot be loaded or lacks one of the functions.
    static const HeifLibrary* loaded();

    // The same, or PhotoError::processing saying that libheif is missing.
    static const HeifLibrary& get();

    // Every function of the library in `file`, or none when it cannot be loaded or lacks one
    // of them (it is then unloaded again).
    static std::optional<HeifLibrary> load(const char* file);
};

} // namespace corvia

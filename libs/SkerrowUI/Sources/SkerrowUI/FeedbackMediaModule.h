#pragma once

#include "FeedbackPick.h"
#include "TestTrace.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace SkerrowUI::FeedbackMedia {

// The code that reads and writes pictures and movies (exiv2, libheif, FFmpeg) lives in a module
// of its own, loaded the first time a pick is prepared or an attachment is shown at full size.
// Those libraries bring dozens of codec libraries with them, and every start of the application
// would otherwise pay for loading and relocating them although most sessions never attach a
// file to a report. The module is built from the same sources with the same compiler, so its
// entry points take and return our own types.
using PrepareImageEntry = Result (*)(const FeedbackPick&, const FeedbackFiles::Directory&);
using PrepareVideoEntry
    = Result (*)(const FeedbackPick&, const FeedbackFiles::Directory&, const Observability::TestTrace&);
using FullImageEntry = QImage (*)(const QString&, int);

// Each entry point: the member holding it, the symbol the module exports, its type.
#define SKERROW_MEDIA_FUNCTIONS(X)                                                                                     \
    X(prepareImage, skerrow_media_prepare_image, PrepareImageEntry)                                                    \
    X(prepareVideo, skerrow_media_prepare_video, PrepareVideoEntry)                                                    \
    X(fullImage, skerrow_media_full_image, FullImageEntry)

struct MediaModule {
#define SKERROW_MEDIA_MEMBER(member, symbol, type) type member = nullptr;
    SKERROW_MEDIA_FUNCTIONS(SKERROW_MEDIA_MEMBER)
#undef SKERROW_MEDIA_MEMBER

    // The module's file name.
    static const char* const fileName;

    // Where the module is looked for, in order: beside the installed libraries (relative to the
    // running program), then in the build tree it was built in.
    static QStringList places();

    // The first module in `places` that loads, loaded on the first call and kept for the
    // process's life; null when none loads (a warning then names the places tried).
    static const MediaModule* loaded();

    // The module in `file` with every entry point, or none (with `error` set, when given) when it
    // can't be loaded or lacks one of them; it is then unloaded again.
    static std::optional<MediaModule> load(const QString& file, QString* error = nullptr);
};

} // namespace SkerrowUI::FeedbackMedia

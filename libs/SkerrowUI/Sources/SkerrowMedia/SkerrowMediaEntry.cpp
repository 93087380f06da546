#include "FeedbackImagePath.h"
#include "FeedbackMediaModule.h"

#include <type_traits>

// The entry points FeedbackMediaModule looks up; everything else in the module stays hidden, so
// the module's copies of our code never stand in for the program's own.
using namespace SkerrowUI;
using namespace SkerrowUI::FeedbackMedia;

#define SKERROW_MEDIA_EXPORT extern "C" __attribute__((visibility("default")))

SKERROW_MEDIA_EXPORT Result skerrow_media_prepare_image(const FeedbackPick& pick, const FeedbackFiles::Directory& into)
{
    return prepareImage(pick, into);
}

SKERROW_MEDIA_EXPORT Result skerrow_media_prepare_video(
    const FeedbackPick& pick, const FeedbackFiles::Directory& into, const Observability::TestTrace& trace)
{
    return prepareVideo(pick, into, trace);
}

SKERROW_MEDIA_EXPORT QImage skerrow_media_full_image(const QString& path, int maxPixels)
{
    const std::optional<Picture> picture = Picture::open(path);
    return picture ? fullImage(*picture, maxPixels) : QImage();
}

// Each entry has the type the loader expects.
#define SKERROW_MEDIA_CHECK(member, symbol, type) static_assert(std::is_same_v<decltype(&symbol), type>);
SKERROW_MEDIA_FUNCTIONS(SKERROW_MEDIA_CHECK)
#undef SKERROW_MEDIA_CHECK

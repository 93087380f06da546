#pragma once

#include "PhotoError.h"

#include <opencv2/core/mat.hpp>

#include <stop_token>

namespace corvia {

// Finds the foreground subject of a photo and answers with its coverage mask. The processor
// talks to detection only through this interface, so a better model (a trained segmentation
// network, say) can take the place of the classical detector without touching the cut-out.
class SubjectMaskDetecting {
public:
    virtual ~SubjectMaskDetecting() = default;

    // `rgba` is the photo in the module's layout (8-bit RGBA, premultiplied, rows top to
    // bottom), opaque or nearly so. The answer is an 8-bit single-channel mask of the same size:
    // 255 where the subject is, 0 where the background is, values between on soft edges.
    // Throws PhotoError::noSubject when the photo holds no subject that can be told apart from
    // its background, PhotoError::processing with the "unavailable" text when detection cannot
    // run on this photo at all, and Platform::CancellationError when `token` asks to stop.
    virtual cv::Mat detect(const cv::Mat& rgba, const std::stop_token& token) const = 0;

    // The error of a detector that cannot run on a photo; the user is sent to the Edges tool.
    static PhotoError unavailable()
    {
        return PhotoError::processing(QStringLiteral(
            "Automatic subject selection is unavailable for this photo. Use Edges to erase the background by hand."));
    }
};

} // namespace corvia

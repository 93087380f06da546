#pragma once

#include <QRectF>

#include <opencv2/core/mat.hpp>

namespace corvia {

// The shadow a placed subject casts on the surface it stands on, made of two black silhouettes of
// the subject: a contact shadow, squashed to 8% of the subject's height about its bottom edge,
// lowered by 2% of that height and blurred by 1% of the canvas width, at opacity
// min(0.85 × amount, 1); and a soft shadow, the whole silhouette lowered by 1.2% of the canvas
// height and blurred by 3% of the canvas width, at opacity 0.3 × amount. The contact shadow lies
// over the soft one and the subject over both. Blur radii are Gaussian standard deviations.
//
// The blurs are wide and smooth, so the silhouettes are blurred at a reduced resolution (a few
// pixels per standard deviation) and scaled back up; that costs a small fraction of a blur at
// full size and looks the same.
struct SubjectShadow {
    double amount = 0;

    // Puts the shadow under the subject already drawn in `layer` (8-bit premultiplied RGBA, the
    // whole canvas, transparent around the subject). `visible` is the part of the canvas the
    // subject's pixels lie in; `placed` is the subject's whole extent, which may reach past the
    // canvas (its bottom edge and height fix the contact shadow). Parts of the subject outside
    // the canvas cast no shadow.
    void castUnder(cv::Mat& layer, const cv::Rect& visible, const QRectF& placed) const;
};

} // namespace corvia

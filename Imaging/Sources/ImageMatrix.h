#pragma once

#include <QImage>

#include <opencv2/core/mat.hpp>

#include <cstddef>

namespace corvia {

// OpenCV's view of a 32-bit image's pixels, without a copy: writes through the view change the
// image. The image must outlive the view and keep its format.
inline cv::Mat matrixOf(QImage& image)
{
    return cv::Mat(image.height(), image.width(), CV_8UC4, image.bits(), std::size_t(image.bytesPerLine()));
}

// The read-only counterpart; callers only read through it.
inline cv::Mat matrixOf(const QImage& image)
{
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
        std::size_t(image.bytesPerLine()));
}

} // namespace corvia

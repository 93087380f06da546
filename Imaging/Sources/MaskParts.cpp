/*
 * Keeps the connected parts of a mask that a seed reaches: partsTouching labels the mask's
 * eight-connected parts and marks those under any seed pixel, and selectedParts maps labels back
 * to a 0/255 mask; pictureFrame gives a border seed.
 */
#include "MaskParts.h"

#include <opencv2/imgproc.hpp>

namespace corvia {

cv::Mat selectedParts(const cv::Mat& labels, const std::vector<unsigned char>& selected)
{
    cv::Mat mask(labels.size(), CV_8U);
    for (int y = 0; y < labels.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        auto* out = mask.ptr<unsigned char>(y);
        for (int x = 0; x < labels.cols; ++x)
            out[x] = selected[label[x]];
    }
    return mask;
}

cv::Mat partsTouching(const cv::Mat& mask, const cv::Mat& seed)
{
    cv::Mat labels;
    const int count = cv::connectedComponents(mask, labels, 8, CV_32S);
    std::vector<unsigned char> reached(count, 0);
    for (int y = 0; y < mask.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        const auto* touching = seed.ptr<unsigned char>(y);
        for (int x = 0; x < mask.cols; ++x) {
            // Label 0 is the unmasked background, so seeds outside the mask select nothing.
            if (touching[x] && label[x] > 0)
                reached[label[x]] = 255;
        }
    }
    return selectedParts(labels, reached);
}

cv::Mat pictureFrame(cv::Size size)
{
    cv::Mat frame(size, CV_8U, cv::Scalar(255));
    // At 2 pixels or fewer across, every pixel is frame.
    if (size.width > 2 && size.height > 2)
        frame(cv::Rect(1, 1, size.width - 2, size.height - 2)).setTo(0);
    return frame;
}

} // namespace corvia

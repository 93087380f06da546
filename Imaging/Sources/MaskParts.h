#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace corvia {

// A mask of the connected parts (numbered in `labels`, CV_32S) whose entry in `selected` is 255.
cv::Mat selectedParts(const cv::Mat& labels, const std::vector<unsigned char>& selected);

// The connected parts of `mask` (eight-connected) that touch `seed` (both CV_8U).
cv::Mat partsTouching(const cv::Mat& mask, const cv::Mat& seed);

// The one-pixel frame round a picture of `size` (CV_8U): what reaches the frame is open to the
// backdrop round the product.
cv::Mat pictureFrame(cv::Size size);

} // namespace corvia

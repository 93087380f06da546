#include "SubjectShade.h"

#include "MaskParts.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvia {

cv::Mat shadeRimOf(const cv::Mat& parts, const cv::Mat& subject, const cv::Mat& backdrop, const cv::Mat& rgb,
    const ShadeRimLimits& limits)
{
    CV_Assert(parts.type() == CV_8U && subject.type() == CV_8U && backdrop.type() == CV_8U && rgb.type() == CV_8UC3);
    cv::Mat rim = cv::Mat::zeros(parts.size(), CV_8U);
    if (cv::countNonZero(parts) == 0)
        return rim;
    const int reach = limits.backdropReach;
    cv::Rect box = cv::boundingRect(parts);
    box = cv::Rect(box.x - reach - 1, box.y - reach - 1, box.width + 2 * reach + 2, box.height + 2 * reach + 2)
        & cv::Rect(cv::Point(), parts.size());

    // The backdrop's colour around each pixel: the sum of the backdrop's colours within reach (the
    // direction is all that matters).
    cv::Mat colour;
    rgb(box).convertTo(colour, CV_32FC3);
    cv::Mat backdropColour = cv::Mat::zeros(box.size(), CV_32FC3);
    colour.copyTo(backdropColour, backdrop(box));
    cv::boxFilter(backdropColour, backdropColour, -1, cv::Size(2 * reach + 1, 2 * reach + 1), cv::Point(-1, -1), false,
        cv::BORDER_CONSTANT);

    const float cosine = float(std::cos(limits.shadeAngle * CV_PI / 180.0));
    cv::Mat shade = cv::Mat::zeros(box.size(), CV_8U);
    for (int y = 0; y < box.height; ++y) {
        const auto* inPart = parts.ptr<unsigned char>(box.y + y) + box.x;
        const auto* pixel = colour.ptr<cv::Vec3f>(y);
        const auto* reference = backdropColour.ptr<cv::Vec3f>(y);
        auto* out = shade.ptr<unsigned char>(y);
        for (int x = 0; x < box.width; ++x) {
            if (!inPart[x])
                continue;
            const float lengths = float(cv::norm(pixel[x]) * cv::norm(reference[x]));
            if (lengths > 0.0f && pixel[x].dot(reference[x]) >= cosine * lengths)
                out[x] = 255;
        }
    }

    // Only along the underside of what the answers hold, where a product's shadow falls: within
    // reach of the lowest of it in each column.
    const int underside = std::max(1, int(std::lround(limits.underside * std::min(parts.cols, parts.rows))));
    for (int x = 0; x < box.width; ++x) {
        int lowest = -1;
        for (int y = parts.rows - 1; y >= 0 && lowest < 0; --y) {
            if (subject.at<unsigned char>(y, box.x + x))
                lowest = y;
        }
        for (int y = 0; y < box.height; ++y) {
            if (box.y + y < lowest - underside)
                shade.at<unsigned char>(y, x) = 0;
        }
    }

    // Only the shade that reaches the open backdrop through more shade: the rim, not a grey patch
    // within a product.
    cv::Mat nearBackdrop;
    cv::dilate(backdrop(box), nearBackdrop, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    cv::Mat rimInBox = rim(box);
    partsTouching(shade, nearBackdrop).copyTo(rimInBox);

    // A rim is a band along a part; where it is half of the part or more, the part is shade itself,
    // with only the mixed pixels of the product's edge left beside it, and stays whole.
    cv::Mat partLabels;
    const int partCount = cv::connectedComponents(parts(box), partLabels, 8, CV_32S);
    std::vector<int> area(partCount, 0), shaded(partCount, 0);
    for (int y = 0; y < box.height; ++y) {
        const int* label = partLabels.ptr<int>(y);
        const auto* inRim = rimInBox.ptr<unsigned char>(y);
        for (int x = 0; x < box.width; ++x) {
            ++area[label[x]];
            shaded[label[x]] += inRim[x] ? 1 : 0;
        }
    }
    for (int y = 0; y < box.height; ++y) {
        const int* label = partLabels.ptr<int>(y);
        auto* out = rimInBox.ptr<unsigned char>(y);
        for (int x = 0; x < box.width; ++x) {
            if (out[x] && 2 * shaded[label[x]] >= area[label[x]])
                out[x] = 0;
        }
    }
    return rim;
}

} // namespace corvia

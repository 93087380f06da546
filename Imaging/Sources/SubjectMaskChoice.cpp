/*
 * Decides which parts that one cut-out answer holds beyond the other are worth keeping. Each part
 * chooser labels the 8-connected parts of a CV_8U mask with connectedComponentsWithStats, measures
 * each part only inside its bounding box from partBox, and paints the parts that pass into a fresh
 * zeroed mask as 255. The tests are a sharp edge towards the open backdrop, thinness with a far
 * reach, a hue that no shade of the backdrop has, enclosure with contrast, enclosure with a sure
 * network, and a long thin part the network sees. sharpEdgedParts reads the maps from edgeWidths,
 * which must be computed on a picture of the same size as its masks.
 */
#include "SubjectMaskChoice.h"

#include "MaskParts.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvia {

namespace {

// Takes the upper middle element and reorders `values` in place; for {4, 1, 3, 2} it returns the
// element at index 2 of the sorted order, which is 3.
float median(std::vector<float>& values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Part `label`'s box from connectedComponentsWithStats' `stats`, `margin` pixels wider all round,
// within a picture of `size`.
cv::Rect partBox(const cv::Mat& stats, int label, cv::Size size, int margin)
{
    // The widened box is clipped to the picture. A part at left 0 and width 5, with a margin of 1,
    // gives x = −1 and width 7, which is cut to x = 0 and width 6.
    return cv::Rect(stats.at<int>(label, cv::CC_STAT_LEFT) - margin, stats.at<int>(label, cv::CC_STAT_TOP) - margin,
               stats.at<int>(label, cv::CC_STAT_WIDTH) + 2 * margin,
               stats.at<int>(label, cv::CC_STAT_HEIGHT) + 2 * margin)
        & cv::Rect(cv::Point(), size);
}

// The part's box one pixel wider all round (for its outline): each part is measured within it.
cv::Rect partBox(const cv::Mat& stats, int label, cv::Size size)
{
    return partBox(stats, label, size, 1);
}

// How far the deepest pixel of `part` lies from its edge.
double thickness(const cv::Mat& part)
{
    // distanceTransform gives each part pixel its distance to the nearest zero pixel in the box,
    // and the largest of these is kept. A strip 5 pixels wide has its middle column 3 from the
    // zeros on either side, so it gives 3.
    cv::Mat depth;
    cv::distanceTransform(part, depth, cv::DIST_L2, 3);
    double thickest = 0.0;
    cv::minMaxLoc(depth, nullptr, &thickest);
    return thickest;
}

} // namespace

// The ratio of step height to slope gives the width. An edge that rises 40 Lab units over 2 pixels
// has a gradient of about 20 per pixel and a range of 40, so its width is 2.
EdgeWidths edgeWidths(const cv::Mat& rgb)
{
    // Only enough blur to quiet sensor noise: more would widen every edge alike.
    constexpr double blur = 0.5;
    constexpr int reach = 4;
    cv::Mat lab;
    // Scaling to 0..1 gives float Lab with L in 0..100, the units in which the limits' steps are
    // set.
    rgb.convertTo(lab, CV_32FC3, 1.0 / 255.0);
    cv::cvtColor(lab, lab, cv::COLOR_RGB2Lab);
    cv::GaussianBlur(lab, lab, cv::Size(0, 0), blur);
    cv::Mat channels[3];
    cv::split(lab, channels);
    const cv::Mat window = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1));
    cv::Mat gradient = cv::Mat::zeros(rgb.size(), CV_32F);
    cv::Mat range = cv::Mat::zeros(rgb.size(), CV_32F);
    for (const cv::Mat& channel : channels) {
        cv::Mat dx, dy, high, low;
        // Sobel's 3 × 3 kernels sum to 8 across the step: divided by it, a change per pixel.
        cv::Sobel(channel, dx, CV_32F, 1, 0, 3, 1.0 / 8.0);
        cv::Sobel(channel, dy, CV_32F, 0, 1, 3, 1.0 / 8.0);
        // The channels are combined as a Euclidean norm, so gradient and range are colour
        // distances in Lab and not per-channel values.
        gradient += dx.mul(dx) + dy.mul(dy);
        cv::dilate(channel, high, window);
        cv::erode(channel, low, window);
        const cv::Mat span = high - low;
        range += span.mul(span);
    }
    cv::sqrt(gradient, gradient);
    cv::sqrt(range, range);
    // An edge found a pixel beside where an answer put it is the same edge.
    cv::dilate(gradient, gradient, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    EdgeWidths widths;
    // A flat area's gradient is floored at 0.5 to avoid dividing by zero. Its width then comes out
    // as twice its small range, and its small step keeps it out of sharpEdgedParts anyway.
    cv::divide(range, cv::max(gradient, 0.5), widths.width);
    widths.step = range;
    return widths;
}

cv::Mat sharpEdgedParts(
    const cv::Mat& extra, const cv::Mat& subject, const EdgeWidths& widths, const SharpPartLimits& limits)
{
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(extra, labels, stats, centroids, 8, CV_32S);
    cv::Mat selected = cv::Mat::zeros(extra.size(), CV_8U);
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat nearOutside;
    // nearOutside marks the open backdrop (what neither mask holds) widened by one pixel, so part
    // pixels under it are the ones that border that backdrop.
    cv::dilate(~(extra | subject), nearOutside, square);
    // A part as thick as the limit is at least a disc of that radius.
    const double smallest = 3.0 * limits.minimumThickness * limits.minimumThickness;
    for (int i = 1; i < count; ++i) {
        // With the default thickness of 3 this skips parts under 27 pixels before the distance
        // transform is run.
        if (stats.at<int>(i, cv::CC_STAT_AREA) < smallest)
            continue;
        const cv::Rect box = partBox(stats, i, extra.size());
        const cv::Mat part = labels(box) == i;
        if (thickness(part) < limits.minimumThickness)
            continue;
        cv::Mat inner;
        cv::erode(part, inner, square);
        // The outline is the part minus its 3×3 erosion, which is its one-pixel boundary.
        const int outline = cv::countNonZero(part & ~inner);
        const cv::Mat facing = part & nearOutside(box);
        const int facingCount = cv::countNonZero(facing);
        // With outsideShare 0.1, a part whose outline has 200 pixels needs at least 20 pixels
        // facing the backdrop.
        if (facingCount < 3 || facingCount < limits.outsideShare * outline)
            continue;
        std::vector<float> width, step;
        width.reserve(facingCount);
        step.reserve(facingCount);
        for (int y = 0; y < facing.rows; ++y) {
            const auto* on = facing.ptr<unsigned char>(y);
            // The width and step maps are read at the box's offsets, so they must have the same
            // size as `extra`.
            const float* w = widths.width.ptr<float>(box.y + y) + box.x;
            const float* s = widths.step.ptr<float>(box.y + y) + box.x;
            for (int x = 0; x < facing.cols; ++x) {
                if (on[x]) {
                    width.push_back(w[x]);
                    step.push_back(s[x]);
                }
            }
        }
        // Both medians are taken over the facing pixels only; the part's edges against the product
        // do not count.
        if (median(width) <= limits.sharpWidth && median(step) >= limits.minimumStep)
            selected(box).setTo(255, part);
    }
    return selected;
}

cv::Mat thinPartsReachingOut(const cv::Mat& extra, const cv::Mat& other, const ThinPartLimits& limits)
{
    // Fewer pixels than this are a speck, not a part.
    constexpr int smallest = 10;
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(extra, labels, stats, centroids, 8, CV_32S);
    cv::Mat selected = cv::Mat::zeros(extra.size(), CV_8U);
    if (count <= 1)
        return selected;
    cv::Mat beyond;
    // `beyond` holds each pixel's distance to the nearest pixel of `other`, so how far a part
    // reaches is the largest of these over its pixels.
    cv::distanceTransform(~other, beyond, cv::DIST_L2, 3);
    for (int i = 1; i < count; ++i) {
        if (stats.at<int>(i, cv::CC_STAT_AREA) < smallest)
            continue;
        const cv::Rect box = partBox(stats, i, extra.size());
        const cv::Mat part = labels(box) == i;
        double reach = 0.0;
        cv::minMaxLoc(beyond(box), nullptr, &reach, nullptr, nullptr, part);
        // A 2-pixel cable running 12 pixels beyond `other` passes the defaults, with thickness at
        // most 2 and a reach of 12 or more.
        if (thickness(part) <= limits.maximumThickness && reach >= limits.minimumReach)
            selected(box).setTo(255, part);
    }
    return selected;
}

cv::Mat partsUnlikeTheBackdropsShade(
    const cv::Mat& parts, const cv::Mat& backdrop, const cv::Mat& rgb, const ShadeLimits& limits)
{
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(parts, labels, stats, centroids, 8, CV_32S);
    cv::Mat selected = cv::Mat::zeros(parts.size(), CV_8U);
    const int reach = limits.backdropReach;
    const cv::Mat window = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1));
    // Normalises to unit length, so a pixel and its darker shade give the same direction. A black
    // pixel gives the zero vector, which lies at 90° from any reference.
    auto direction = [](const cv::Vec3b& pixel) {
        const cv::Vec3f colour(pixel[0], pixel[1], pixel[2]);
        const float length = float(cv::norm(colour));
        return length > 0.0f ? cv::Vec3f(colour / length) : cv::Vec3f();
    };
    for (int i = 1; i < count; ++i) {
        // The box is widened by the reach so that the dilated window stays inside it around the
        // part.
        const cv::Rect box = partBox(stats, i, parts.size(), reach);
        const cv::Mat part = labels(box) == i;
        cv::Mat near;
        cv::dilate(part, near, window);
        near &= backdrop(box);
        if (cv::countNonZero(near) == 0)
            continue;
        std::vector<float> components[3];
        for (int y = 0; y < box.height; ++y) {
            const auto* on = near.ptr<unsigned char>(y);
            const auto* pixel = rgb.ptr<cv::Vec3b>(box.y + y) + box.x;
            for (int x = 0; x < box.width; ++x) {
                if (on[x]) {
                    const cv::Vec3f d = direction(pixel[x]);
                    for (int c = 0; c < 3; ++c)
                        components[c].push_back(d[c]);
                }
            }
        }
        cv::Vec3f reference(median(components[0]), median(components[1]), median(components[2]));
        // Medians taken per component are not a unit vector, so the reference is normalised again
        // before dot products are taken.
        reference /= std::max(1e-6f, float(cv::norm(reference)));
        std::vector<float> angles;
        for (int y = 0; y < box.height; ++y) {
            const auto* on = part.ptr<unsigned char>(y);
            const auto* pixel = rgb.ptr<cv::Vec3b>(box.y + y) + box.x;
            for (int x = 0; x < box.width; ++x) {
                if (on[x])
                    angles.push_back(std::acos(std::clamp(direction(pixel[x]).dot(reference), -1.0f, 1.0f)));
            }
        }
        // Against a grey backdrop, a pixel of (120, 100, 80) has a dot product of about 0.987 with
        // the grey direction, about 9°, so it is kept at the default of 4°; (100, 100, 100) lies
        // at 0°.
        if (median(angles) * 180.0 / CV_PI >= limits.minimumAngle)
            selected(box).setTo(255, part);
    }
    return selected;
}

cv::Mat enclosedPartsStandingOut(
    const cv::Mat& extra, const cv::Mat& subject, const cv::Mat& rgb, double minimumContrast)
{
    // How far around a hole the backdrop it is compared with may lie: beyond the product's edge,
    // for a hole in the middle of a product of a fair size.
    constexpr int reach = 30;
    // A shadow darkens the backdrop without changing its hue: darkening counts for this share.
    constexpr float shadeWeight = 0.3f;
    const cv::Mat backdrop = ~(extra | subject);
    cv::Mat open;
    cv::dilate(backdrop, open, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    // A part touching this widened backdrop or the frame pixels is not enclosed and is skipped
    // below.
    open |= pictureFrame(open.size());
    cv::Mat lab;
    rgb.convertTo(lab, CV_32FC3, 1.0 / 255.0);
    cv::cvtColor(lab, lab, cv::COLOR_RGB2Lab);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(extra, labels, stats, centroids, 8, CV_32S);
    cv::Mat selected = cv::Mat::zeros(extra.size(), CV_8U);
    const cv::Mat window = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1));
    for (int i = 1; i < count; ++i) {
        const cv::Rect box = partBox(stats, i, extra.size(), reach);
        const cv::Mat part = labels(box) == i;
        if (cv::countNonZero(part & open(box)) > 0)
            continue;
        cv::Mat near;
        cv::dilate(part, near, window);
        near &= backdrop(box);
        if (cv::countNonZero(near) == 0)
            continue;
        std::vector<float> channels[3];
        for (int y = 0; y < box.height; ++y) {
            const auto* on = near.ptr<unsigned char>(y);
            const auto* pixel = lab.ptr<cv::Vec3f>(box.y + y) + box.x;
            for (int x = 0; x < box.width; ++x)
                if (on[x])
                    for (int c = 0; c < 3; ++c)
                        channels[c].push_back(pixel[x][c]);
        }
        // The reference is the median Lab colour of the backdrop within 30 pixels of the part,
        // taken per channel.
        const cv::Vec3f reference(median(channels[0]), median(channels[1]), median(channels[2]));
        std::vector<float> distances;
        for (int y = 0; y < box.height; ++y) {
            const auto* on = part.ptr<unsigned char>(y);
            const auto* pixel = lab.ptr<cv::Vec3f>(box.y + y) + box.x;
            for (int x = 0; x < box.width; ++x) {
                if (on[x]) {
                    cv::Vec3f d = pixel[x] - reference;
                    // A hole 20 L units darker than the backdrop, with the same hue, scores 6 and
                    // not 20, so it stays below a contrast of 10; lettering 20 units paler scores
                    // 20.
                    if (d[0] < 0.0f)
                        d[0] *= shadeWeight;
                    distances.push_back(float(cv::norm(d)));
                }
            }
        }
        if (median(distances) >= minimumContrast)
            selected(box).setTo(255, part);
    }
    return selected;
}

cv::Mat enclosedPartsTheNetworkIsSureOf(
    const cv::Mat& extra, const cv::Mat& subject, const cv::Mat& probability, double sure)
{
    cv::Mat selected = cv::Mat::zeros(extra.size(), CV_8U);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(extra, labels, stats, centroids, 8, CV_32S);
    if (count <= 1)
        return selected;
    // The backdrop round the product: what neither holds, as far as it reaches the frame.
    const cv::Mat frame = pictureFrame(extra.size());
    cv::Mat outside;
    // Only the backdrop that partsTouching keeps for the frame counts as outside, widened by a
    // pixel. A hole that both answers leave inside the product does not stop a part from being
    // enclosed.
    cv::dilate(
        partsTouching(~(extra | subject), frame), outside, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    outside |= frame;
    for (int i = 1; i < count; ++i) {
        const cv::Rect box = partBox(stats, i, extra.size());
        const cv::Mat part = labels(box) == i;
        if (cv::countNonZero(part & outside(box)) > 0)
            continue;
        double least = 0.0;
        // The least probability over the part's pixels decides, so a single pixel at 0.85 rejects
        // the part when `sure` is 0.9.
        cv::minMaxLoc(probability(box), &least, nullptr, nullptr, nullptr, part);
        if (least >= sure)
            selected(box).setTo(255, part);
    }
    return selected;
}

cv::Mat thinPartsTheNetworkSees(
    const cv::Mat& subject, const cv::Mat& probability, const cv::Mat& standing, const SeenThinPartLimits& limits)
{
    // Fewer pixels than this are a speck, not a part.
    constexpr int smallest = 10;
    cv::Mat labels, stats, centroids;
    // Candidates are the pixels at or above `seen` that the subject lacks; comparing the CV_32F
    // map gives a CV_8U mask.
    const int count = cv::connectedComponentsWithStats(
        (probability >= limits.seen) & ~subject, labels, stats, centroids, 8, CV_32S);
    cv::Mat selected = cv::Mat::zeros(subject.size(), CV_8U);
    if (count <= 1)
        return selected;
    cv::Mat nearSubject, beyond;
    cv::dilate(subject, nearSubject, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    cv::distanceTransform(~subject, beyond, cv::DIST_L2, 3);
    for (int i = 1; i < count; ++i) {
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        if (area < smallest)
            continue;
        const cv::Rect box = partBox(stats, i, subject.size());
        const cv::Mat part = labels(box) == i;
        // A part must touch the subject within one pixel, so a detached blob the network sees is
        // not added.
        if (cv::countNonZero(part & nearSubject(box)) == 0)
            continue;
        double reach = 0.0;
        cv::minMaxLoc(beyond(box), nullptr, &reach, nullptr, nullptr, part);
        // A neck of thickness 2 that reaches 20 pixels passes, since 20 ≥ 8 and 20 ≥ 4 × 2. A rim
        // of thickness 3 that reaches 10 pixels fails, because it would need a reach of 12.
        if (reach >= limits.minimumReach && reach >= limits.elongation * thickness(part)
            && cv::countNonZero(part & standing(box)) >= limits.standingShare * area)
            selected(box).setTo(255, part);
    }
    return selected;
}

} // namespace corvia

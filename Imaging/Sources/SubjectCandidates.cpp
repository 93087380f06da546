#include "SubjectCandidates.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace corvia {

namespace {

// Below this gradient (Lab units per pixel) an edge is sensor noise, however calm the
// surroundings are.
constexpr double noiseGradient = 2.0;
// Edge pixels this much sharper than the border's edges outline candidate regions. Looser than
// the limit a region's whole outline must meet, so an outline with a few soft stretches still
// closes.
constexpr double sharperThanBorder = 1.15;
// Colours of the border are summarised by this many k-means centres.
constexpr int borderColours = 8;

float quantileOf(const cv::Mat& values, const cv::Mat& mask, double q)
{
    std::vector<float> picked;
    picked.reserve(std::size_t(cv::countNonZero(mask)));
    for (int y = 0; y < values.rows; ++y) {
        const float* v = values.ptr<float>(y);
        const auto* m = mask.ptr<unsigned char>(y);
        for (int x = 0; x < values.cols; ++x) {
            if (m[x])
                picked.push_back(v[x]);
        }
    }
    if (picked.empty())
        return 0.0f;
    const auto k = static_cast<std::ptrdiff_t>(q * double(picked.size() - 1));
    std::nth_element(picked.begin(), picked.begin() + k, picked.end());
    return picked[std::size_t(k)];
}

cv::Mat ellipse(double diameter)
{
    const int size = std::max(3, int(std::lround(diameter)) | 1);
    return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size));
}

// How sharply colour changes at each pixel, in Lab units per pixel.
cv::Mat colourGradient(const cv::Mat& lab)
{
    cv::Mat dx, dy;
    cv::Sobel(lab, dx, CV_32F, 1, 0, 3, 0.125);
    cv::Sobel(lab, dy, CV_32F, 0, 1, 3, 0.125);
    cv::Mat squares = dx.mul(dx) + dy.mul(dy);
    cv::Mat summed;
    cv::transform(squares, summed, cv::Matx13f(1.0f, 1.0f, 1.0f));
    cv::sqrt(summed, summed);
    return summed;
}

// Each pixel's distance from the nearest of the border's typical colours.
cv::Mat distanceFromBorderColours(const cv::Mat& lab, const cv::Mat& band)
{
    std::vector<cv::Point> points;
    cv::findNonZero(band, points);
    const std::size_t step = std::max<std::size_t>(1, points.size() / 4000);
    cv::Mat samples(0, 3, CV_32F);
    for (std::size_t i = 0; i < points.size(); i += step) {
        const cv::Vec3f c = lab.at<cv::Vec3f>(points[i]);
        samples.push_back(cv::Mat(1, 3, CV_32F, const_cast<float*>(c.val)).clone());
    }
    const int k = std::min(borderColours, samples.rows);
    cv::Mat assignment, centres;
    cv::kmeans(samples, k, assignment, cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.5), 2,
        cv::KMEANS_PP_CENTERS, centres);

    cv::Mat distance(lab.size(), CV_32F);
    for (int y = 0; y < lab.rows; ++y) {
        const auto* row = lab.ptr<cv::Vec3f>(y);
        auto* out = distance.ptr<float>(y);
        for (int x = 0; x < lab.cols; ++x) {
            float nearest = std::numeric_limits<float>::max();
            for (int c = 0; c < centres.rows; ++c) {
                const float* centre = centres.ptr<float>(c);
                const float d0 = row[x][0] - centre[0], d1 = row[x][1] - centre[1], d2 = row[x][2] - centre[2];
                nearest = std::min(nearest, d0 * d0 + d1 * d1 + d2 * d2);
            }
            out[x] = std::sqrt(nearest);
        }
    }
    return distance;
}

// How sharp the edges of a photo are, independent of their contrast: blurring a little more
// lowers the gradient across an edge in focus by far more than across one that is already soft.
// The ratio of the two gradients, summed over a set of edge pixels, measures their focus.
struct Focus {
    cv::Mat fine; // colour gradient as photographed (after the light blur every step starts with)
    cv::Mat coarse; // colour gradient after a further blur
    cv::Mat edges; // CV_8U: pixels with an edge stronger than noise

    explicit Focus(const cv::Mat& lab)
        : fine(colourGradient(lab))
    {
        cv::Mat softer;
        cv::GaussianBlur(lab, softer, cv::Size(0, 0), extraBlur);
        coarse = colourGradient(softer);
        edges = fine > noiseGradient;
    }

    double of(const cv::Mat& where) const
    {
        return energyOver(fine, where) / std::max(1e-6, energyOver(coarse, where));
    }

private:
    // Sums of squares: the plain sum of the gradient across an edge is its contrast whatever the
    // blur, the sum of its square falls as the edge widens.
    static double energyOver(const cv::Mat& values, const cv::Mat& where)
    {
        return cv::mean(values.mul(values), where)[0] * cv::countNonZero(where);
    }
    static constexpr double extraBlur = 2.0;
};

// `mask` with every enclosed hole filled: whatever the frame's edge cannot reach.
cv::Mat withHolesFilled(const cv::Mat& mask)
{
    cv::Mat padded;
    cv::copyMakeBorder(mask, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::floodFill(padded, cv::Point(0, 0), cv::Scalar(255));
    cv::Mat outside = padded(cv::Rect(1, 1, mask.cols, mask.rows));
    return mask | ~outside;
}

// Every connected part of `mask` replaced by its filled convex hull.
cv::Mat convexHullsOf(const cv::Mat& mask)
{
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    cv::Mat hulls(mask.size(), CV_8U, cv::Scalar(0));
    for (const auto& contour : contours) {
        std::vector<cv::Point> hull;
        cv::convexHull(contour, hull);
        cv::fillConvexPoly(hulls, hull, cv::Scalar(255));
    }
    return hulls;
}

// Scores one region against the limits; a region that fails one of them scores 0.
SubjectCandidate assessed(
    cv::Mat region, const cv::Mat& lab, const Focus& focus, const cv::Mat& band, const SubjectCandidateLimits& limits)
{
    SubjectCandidate candidate;
    const double area = cv::countNonZero(region);
    const double shortSide = std::min(region.cols, region.rows);
    candidate.areaShare = area / double(region.total());

    const cv::Moments moments = cv::moments(region, true);
    const double u = 2.0 * (moments.m10 / moments.m00) / region.cols - 1.0;
    const double v = 2.0 * (moments.m01 / moments.m00) / region.rows - 1.0;
    candidate.centrality = std::exp(-(u * u + v * v) / (2.0 * 0.18));
    candidate.edgeShare = cv::countNonZero(region & band) / area;

    cv::Mat outline;
    cv::morphologyEx(region, outline, cv::MORPH_GRADIENT, ellipse(7));
    cv::Mat near, far;
    cv::dilate(region, near, ellipse(5));
    cv::dilate(region, far, ellipse(0.12 * shortSide));
    const cv::Mat surroundings = far & ~near;
    candidate.surroundingFocus = focus.of(focus.edges & ~near);
    candidate.outlineSharpness = focus.of(outline & focus.edges) / candidate.surroundingFocus;
    const cv::Scalar inside = cv::mean(lab, region);
    const cv::Scalar around = cv::mean(lab, surroundings);
    candidate.colourContrast = cv::norm(inside - around);

    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(region.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Point> all;
    for (const auto& contour : contours)
        all.insert(all.end(), contour.begin(), contour.end());
    std::vector<cv::Point> hull;
    cv::convexHull(all, hull);
    candidate.solidity = std::min(1.0, area / std::max(1.0, cv::contourArea(hull)));

    candidate.region = std::move(region);
    const bool plausible = candidate.areaShare >= limits.minimumAreaShare
        && candidate.areaShare <= limits.maximumAreaShare && candidate.edgeShare <= limits.maximumEdgeShare
        && candidate.outlineSharpness >= limits.minimumOutlineSharpness
        && candidate.surroundingFocus <= limits.maximumSurroundingFocus
        && candidate.colourContrast >= limits.minimumColourContrast && candidate.solidity >= limits.minimumSolidity;
    if (plausible) {
        const double size = std::min(1.0, candidate.areaShare / 0.04);
        candidate.score = candidate.centrality * size * std::min(candidate.outlineSharpness, 4.0) / 4.0
            * std::min(candidate.colourContrast, 40.0) / 40.0 * candidate.solidity * (1.0 - candidate.edgeShare);
    }
    return candidate;
}

} // namespace

SubjectCandidates rankedSubjectCandidates(const cv::Mat& lab, const cv::Mat& band, const SubjectCandidateLimits& limits)
{
    const double shortSide = std::min(lab.cols, lab.rows);
    const Focus focus(lab);

    // Edges in sharper focus than the border's, closed across small gaps and filled.
    const double borderFocus = focus.of(focus.edges & band);
    cv::Mat ratio;
    cv::divide(focus.fine, focus.coarse + 1e-3f, ratio);
    cv::Mat sharp = focus.edges & (ratio > sharperThanBorder * borderFocus);
    cv::morphologyEx(sharp, sharp, cv::MORPH_CLOSE, ellipse(0.02 * shortSide));
    const cv::Mat outlined = withHolesFilled(sharp);
    // An outline with a gap (where the product's foot meets its own shadow, say) encloses
    // nothing; the convex hull of each connected piece of sharp edges stands in for it.
    const cv::Mat hulls = convexHullsOf(sharp);

    // Colours that the border does not have.
    const cv::Mat colourDistance = distanceFromBorderColours(lab, band);
    const double colourAllowance = std::max(limits.minimumColourContrast, 1.5 * quantileOf(colourDistance, band, 0.9));
    const cv::Mat unusual = colourDistance > colourAllowance;

    std::vector<SubjectCandidate> candidates;
    for (const cv::Mat& map : { outlined, hulls, unusual }) {
        cv::Mat opened;
        cv::morphologyEx(map, opened, cv::MORPH_OPEN, ellipse(0.01 * shortSide));
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(opened, labels, stats, centroids, 8, CV_32S);
        for (int i = 1; i < count; ++i) {
            const double share = stats.at<int>(i, cv::CC_STAT_AREA) / double(lab.total());
            if (share < limits.minimumAreaShare || share > limits.maximumAreaShare)
                continue;
            candidates.push_back(assessed(labels == i, lab, focus, band, limits));
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const SubjectCandidate& a, const SubjectCandidate& b) { return a.score > b.score; });
    return { std::move(candidates), ~unusual };
}

} // namespace corvia

#include "SubjectOpenings.h"

#include "MaskParts.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvia {

cv::Mat withOpeningsCleared(
    const cv::Mat& lab, const cv::Mat& surface, const cv::Mat& subject, const SeeThroughLimits& limits)
{
    // How fast the light changes at each pixel, per pixel.
    cv::Mat lightness, dx, dy, gradient;
    cv::extractChannel(lab, lightness, 0);
    cv::Sobel(lightness, dx, CV_32F, 1, 0, 3, 1.0 / 8.0);
    cv::Sobel(lightness, dy, CV_32F, 0, 1, 3, 1.0 / 8.0);
    cv::magnitude(dx, dy, gradient);
    const cv::Mat steep = gradient >= limits.steepGradient;

    // A backdrop with only a faint tint of its own (a grey paper's) tells its shade from a grey
    // part by each pixel's colour (SeeThroughLimits::faintChroma).
    cv::Mat a, b, backdropChroma;
    cv::extractChannel(surface, a, 1);
    cv::extractChannel(surface, b, 2);
    cv::magnitude(a, b, backdropChroma);
    const bool faint = cv::mean(backdropChroma)[0] < limits.minimumChroma;

    // Inside the subject, the pixels coloured like the backdrop with less light on it; with how
    // far each one's chroma strays from the shaded backdrop's, and what that chroma is.
    cv::Mat shaded(subject.size(), CV_8U, cv::Scalar(0)), fading(subject.size(), CV_8U, cv::Scalar(0));
    cv::Mat stray(subject.size(), CV_32FC2, cv::Scalar::all(0));
    cv::Mat expected(subject.size(), CV_32FC2, cv::Scalar::all(0));
    const float tolerance = float(limits.chromaTolerance);
    for (int y = 0; y < lab.rows; ++y) {
        const auto* colour = lab.ptr<cv::Vec3f>(y);
        const auto* backdrop = surface.ptr<cv::Vec3f>(y);
        const auto* inside = subject.ptr<unsigned char>(y);
        auto* shadedRow = shaded.ptr<unsigned char>(y);
        auto* fadingRow = fading.ptr<unsigned char>(y);
        auto* strayRow = stray.ptr<cv::Vec2f>(y);
        auto* expectedRow = expected.ptr<cv::Vec2f>(y);
        for (int x = 0; x < lab.cols; ++x) {
            const cv::Vec3f& c = colour[x];
            const cv::Vec3f& b = backdrop[x];
            if (!inside[x] || b[0] <= 1.0f || c[0] < limits.deepestShade * b[0] || c[0] > limits.brightest * b[0])
                continue;
            // Less light scales a colour's a and b by the same factor as its L + 16.
            const float light = (c[0] + 16.0f) / (b[0] + 16.0f);
            const cv::Vec2f shade(light * b[1], light * b[2]);
            const cv::Vec2f d(c[1] - shade[0], c[2] - shade[1]);
            if (d.dot(d) > tolerance * tolerance)
                continue;
            // On a faint backdrop, nearer the shaded backdrop's chroma than grey.
            const float nearer = float(limits.chromaSeparation) * cv::norm(shade);
            if (faint && d.dot(d) > nearer * nearer) {
                fadingRow[x] = c[0] <= limits.palestShade * b[0] ? 255 : 0;
                continue;
            }
            shadedRow[x] = c[0] <= limits.palestShade * b[0] ? 255 : 128;
            strayRow[x] = d;
            expectedRow[x] = shade;
        }
    }

    // The backdrop around the subject: what lies outside it and reaches the frame.
    cv::Mat around = partsTouching(subject == 0, pictureFrame(subject.size()));
    // On a faint backdrop, the darkest shade the product casts on the backdrop around it, as a
    // share of the lit backdrop's lightness (+ 16, as light scales it).
    float deepestShare = 0.0f;
    if (faint) {
        cv::Mat distance;
        cv::distanceTransform(subject == 0, distance, cv::DIST_L2, 3);
        const float band = float(limits.castShadowBand * std::min(subject.cols, subject.rows));
        std::vector<float> shares;
        for (int y = 0; y < lab.rows; ++y) {
            const auto* colour = lab.ptr<cv::Vec3f>(y);
            const auto* backdrop = surface.ptr<cv::Vec3f>(y);
            const auto* aroundRow = around.ptr<unsigned char>(y);
            const float* distanceRow = distance.ptr<float>(y);
            for (int x = 0; x < lab.cols; ++x) {
                if (aroundRow[x] && distanceRow[x] <= band)
                    shares.push_back((colour[x][0] + 16.0f) / (backdrop[x][0] + 16.0f));
            }
        }
        if (!shares.empty()) {
            const auto deepest = shares.begin()
                + std::min(std::ptrdiff_t(shares.size()) - 1,
                    std::ptrdiff_t(limits.deepestShadeQuantile * double(shares.size())));
            std::nth_element(shares.begin(), deepest, shares.end());
            deepestShare = *deepest;
        }
    }
    cv::dilate(around, around, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));

    cv::Mat labels;
    const int count = cv::connectedComponents(shaded != 0, labels, 8, CV_32S);
    std::vector<int> area(count, 0), steepArea(count, 0), shadedArea(count, 0);
    std::vector<unsigned char> enclosed(count, 1);
    std::vector<cv::Vec2d> straySum(count), expectedSum(count);
    std::vector<double> shareSum(count, 0.0);
    for (int y = 0; y < labels.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        const auto* colour = lab.ptr<cv::Vec3f>(y);
        const auto* backdrop = surface.ptr<cv::Vec3f>(y);
        const auto* aroundRow = around.ptr<unsigned char>(y);
        const auto* steepRow = steep.ptr<unsigned char>(y);
        const auto* shadedRow = shaded.ptr<unsigned char>(y);
        const auto* strayRow = stray.ptr<cv::Vec2f>(y);
        const auto* expectedRow = expected.ptr<cv::Vec2f>(y);
        for (int x = 0; x < labels.cols; ++x) {
            const int part = label[x];
            if (part == 0)
                continue;
            ++area[part];
            steepArea[part] += steepRow[x] ? 1 : 0;
            shadedArea[part] += shadedRow[x] == 255 ? 1 : 0;
            straySum[part] += cv::Vec2d(strayRow[x]);
            expectedSum[part] += cv::Vec2d(expectedRow[x]);
            shareSum[part] += (colour[x][0] + 16.0f) / (backdrop[x][0] + 16.0f);
            if (aroundRow[x])
                enclosed[part] = 0;
        }
    }
    // The pixels along each region's outline, and how many of them are an edge (steep) or
    // already open (outside the subject).
    std::vector<int> outline(count, 0), framed(count, 0);
    cv::Mat edge = steep | (subject == 0);
    if (faint)
        cv::dilate(edge, edge, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    cv::Mat near;
    cv::dilate(shaded, near, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    for (int y = 0; y < labels.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        const auto* edgeRow = edge.ptr<unsigned char>(y);
        const auto* nearRow = near.ptr<unsigned char>(y);
        for (int x = 0; x < labels.cols; ++x) {
            if (label[x] != 0 || !nearRow[x])
                continue;
            int seen[9];
            int neighbours = 0;
            for (int v = std::max(0, y - 1); v <= std::min(labels.rows - 1, y + 1); ++v) {
                const int* row = labels.ptr<int>(v);
                for (int u = std::max(0, x - 1); u <= std::min(labels.cols - 1, x + 1); ++u) {
                    if (row[u] != 0 && std::find(seen, seen + neighbours, row[u]) == seen + neighbours)
                        seen[neighbours++] = row[u];
                }
            }
            for (int j = 0; j < neighbours; ++j) {
                ++outline[seen[j]];
                framed[seen[j]] += edgeRow[x] ? 1 : 0;
            }
        }
    }
    const double smallest = std::max(1.0, limits.minimumArea * double(subject.total()));
    std::vector<unsigned char> cleared(count, 0);
    for (int i = 1; i < count; ++i) {
        if (!enclosed[i] || area[i] < smallest || steepArea[i] > limits.steepShare * area[i]
            || shadedArea[i] < limits.shadedShare * area[i] || framed[i] < limits.framedShare * outline[i])
            continue;
        const double chroma = cv::norm(expectedSum[i]) / area[i];
        const double off = cv::norm(straySum[i]) / area[i];
        const bool tinted = chroma >= (faint ? limits.faintChroma : limits.minimumChroma);
        const bool noDarkerThanItsShade = !faint || shareSum[i] / area[i] >= deepestShare;
        cleared[i] = tinted && noDarkerThanItsShade && off <= limits.chromaSeparation * chroma ? 255 : 0;
    }
    cv::Mat open(subject.size(), CV_8U, cv::Scalar(0));
    for (int y = 0; y < labels.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        auto* row = open.ptr<unsigned char>(y);
        for (int x = 0; x < labels.cols; ++x)
            row[x] = cleared[label[x]];
    }
    // On a faint backdrop, the copy's blur mixes an opening's last pixels with the product's
    // colour, so they lose the backdrop's tint: the opening reaches on through the shaded pixels
    // on its steep edge, up to fadingReach pixels.
    if (faint) {
        const cv::Mat towardsTheEdge = fading & steep;
        for (int step = 0; step < limits.fadingReach; ++step) {
            cv::Mat grown;
            cv::dilate(open, grown, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
            open |= grown & towardsTheEdge;
        }
    }
    cv::Mat result = subject.clone();
    result.setTo(0, open);
    return result;
}

} // namespace corvia

#pragma once

#include <opencv2/core.hpp>

namespace corvia {

// Helpers for choosing between the cut-out's two answers (SubjectMaskDetector::chosenMask): which
// parts one answer holds beyond the other are worth keeping.

// How wide the step across each pixel's edge is, in pixels: the colour range (CIE Lab) within
// four pixels over the steepest gradient close by. A product's outline, even a blurred one,
// steps in two or three pixels of the reduced copy; a cast shadow's far edge fades over six or
// more. Also gives that colour range, the height of the step.
struct EdgeWidths {
    cv::Mat width; // CV_32F
    cv::Mat step; // CV_32F
};
EdgeWidths edgeWidths(const cv::Mat& rgb);

struct SharpPartLimits {
    // A part must be thicker than this (the most of it lies this far from its own edge): a rim
    // of a pixel or two along the outline is where either answer's edge may lie.
    double minimumThickness = 3.0;
    // At least this share of the part's outline must face the open backdrop (what neither
    // answer holds); a filled hole or a gap between parts faces mostly the product.
    double outsideShare = 0.1;
    // The widest step (median along that outline, in pixels) that still counts as sharp.
    double sharpWidth = 5.5;
    // The least colour step (median, Lab units) that counts as an edge at all.
    double minimumStep = 10.0;

    bool operator==(const SharpPartLimits&) const = default;
};

// The connected parts of `extra` whose edge towards the open backdrop (what neither `extra` nor
// `subject` holds) is sharp, by `widths`: parts of a product that the other answer lost. A kept shadow
// is the same colour as the backdrop, only darker, and fades into it softly.
cv::Mat sharpEdgedParts(
    const cv::Mat& extra, const cv::Mat& subject, const EdgeWidths& widths, const SharpPartLimits& limits);

struct ThinPartLimits {
    // The thickest a part may be (the most of it lies this far from its own edge) and still be
    // thin: a cable or a stem, a pixel or two of the reduced copy.
    double maximumThickness = 2.0;
    // How far beyond the other answer's edge it must reach: a rim of shade hugs that edge, a cable
    // leaves it.
    double minimumReach = 8.0;

    bool operator==(const ThinPartLimits&) const = default;
};

// The connected parts of `extra` that are thin and reach far beyond `other`: a cable that one
// answer holds and the other (a network that, at its low resolution, lost it) does not.
cv::Mat thinPartsReachingOut(const cv::Mat& extra, const cv::Mat& other, const ThinPartLimits& limits);

struct ShadeLimits {
    // How far around a part (in pixels) the backdrop it is compared with lies.
    int backdropReach = 6;
    // The least angle (in degrees) between the part's colour and the backdrop's, both taken as
    // directions in RGB, that a shade of the backdrop does not reach.
    double minimumAngle = 4.0;

    bool operator==(const ShadeLimits&) const = default;
};

// The connected parts of `parts` (on `rgb`) whose colour is no shade of the `backdrop` beside them:
// dimming the light scales red, green and blue alike, so a shadow keeps the direction of the
// backdrop's colour in RGB, while a product part of another hue (a wooden handle's shaded side on
// grey paper) leaves it. Each part's median angle from the median direction of the backdrop within
// `backdropReach` of it must be `minimumAngle` or more; a part with no backdrop that close is left
// out.
cv::Mat partsUnlikeTheBackdropsShade(
    const cv::Mat& parts, const cv::Mat& backdrop, const cv::Mat& rgb, const ShadeLimits& limits);

// The connected parts of `extra` that `subject` encloses (they touch neither the open backdrop,
// what neither holds, nor the frame) and that stand out from the backdrop nearest them by
// `minimumContrast` (CIE Lab, the median over the part, darkening counted at 0.3): a product's
// pale lettering or chrome that one answer lost for a colour close to the backdrop's. Backdrop
// seen through a hole in the product is the backdrop's colour, only darker where the product
// shades it, and never paler.
cv::Mat enclosedPartsStandingOut(
    const cv::Mat& extra, const cv::Mat& subject, const cv::Mat& rgb, double minimumContrast);

// The connected parts of `extra` that the product encloses, away from the backdrop round it (the
// pixels that neither `extra` nor `subject` holds and that reach the frame; a hole that both
// leave inside the product is no such backdrop), and of which the network's `probability`
// (CV_32F) is at least `sure` at every pixel: a product's small parts in the backdrop's grey (a
// dial's knurls, lettering, a lens's markings) that GrabCut on the reduced copy cut out as
// backdrop, where colour cannot tell them from it. Backdrop seen through an opening mostly
// reaches the network too, mixed into its coarser pixels, and leaves it less than sure somewhere
// in the opening; a slit much narrower than those pixels may not.
cv::Mat enclosedPartsTheNetworkIsSureOf(
    const cv::Mat& extra, const cv::Mat& subject, const cv::Mat& probability, double sure);

struct SeenThinPartLimits {
    // The network's probability from which it sees a pixel as product.
    double seen = 0.5;
    // How far beyond the answer's edge a part must reach (pixels of the reduced copy), and how
    // many times its own thickness: a neck or an endpin leaves the product, while a rim along its
    // edge, a gap between its parts or a shadow beside it reaches out no further than it is thick.
    double minimumReach = 8.0;
    double elongation = 4.0;
    // The least share of the part's pixels that must stand out from the backdrop: where the
    // network sees a part on bare backdrop, the backdrop has no more to show there than anywhere.
    double standingShare = 0.5;

    bool operator==(const SeenThinPartLimits&) const = default;
};

// The parts that the network sees (its `probability`, CV_32F) beyond `subject` and that leave it,
// long and thin, over pixels that largely stand out from the backdrop (`standing`, CV_8U): a
// cello's neck, an endpin, a cable, which GrabCut on the reduced copy cuts off. Such a part is a
// few pixels wide there, its pixels mixed with the backdrop's colour, and every pixel of its
// long outline costs GrabCut as much as it gains by keeping the part, so the cut goes across
// where it leaves the product; the network, which sees its shape, is then the better judge.
cv::Mat thinPartsTheNetworkSees(
    const cv::Mat& subject, const cv::Mat& probability, const cv::Mat& standing, const SeenThinPartLimits& limits);

} // namespace corvia

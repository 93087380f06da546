#pragma once

#include <opencv2/core.hpp>

namespace corvia {

// Openings of a product (between a wheel's spokes and its rim, beside a pair of binoculars'
// hinge) show the backdrop behind it, and where the product's own shadow falls there, they show
// it shaded. Shaded backdrop is darker than the backdrop around the product, so it stands out
// as much as a grey part of the product would, and every answer tends to fill it in.
//
// Less light keeps a colour's hue: shaded backdrop has the backdrop's chroma scaled with its
// lightness. Where the backdrop has a colour of its own, that tells it from a part of the
// product that only has the backdrop's lightness (grey, black or chrome, the most common colours
// of products); on a grey backdrop nothing does, and nothing is opened.
struct SeeThroughLimits {
    // Shaded backdrop keeps between these shares of the lightness the backdrop has there: a
    // shadow, however deep, gets the room's light from all round (as for cast shadows), and
    // above the upper one the backdrop is lit.
    double deepestShade = 0.4;
    double palestShade = 0.85;
    // Lit backdrop seen through the same opening goes with it, up to this share of the
    // lightness the fit expects; but at least shadedShare of an opening must be shaded. A part
    // of the product in the backdrop's colour, which the colours alone cannot tell from it, is
    // lit as the product is, and the product's shadow falls beyond it, not on it.
    double brightest = 1.15;
    double shadedShare = 0.25;
    // How far (CIE Lab a and b) a pixel's chroma may stray from the shaded backdrop's.
    double chromaTolerance = 4.0;
    // The least chroma (Lab units) that the backdrop, shaded as the opening is, must keep on
    // average for its colour to tell anything: below it a grey part of the product looks the same.
    // A wheel's openings keep 4 on a pale blue-green fabric and 7 on a sweep; grey papers give
    // 1.5 and less.
    double minimumChroma = 3.0;
    // An opening's mean chroma must lie this much closer (as a share of the shaded backdrop's
    // chroma) to the shaded backdrop's than a grey part's would (which is the whole chroma off):
    // a part of the product only tinted towards the backdrop's hue is not its shade. The
    // openings of the packaged scenes lie 0.14 to 0.46 of it off.
    double chromaSeparation = 0.5;
    // A shadow's light changes slowly (its edges are those of the light, soft even where they are
    // deep), a product's parts end in sharp edges: at most this share of an opening may change
    // faster than steepGradient (Lab lightness per pixel of the reduced copy, the step at which
    // the detector counts an edge as a product's rather than a soft shadow's). A wheel's openings
    // have 0.3 to 0.45 of it (the ramp of the shadow across them, the rim of the opening), the
    // thin cream ring round a guitar's pickup on a cream sweep all of it.
    double steepShare = 0.5;
    double steepGradient = 4.0;
    // An opening is framed by the product's edges: at least this share of its outline is a steep
    // edge or already open. Where the colour rules above cut a piece out of a smooth face of the
    // product (a pale stripe of a fish in the backdrop's hue), its outline runs through that
    // face without an edge (none or up to 7 % of it on scenes of the network's training recipe
    // that it never trained on, against 24 % and more round the openings there and on the
    // packaged scenes).
    double framedShare = 0.2;
    // The smallest opening, as a share of the reduced copy: smaller ones are noise.
    double minimumArea = 2e-4;

    bool operator==(const SeeThroughLimits&) const = default;
};

// `subject` (CV_8U, 255 inside, on the reduced copy whose colours the backdrop's fit measured:
// `lab`, CV_32FC3, lightly blurred so that noise and fine texture average out) with its openings
// that show the backdrop cleared: the connected regions of pixels whose colour is the backdrop
// colour `surface`
// (CV_32FC3, Lab, as the border's fit expects it at each pixel) with less light or as lit, which
// the subject encloses (no such region reaches the backdrop around it), partly shaded, mostly
// smooth, framed by edges, and whose mean colour tells them from a grey part.
cv::Mat withOpeningsCleared(
    const cv::Mat& lab, const cv::Mat& surface, const cv::Mat& subject, const SeeThroughLimits& limits);

} // namespace corvia

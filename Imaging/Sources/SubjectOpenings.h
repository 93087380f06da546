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
// of products). A grey paper keeps a faint tint of its own (1 to 2.5 in chroma), and its shade
// keeps that tint scaled with its light; there each pixel must show it, and the region must be no
// darker than the backdrop's shade beside the product. On a backdrop with no tint at all nothing
// tells shade from a grey part, and nothing is opened.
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
    // Below minimumChroma (a backdrop whose mean chroma over the frame is under it counts as
    // faint), an opening is told by its pixels one by one: each must lie within chromaSeparation
    // of the shaded backdrop's chroma (nearer to it than to grey, which chromaTolerance alone
    // does not ask), and the region's shaded backdrop must keep at least faintChroma on average.
    // Grey parts of products have some chroma of their own (a quarter of them less than 0.6, half
    // less than 1.9 on scenes of the network's training recipe that it never trained on), so a
    // weaker tint is one a grey part matches too easily. The openings of a wheel and of binoculars
    // on grey papers keep 1.3 to 1.4 and lie 0.1 to 0.4 off it; a black camera's body on a grey
    // sweep has two to five times the shaded sweep's chroma.
    double faintChroma = 1.0;
    // On a faint backdrop, backdrop seen through the product is no darker than the darkest shade
    // the product casts on the backdrop around it (its contact shadow, the deepest of its shade):
    // the region's mean lightness share must reach the share below which deepestShadeQuantile of
    // the backdrop within castShadowBand (of the reduced copy's shorter side) of the product
    // lies. A black or dark grey part of the product may be darker; openings of the packaged
    // scenes lie 0.06 to 0.16 above it.
    double castShadowBand = 0.08;
    double deepestShadeQuantile = 0.01;
    // On a faint backdrop, the lightly blurred copy (and JPEG's coarser colour) mixes an opening's
    // last pixels with the product's colour, so they lose the backdrop's tint; an opened region
    // reaches on through pixels of shade along its steep edge, as far as the blur mixes (about
    // twice its 1.2 pixels). On the packaged scenes the wheel on grey paper goes from 0.987 to
    // 0.991 and the binoculars from 0.974 to 0.975; reaching through smooth shade as well would
    // take in the wheel's grey barrel beside its openings (0.986).
    int fadingReach = 2;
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
    // packaged scenes). On a faint backdrop, whose openings keep to the pixels that show the
    // backdrop's tint and so stop a pixel short of the blurred edge, an edge a pixel away counts.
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
// smooth, framed by edges, and whose mean colour tells them from a grey part (on a faintly tinted
// backdrop, each pixel's colour, and the region no darker than the product's shade beside it).
cv::Mat withOpeningsCleared(
    const cv::Mat& lab, const cv::Mat& surface, const cv::Mat& subject, const SeeThroughLimits& limits);

} // namespace corvia

#include "SubjectMaskDetector.h"

#include "Cancellation.h"
#include "MaskParts.h"
#include "SubjectCandidates.h"
#include "SubjectMaskNetwork.h"
#include "SubjectShade.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/detail/gcgraph.hpp>

#include <algorithm>
#include <cmath>
#include <future>
#include <new>
#include <vector>

namespace corvia {

namespace {

// The terms of the background surface: 1, u, v, u², uv, v² with u and v the pixel position
// scaled to [-1, 1], so the fit is equally well conditioned at every picture size.
constexpr int surfaceTerms = 6;

void surfaceBasis(double u, double v, double* basis)
{
    basis[0] = 1.0;
    basis[1] = u;
    basis[2] = v;
    basis[3] = u * u;
    basis[4] = u * v;
    basis[5] = v * v;
}

double unitCoordinate(int index, int count)
{
    return count > 1 ? 2.0 * index / (count - 1) - 1.0 : 0.0;
}

double quantile(std::vector<float> values, double q)
{
    if (values.empty())
        return 0.0;
    const auto k = static_cast<std::size_t>(q * (values.size() - 1));
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[k];
}

// How far a colour stands out from the backdrop colour expected at its place, in Lab units. A
// shadow that the product casts on its backdrop darkens it without changing its hue, so
// darkening counts for less than a change of colour; a dark product still stands out by far
// more than the allowance.
double backdropDistance(const cv::Vec3d& colour, const cv::Vec3d& expected)
{
    constexpr double shadowWeight = 0.3;
    cv::Vec3d d = colour - expected;
    if (d[0] < 0.0)
        d[0] *= shadowWeight;
    return std::sqrt(d.dot(d));
}

// The background as seen in the border band: a colour surface and how far the band's own
// pixels stray from it.
struct BorderModel {
    cv::Mat coefficients; // surfaceTerms × 3, CV_64F: one column per Lab channel
    double inlierShare = 0.0;
    double inlierCutoff = 0.0;
    double spread = 0.0; // 99th percentile of the inliers' distance from the surface
};

BorderModel fitBorder(const cv::Mat& lab, const cv::Mat& band, double minimumContrast)
{
    std::vector<cv::Point> points;
    cv::findNonZero(band, points);
    const int count = static_cast<int>(points.size());
    cv::Mat basis(count, surfaceTerms, CV_64F);
    cv::Mat colours(count, 3, CV_64F);
    for (int i = 0; i < count; ++i) {
        const cv::Point p = points[i];
        surfaceBasis(unitCoordinate(p.x, lab.cols), unitCoordinate(p.y, lab.rows), basis.ptr<double>(i));
        const cv::Vec3f c = lab.at<cv::Vec3f>(p);
        colours.at<double>(i, 0) = c[0];
        colours.at<double>(i, 1) = c[1];
        colours.at<double>(i, 2) = c[2];
    }

    // Reweighted least squares: a product that reaches the frame edge puts outliers into the
    // band, and each round fits only the samples that the previous surface explains.
    BorderModel model;
    std::vector<unsigned char> inlier(count, 1);
    std::vector<float> distance(count);
    for (int round = 0; round < 4; ++round) {
        cv::Mat weighted = basis.clone();
        cv::Mat targets = colours.clone();
        for (int i = 0; i < count; ++i) {
            if (!inlier[i]) {
                weighted.row(i).setTo(0.0);
                targets.row(i).setTo(0.0);
            }
        }
        cv::solve(weighted, targets, model.coefficients, cv::DECOMP_SVD);
        const cv::Mat predicted = basis * model.coefficients;
        for (int i = 0; i < count; ++i)
            distance[i]
                = static_cast<float>(backdropDistance(*colours.ptr<cv::Vec3d>(i), *predicted.ptr<cv::Vec3d>(i)));
        model.inlierCutoff = std::max(0.5 * minimumContrast, 3.0 * quantile(distance, 0.5));
        for (int i = 0; i < count; ++i)
            inlier[i] = distance[i] <= model.inlierCutoff;
    }

    std::vector<float> inlierDistance;
    for (int i = 0; i < count; ++i) {
        if (inlier[i])
            inlierDistance.push_back(distance[i]);
    }
    model.inlierShare = count > 0 ? double(inlierDistance.size()) / count : 0.0;
    model.spread = quantile(std::move(inlierDistance), 0.99);
    return model;
}

// The backdrop colour that the fitted surface expects at each pixel, in Lab.
cv::Mat surfaceColours(cv::Size size, const cv::Mat& coefficients)
{
    cv::Mat surface(size, CV_32FC3);
    double basis[surfaceTerms];
    for (int y = 0; y < size.height; ++y) {
        const double v = unitCoordinate(y, size.height);
        auto* out = surface.ptr<cv::Vec3f>(y);
        for (int x = 0; x < size.width; ++x) {
            surfaceBasis(unitCoordinate(x, size.width), v, basis);
            cv::Vec3d expected;
            for (int c = 0; c < 3; ++c) {
                for (int t = 0; t < surfaceTerms; ++t)
                    expected[c] += basis[t] * coefficients.at<double>(t, c);
            }
            out[x] = expected;
        }
    }
    return surface;
}

// Each pixel's distance from the backdrop colour expected at its place.
cv::Mat distanceFromSurface(const cv::Mat& lab, const cv::Mat& surface)
{
    cv::Mat distance(lab.size(), CV_32F);
    for (int y = 0; y < lab.rows; ++y) {
        const auto* row = lab.ptr<cv::Vec3f>(y);
        const auto* expected = surface.ptr<cv::Vec3f>(y);
        auto* out = distance.ptr<float>(y);
        for (int x = 0; x < lab.cols; ++x)
            out[x] = static_cast<float>(backdropDistance(row[x], expected[x]));
    }
    return distance;
}

// The pixels from which, going on along `step` (one of the eight unit steps) over pixels of
// `through` only, a pixel of `target` is reached (each pixel of `target` among them); filled
// from the far end.
cv::Mat reachingAlong(const cv::Mat& target, const cv::Mat& through, cv::Point step)
{
    cv::Mat reaching(target.size(), CV_8U, cv::Scalar(0));
    const int yFirst = step.y > 0 ? target.rows - 1 : 0, yLast = step.y > 0 ? -1 : target.rows;
    const int xFirst = step.x > 0 ? target.cols - 1 : 0, xLast = step.x > 0 ? -1 : target.cols;
    const int yStep = step.y > 0 ? -1 : 1, xStep = step.x > 0 ? -1 : 1;
    for (int y = yFirst; y != yLast; y += yStep) {
        for (int x = xFirst; x != xLast; x += xStep) {
            const int nx = x + step.x, ny = y + step.y;
            const bool further
                = nx >= 0 && ny >= 0 && nx < target.cols && ny < target.rows && reaching.at<unsigned char>(ny, nx);
            reaching.at<unsigned char>(y, x)
                = target.at<unsigned char>(y, x) || (through.at<unsigned char>(y, x) && further) ? 255 : 0;
        }
    }
    return reaching;
}

// `mask` moved back by `offset`: each pixel p gets mask(p + offset), 0 where that lies outside.
cv::Mat lookingAhead(const cv::Mat& mask, cv::Point offset)
{
    cv::Mat moved(mask.size(), CV_8U, cv::Scalar(0));
    const cv::Rect frame(0, 0, mask.cols, mask.rows);
    const cv::Rect source = frame & (frame + offset);
    if (!source.empty())
        mask(source).copyTo(moved(source - offset));
    return moved;
}

// The pixels of the picture within `reach` pixels of the subject's far edge as seen along `step`
// (one of the eight unit steps): those from which, going on along `step` past `reach` pixels,
// no more of the subject lies ahead.
cv::Mat farSideOf(const cv::Mat& subject, cv::Point step, int reach)
{
    const cv::Mat ahead = reachingAlong(subject, cv::Mat(subject.size(), CV_8U, cv::Scalar(255)), step);
    // A diagonal step is longer than a straight one.
    const int steps = step.x != 0 && step.y != 0 ? int(std::lround(reach / std::sqrt(2.0))) : reach;
    return ~lookingAhead(ahead, (steps + 1) * step);
}

// The pixels from which, going on along `step` (one of the eight unit steps) without leaving
// `subject`, a pixel of `edges` lies ahead.
cv::Mat edgeAheadWithin(const cv::Mat& subject, const cv::Mat& edges, cv::Point step)
{
    return lookingAhead(reachingAlong(subject & edges, subject, step), step);
}

// Which way the product's cast shadow falls (one of the eight unit steps): from the subject's
// centre towards the centre of the `shade` seen by it (the thin bands of shade in it and the
// unlit pale shadow around it), or straight down where there is too little shade to tell or
// it seems to fall upwards.
cv::Point shadowDirection(const cv::Mat& shade, const cv::Mat& subject)
{
    const cv::Moments shadow = cv::moments(shade, true);
    const cv::Moments body = cv::moments(subject, true);
    if (body.m00 <= 0.0 || shadow.m00 < 0.05 * body.m00)
        return { 0, 1 };
    const double dx = shadow.m10 / shadow.m00 - body.m10 / body.m00;
    const double dy = shadow.m01 / shadow.m00 - body.m01 / body.m00;
    if (std::hypot(dx, dy) < 1.0)
        return { 0, 1 };
    // Quantised to the nearest of the eight directions (45 degrees each).
    const double angle = std::atan2(dy, dx);
    const int octant = int(std::lround(angle / (CV_PI / 4.0))) & 7;
    static const cv::Point steps[8]
        = { { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 1 }, { -1, 0 }, { -1, -1 }, { 0, -1 }, { 1, -1 } };
    // Light comes from above: a shadow that seems to fall upwards is something else.
    return steps[octant].y >= 0 ? steps[octant] : cv::Point(0, 1);
}

// Lightness change per pixel (of the reduced copy) above which an edge is steep: a soft shadow's
// edge ramps over a dozen pixels, a product's edge over two or three.
constexpr double steepGradient = 4.0;

// How fast `plane` (one channel, CV_32F) changes at each pixel, per pixel.
cv::Mat gradientOf(const cv::Mat& plane)
{
    cv::Mat dx, dy, magnitude;
    cv::Sobel(plane, dx, CV_32F, 1, 0, 3, 1.0 / 8.0);
    cv::Sobel(plane, dy, CV_32F, 0, 1, 3, 1.0 / 8.0);
    cv::magnitude(dx, dy, magnitude);
    return magnitude;
}

// The steep edges of the lightness of `lab` (CV_32FC3), and those of them that are sharp: where a
// further blur of 2 pixels takes at least sharpFactor off the gradient. A product's edge loses 1.7 to 1.9, a
// contact shadow's (blurred by some 2.5 pixels of the reduced copy) about 1.25.
struct LightnessEdges {
    cv::Mat steep;
    cv::Mat sharp;

    explicit LightnessEdges(const cv::Mat& lab)
    {
        constexpr double sharpFactor = 1.5;
        cv::Mat lightness;
        cv::extractChannel(lab, lightness, 0);
        const cv::Mat gradient = gradientOf(lightness);
        cv::Mat softened;
        cv::GaussianBlur(lightness, softened, cv::Size(0, 0), 2.0);
        steep = gradient >= steepGradient;
        sharp = steep & (gradient >= sharpFactor * gradientOf(softened));
    }
};

// The shadows that the product casts on its backdrop. A shadow is the backdrop with less light:
// darker than the surface expects there, of the backdrop's own hue (its chroma shrinks with its
// lightness), and joined to the lit backdrop without a sharp edge between them, since its edges
// are the soft edges of the light. A dark product can look like a deep shadow (a black kettle on
// grey card), but its outline is a sharp edge all round, so nothing that reaches it from the
// backdrop does so without crossing one.
//
// Where a product stands, its contact shadow can take three quarters of the light and more: as
// dark as a black product, and its edge, though soft, as steep as a product's. Such deep shade is
// told apart by its place, its shape and its surroundings instead: a thin band, not a body, along
// the bottom of the `subject` (GrabCut's answer), whose surroundings are mostly shade or lit
// backdrop that it fades into without a sharp edge.
cv::Mat castShadows(const cv::Mat& lab, const LightnessEdges& edges, const cv::Mat& surface, const cv::Mat& backdrop,
    const cv::Mat& subject)
{
    // How far a shadow's chroma may stray from the backdrop's, scaled to the shadow's light.
    constexpr double shadowChroma = 4.0;
    // A shadow still gets the room's light from all round: away from where the product stands,
    // even the deepest studio shadow keeps over 40 % of the backdrop's lightness. A black product
    // has far less, and so does a deep contact shadow, down to deepestShade.
    constexpr float paleShade = 0.4f;
    constexpr float deepestShade = 0.15f;
    // Shade at least this thick (of the reduced copy's shorter side) is a body, not a band.
    constexpr double thinnestDarkProduct = 0.04;
    // A band of shade is shadow when at least this share of the pixels around it is shade or
    // lit backdrop, and at most outlinedSurroundings of them lie on a sharp edge with lit backdrop
    // beyond it: a contact shadow meets the light only through its soft edge (its sharp edge is
    // the product's, above it), a thin dark part of a product is outlined against the light.
    constexpr double shadedSurroundings = 0.35;
    constexpr double outlinedSurroundings = 0.15;
    // Lit backdrop: at least this share of the lightness the surface expects.
    constexpr float lit = 0.85f;

    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat steep, sharp;
    cv::dilate(edges.steep, steep, square);
    cv::dilate(edges.sharp, sharp, square);

    cv::Mat litBackdrop(lab.size(), CV_8U, cv::Scalar(0));
    cv::Mat pale(lab.size(), CV_8U, cv::Scalar(0));
    cv::Mat shade(lab.size(), CV_8U, cv::Scalar(0));
    cv::Mat paleAny(lab.size(), CV_8U, cv::Scalar(0));
    cv::Mat paleColour(lab.size(), CV_8U, cv::Scalar(0));
    for (int y = 0; y < lab.rows; ++y) {
        const auto* colour = lab.ptr<cv::Vec3f>(y);
        const auto* expected = surface.ptr<cv::Vec3f>(y);
        const auto* steepRow = steep.ptr<unsigned char>(y);
        const auto* sharpRow = sharp.ptr<unsigned char>(y);
        auto* paleOut = pale.ptr<unsigned char>(y);
        auto* litOut = litBackdrop.ptr<unsigned char>(y);
        auto* shadeOut = shade.ptr<unsigned char>(y);
        auto* paleAnyOut = paleAny.ptr<unsigned char>(y);
        auto* paleColourOut = paleColour.ptr<unsigned char>(y);
        for (int x = 0; x < lab.cols; ++x) {
            litOut[x] = colour[x][0] >= lit * expected[x][0] ? 255 : 0;
            if (expected[x][0] <= 1.0f || colour[x][0] >= expected[x][0])
                continue;
            // Less light scales a colour's a and b by the same factor as its L + 16.
            const float shade = (colour[x][0] + 16.0f) / (expected[x][0] + 16.0f);
            const float da = colour[x][1] - shade * expected[x][1];
            const float db = colour[x][2] - shade * expected[x][2];
            if (std::sqrt(da * da + db * db) > shadowChroma)
                continue;
            if (colour[x][0] >= paleShade * expected[x][0] && !steepRow[x])
                paleOut[x] = 255;
            if (colour[x][0] >= deepestShade * expected[x][0] && !sharpRow[x])
                shadeOut[x] = 255;
            if (colour[x][0] >= paleShade * expected[x][0]) {
                paleColourOut[x] = 255;
                if (!sharpRow[x])
                    paleAnyOut[x] = 255;
            }
        }
    }

    // Pale shade that touches the lit backdrop. Inside GrabCut's answer only lit backdrop counts
    // (seen through a gap in the product): the colour distance takes darkening lightly, so a dark
    // grey part of a product, or a marking nearly of the backdrop's grey, passes for backdrop, and
    // a pale grey part next to it (a camera's chrome) would go as shadow.
    cv::Mat nearBackdrop;
    cv::dilate(backdrop & (litBackdrop | ~subject), nearBackdrop, square);
    cv::Mat paleShadows = partsTouching(pale, nearBackdrop);

    // Thin bands of shade that the rule above leaves (too deep, or their edge too steep), judged
    // by the ring of pixels around each.
    shade &= ~(paleShadows | backdrop);
    const int thick = 2 * int(std::lround(0.5 * thinnestDarkProduct * std::min(lab.cols, lab.rows))) + 1;
    // A dark product's lettering, knobs and seams break its shade into pieces; closed over them
    // first, it is one body again.
    cv::Mat body;
    cv::morphologyEx(shade, body, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7)));
    cv::morphologyEx(body, body, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(thick, thick)));
    cv::Mat bands = shade & ~body;
    // ... and only along the far side of the subject: its bottom, where the product stands, or the
    // side its cast shadow falls to (a cast shadow is the product's outline shifted away from the
    // light, so where it is deep it lies as a strip along that side).
    const int standing = int(std::lround(thinnestDarkProduct * std::min(lab.cols, lab.rows)));
    const cv::Point down(0, 1);
    cv::Mat farSide = farSideOf(subject, down, standing);
    const cv::Point away = shadowDirection(bands | (paleShadows & ~litBackdrop), subject);
    if (away != down)
        farSide |= farSideOf(subject, away, standing);
    bands &= farSide;
    cv::Mat labels;
    const int count = cv::connectedComponents(bands, labels, 8, CV_32S);
    const cv::Mat shadedOrLit = paleShadows | backdrop;
    cv::dilate(litBackdrop & backdrop, litBackdrop, square);
    const cv::Mat outlined = sharp & litBackdrop;
    constexpr int ring = 2;
    cv::Mat nearBands;
    cv::dilate(bands, nearBands, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * ring + 1, 2 * ring + 1)));
    std::vector<int> around(count, 0), shaded(count, 0), outlinedAround(count, 0);
    std::vector<int> seen;
    for (int y = 0; y < lab.rows; ++y) {
        const auto* inBand = bands.ptr<unsigned char>(y);
        const auto* near = nearBands.ptr<unsigned char>(y);
        const auto* shadedRow = shadedOrLit.ptr<unsigned char>(y);
        const auto* outlinedRow = outlined.ptr<unsigned char>(y);
        for (int x = 0; x < lab.cols; ++x) {
            if (inBand[x] || !near[x])
                continue;
            seen.clear();
            for (int v = std::max(0, y - ring); v <= std::min(lab.rows - 1, y + ring); ++v) {
                const int* label = labels.ptr<int>(v);
                for (int u = std::max(0, x - ring); u <= std::min(lab.cols - 1, x + ring); ++u) {
                    if (label[u] > 0 && std::find(seen.begin(), seen.end(), label[u]) == seen.end())
                        seen.push_back(label[u]);
                }
            }
            for (const int part : seen) {
                ++around[part];
                shaded[part] += shadedRow[x] ? 1 : 0;
                outlinedAround[part] += outlinedRow[x] ? 1 : 0;
            }
        }
    }
    std::vector<unsigned char> shadow(count, 0);
    for (int i = 1; i < count; ++i)
        shadow[i] = shaded[i] >= shadedSurroundings * around[i] && outlinedAround[i] <= outlinedSurroundings * around[i]
            ? 255
            : 0;
    // With the pale rim where a band fades into the backdrop, which GrabCut may have taken too.
    cv::Mat bandShadows = selectedParts(labels, shadow);
    cv::Mat rim;
    cv::dilate(bandShadows, rim, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * ring + 1, 2 * ring + 1)));
    bandShadows |= rim & paleAny;

    // A cast shadow lies beyond the product, the way the light goes: from any of it, going on that
    // way (and straight down, the way the light above a studio's table falls) within GrabCut's
    // answer, there is only more of the shadow ahead, with soft edges, until the lit backdrop.
    // Away from the subject's far side, pale shade with a sharp edge ahead of it both ways lies
    // before a part of the product, not beyond it: the lining of a hat seen over its rim, the grey
    // barrel of a lens below a camera's body. The edge of a deep contact shadow, steep enough to
    // count as sharp, is no product's.
    cv::Mat productEdges;
    cv::dilate(bandShadows, productEdges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
    productEdges = edges.sharp & ~productEdges;
    cv::Mat beforeTheProduct = subject & ~farSide & edgeAheadWithin(subject, productEdges, away);
    if (away != down)
        beforeTheProduct &= edgeAheadWithin(subject, productEdges, down);
    paleShadows &= ~beforeTheProduct;

    // Shadow right beside the product's edge shares that edge's steep gradient, so neither rule
    // above takes it, and a strip of it stayed along the product where the shadow falls. On that
    // side, pale shade next to a shadow found goes with it, up to 2 pixels out and however steep:
    // a black product is darker than pale shade, a coloured one of another hue.
    cv::Mat shadows = paleShadows | bandShadows;
    const cv::Mat besideTheEdge = paleColour & farSide;
    for (int step = 0; step < 2; ++step) {
        cv::Mat wider;
        cv::dilate(shadows, wider, square);
        shadows |= wider & besideTheEdge;
    }
    return shadows;
}

// Whether `subject` runs across the whole picture, over a fifth or more of two opposite sides of
// the frame. A product may run off the frame on one side (a bottle cut at its base), but what
// crosses the frame from side to side is a strip of a landscape: a field, a road, the land under
// a sky that the border took for a backdrop.
bool crossesTheFrame(const cv::Mat& subject)
{
    constexpr double share = 0.2;
    auto covers = [&](const cv::Mat& side) { return cv::countNonZero(side) >= share * double(side.total()); };
    return (covers(subject.col(0)) && covers(subject.col(subject.cols - 1)))
        || (covers(subject.row(0)) && covers(subject.row(subject.rows - 1)));
}

// Keeps the connected parts of `mask` that are large enough to be part of a product: specks of
// texture or noise go, a second earring of a pair stays.
cv::Mat withoutSpecks(const cv::Mat& mask, double minimumArea, double shareOfLargest)
{
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    int largest = 0;
    for (int i = 1; i < count; ++i)
        largest = std::max(largest, stats.at<int>(i, cv::CC_STAT_AREA));
    const double keepFrom = std::max(minimumArea, shareOfLargest * largest);
    std::vector<unsigned char> keep(count, 0);
    for (int i = 1; i < count; ++i)
        keep[i] = stats.at<int>(i, cv::CC_STAT_AREA) >= keepFrom ? 255 : 0;
    return selectedParts(labels, keep);
}

// The holes of `subject` (what it encloses, away from the frame) that are full of sharp edges: at
// least a tenth of each one's inside, away from its rim, on one. Backdrop seen through a product
// (a mug's handle) is as smooth as the backdrop, and the edges of a shadow across it are soft; a
// part of the product that GrabCut left out for having the backdrop's colour (a wheel's pale rim
// inside its tyre) has spokes, seams and markings.
cv::Mat holesFullOfEdges(const cv::Mat& subject, const LightnessEdges& edges, double minimumArea)
{
    constexpr double edgeShare = 0.1;
    // The subject's own outline makes the hole's rim steep, as far as the light blur and the
    // gradient's reach carry it.
    constexpr int rim = 3;
    const cv::Mat& sharp = edges.sharp;
    const cv::Mat around = ~subject;
    cv::Mat inside;
    cv::erode(around, inside, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * rim + 1, 2 * rim + 1)));
    cv::Mat labels;
    const int count = cv::connectedComponents(around, labels, 8, CV_32S);
    std::vector<int> insideArea(count, 0), edgeArea(count, 0);
    std::vector<unsigned char> open(count, 0);
    for (int y = 0; y < labels.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        const auto* in = inside.ptr<unsigned char>(y);
        const auto* edge = sharp.ptr<unsigned char>(y);
        for (int x = 0; x < labels.cols; ++x) {
            if (y == 0 || x == 0 || y == labels.rows - 1 || x == labels.cols - 1)
                open[label[x]] = 1;
            if (in[x]) {
                ++insideArea[label[x]];
                edgeArea[label[x]] += edge[x] ? 1 : 0;
            }
        }
    }
    std::vector<unsigned char> filled(count, 0);
    for (int i = 1; i < count; ++i)
        filled[i] = !open[i] && insideArea[i] >= minimumArea && edgeArea[i] >= edgeShare * insideArea[i] ? 255 : 0;
    return selectedParts(labels, filled);
}

// The parts of `extra` that join `subject` and reach the picture's edge: a product running off
// the frame, which the network (trained on products inside the frame) tends to stop short of.
cv::Mat partsRunningOffTheFrame(const cv::Mat& extra, const cv::Mat& subject)
{
    cv::Mat labels;
    const int count = cv::connectedComponents(extra, labels, 8, CV_32S);
    cv::Mat nearSubject;
    cv::dilate(subject, nearSubject, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    std::vector<unsigned char> joins(count, 0), reachesEdge(count, 0);
    for (int y = 0; y < labels.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        const auto* near = nearSubject.ptr<unsigned char>(y);
        for (int x = 0; x < labels.cols; ++x) {
            if (label[x] == 0)
                continue;
            joins[label[x]] |= near[x] ? 1 : 0;
            if (y == 0 || x == 0 || y == labels.rows - 1 || x == labels.cols - 1)
                reachesEdge[label[x]] = 1;
        }
    }
    std::vector<unsigned char> selected(count, 0);
    for (int i = 1; i < count; ++i)
        selected[i] = joins[i] && reachesEdge[i] ? 255 : 0;
    return selectedParts(labels, selected);
}

// GrabCut starts its colour models with k-means, which draws from OpenCV's random generator of
// the calling thread. Nothing else resets that generator, so left alone it would make a photo's
// mask depend on what the thread computed before. Each cut-out starts it from the same state;
// the caller's sequence is put back afterwards.
class FixedRandomSequence {
public:
    FixedRandomSequence()
        : m_callers(cv::theRNG())
    {
        cv::theRNG() = cv::RNG(0x5eed'c0de'2024ULL);
    }
    ~FixedRandomSequence() { cv::theRNG() = m_callers; }
    FixedRandomSequence(const FixedRandomSequence&) = delete;
    FixedRandomSequence& operator=(const FixedRandomSequence&) = delete;

private:
    cv::RNG m_callers;
};

// GrabCut's colour model of one side, started from the colours of the pixels in `members`
// without a random draw: five Gaussian components, in the layout cv::grabCut keeps (the
// weights, then the means, then the covariances). GrabCut's own start is a k-means from random
// centres, and for some photos one draw groups colours of the room with the product's and
// another does not, so the answer rested on the draw (a fixed draw only made it the same
// gamble every time). Here the colours are first split the way a colour quantiser splits them
// (the group that varies most is cut in two across its widest direction, at its mean, until
// there are five) and k-means goes on from those groups. Empty when there are too few pixels
// to model.
cv::Mat colourModel(const cv::Mat& rgb, const cv::Mat& members)
{
    constexpr int components = 5;
    const int count = cv::countNonZero(members);
    if (count < 10 * components)
        return {};
    cv::Mat colours(count, 3, CV_32F);
    int row = 0;
    for (int y = 0; y < rgb.rows; ++y) {
        const auto* pixel = rgb.ptr<cv::Vec3b>(y);
        const auto* member = members.ptr<unsigned char>(y);
        for (int x = 0; x < rgb.cols; ++x) {
            if (!member[x])
                continue;
            auto* colour = colours.ptr<float>(row++);
            for (int c = 0; c < 3; ++c)
                colour[c] = pixel[x][c];
        }
    }

    // The mean and covariance of the colours in `rows`, and the direction they vary most along.
    struct Group {
        std::vector<int> rows;
        cv::Vec3d mean;
        cv::Matx33d covariance;
        double widest = 0.0;
        cv::Vec3d direction;
    };
    auto measure = [&](Group& group) {
        group.mean = {};
        group.covariance = cv::Matx33d::zeros();
        for (const int r : group.rows)
            group.mean += cv::Vec3d(colours.at<cv::Vec3f>(r));
        group.mean /= double(std::max<size_t>(1, group.rows.size()));
        for (const int r : group.rows) {
            const cv::Vec3d d = cv::Vec3d(colours.at<cv::Vec3f>(r)) - group.mean;
            group.covariance += d * d.t();
        }
        group.covariance *= 1.0 / double(std::max<size_t>(1, group.rows.size()));
        cv::Matx31d values;
        cv::Matx33d vectors;
        cv::eigen(group.covariance, values, vectors);
        group.widest = values(0);
        group.direction = cv::Vec3d(vectors(0, 0), vectors(0, 1), vectors(0, 2));
    };

    std::vector<Group> groups(1);
    groups[0].rows.resize(size_t(count));
    for (int r = 0; r < count; ++r)
        groups[0].rows[size_t(r)] = r;
    measure(groups[0]);
    while (groups.size() < size_t(components)) {
        Group& group = *std::max_element(
            groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.widest < b.widest; });
        Group split;
        std::vector<int> kept;
        for (const int r : group.rows)
            ((cv::Vec3d(colours.at<cv::Vec3f>(r)) - group.mean).dot(group.direction) < 0.0 ? kept : split.rows)
                .push_back(r);
        if (kept.empty() || split.rows.empty())
            break;
        group.rows = std::move(kept);
        measure(group);
        measure(split);
        groups.push_back(std::move(split));
    }

    cv::Mat labels(count, 1, CV_32S);
    for (size_t g = 0; g < groups.size(); ++g)
        for (const int r : groups[g].rows)
            labels.at<int>(r) = int(g);
    constexpr int rounds = 10;
    cv::kmeans(colours, components, labels,
        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, rounds, 0.0), 1,
        cv::KMEANS_USE_INITIAL_LABELS);
    groups.assign(size_t(components), {});
    for (int r = 0; r < count; ++r)
        groups[size_t(labels.at<int>(r))].rows.push_back(r);

    // GrabCut's own models keep every covariance invertible the same way.
    constexpr double smallestVariance = 0.01;
    cv::Mat model(1, 13 * components, CV_64F, cv::Scalar(0));
    double* weight = model.ptr<double>();
    double* mean = weight + components;
    double* covariance = mean + 3 * components;
    for (int g = 0; g < components; ++g) {
        Group& group = groups[size_t(g)];
        if (group.rows.empty())
            continue;
        measure(group);
        weight[g] = double(group.rows.size()) / count;
        for (int c = 0; c < 3; ++c)
            mean[3 * g + c] = group.mean[c];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                covariance[9 * g + 3 * r + c] = group.covariance(r, c) + (r == c ? smallestVariance : 0.0);
    }
    return model;
}

// How well each pixel's colour fits a colour model in cv::grabCut's layout (colourModel's): the
// log of its mixture's density, up to a constant that is the same for every model.
cv::Mat logLikelihood(const cv::Mat& rgb, const cv::Mat& model)
{
    constexpr int components = 5;
    const double* weight = model.ptr<double>();
    const double* mean = weight + components;
    const double* covariance = mean + 3 * components;
    struct Component {
        double logFactor; // log(weight / sqrt(determinant))
        cv::Vec3d mean;
        cv::Matx33d inverse;
    };
    std::vector<Component> used;
    for (int k = 0; k < components; ++k) {
        if (weight[k] <= 0.0)
            continue;
        const cv::Matx33d sigma(covariance + 9 * k);
        const double determinant = cv::determinant(sigma);
        if (determinant <= 0.0)
            continue;
        used.push_back({ std::log(weight[k]) - 0.5 * std::log(determinant),
            cv::Vec3d(mean[3 * k], mean[3 * k + 1], mean[3 * k + 2]), sigma.inv() });
    }
    cv::Mat result(rgb.size(), CV_32F);
    for (int y = 0; y < rgb.rows; ++y) {
        const auto* pixel = rgb.ptr<cv::Vec3b>(y);
        auto* out = result.ptr<float>(y);
        for (int x = 0; x < rgb.cols; ++x) {
            const cv::Vec3d colour(pixel[x][0], pixel[x][1], pixel[x][2]);
            double density = 0.0;
            for (const Component& c : used) {
                const cv::Vec3d d = colour - c.mean;
                density += std::exp(c.logFactor - 0.5 * d.dot(c.inverse * d));
            }
            out[x] = float(std::log(std::max(density, 1e-300)));
        }
    }
    return result;
}

// GrabCut's cut made again with the network's belief in it: each pixel that `labels` leaves open
// (GC_PR_*) is weighed by how well its colour fits either side's model (as GrabCut's round has
// just learned them) and, where the network is `sure` it is subject, by that belief, as Bayes
// weighs a likelihood by a prior; the neighbours' terms are GrabCut's own. (Where the network is
// as sure of background, `labels` already holds GC_BGD.) GrabCut alone gives both sides the same
// chance beforehand, so where a part of the product has the backdrop's
// colour (a white band round a ball on white card, the pale half of a stone figure) the colours
// tie and the part went with the backdrop, however sure the network was of it. Where the
// network is less sure (along its blurred edge, over stripes it half takes for product) the
// colours alone decide, as before.
void cutWithPrior(const cv::Mat& rgb, cv::Mat& labels, const cv::Mat& backgroundModel, const cv::Mat& foregroundModel,
    const cv::Mat& probability, double sure)
{
    // GrabCut's weight of a neighbour term, and its beta from the mean squared colour step.
    constexpr double gamma = 50.0;
    constexpr double fixedWeight = 9.0 * gamma;
    // The prior's weight where the network is sure, in the units of the colour terms (natural
    // logarithms of likelihoods); elsewhere both sides have the same chance, as in GrabCut.
    const double belief = std::log(sure / (1.0 - sure));
    const cv::Mat background = logLikelihood(rgb, backgroundModel);
    const cv::Mat foreground = logLikelihood(rgb, foregroundModel);

    const int rows = rgb.rows, cols = rgb.cols;
    auto step = [&](int y, int x, int dy, int dx) {
        const cv::Vec3d d = cv::Vec3d(rgb.at<cv::Vec3b>(y, x)) - cv::Vec3d(rgb.at<cv::Vec3b>(y + dy, x + dx));
        return d.dot(d);
    };
    double sum = 0.0;
    long pairs = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            if (x > 0)
                sum += step(y, x, 0, -1), ++pairs;
            if (y > 0 && x > 0)
                sum += step(y, x, -1, -1), ++pairs;
            if (y > 0)
                sum += step(y, x, -1, 0), ++pairs;
            if (y > 0 && x < cols - 1)
                sum += step(y, x, -1, 1), ++pairs;
        }
    }
    const double beta = sum > 0.0 ? 1.0 / (2.0 * sum / double(pairs)) : 0.0;
    const double diagonal = gamma / std::sqrt(2.0);

    cv::detail::GCGraph<double> graph(unsigned(rows * cols), unsigned(2 * 4 * rows * cols));
    for (int y = 0; y < rows; ++y) {
        const auto* label = labels.ptr<unsigned char>(y);
        const auto* bg = background.ptr<float>(y);
        const auto* fg = foreground.ptr<float>(y);
        const auto* prior = probability.ptr<float>(y);
        for (int x = 0; x < cols; ++x) {
            const int vertex = graph.addVtx();
            double toSubject = 0.0, toBackground = 0.0;
            if (label[x] == cv::GC_BGD) {
                toBackground = fixedWeight;
            } else if (label[x] == cv::GC_FGD) {
                toSubject = fixedWeight;
            } else {
                toSubject = -bg[x];
                toBackground = -fg[x];
                if (prior[x] >= sure)
                    toSubject += belief;
            }
            graph.addTermWeights(vertex, toSubject, toBackground);
            if (x > 0) {
                const double w = gamma * std::exp(-beta * step(y, x, 0, -1));
                graph.addEdges(vertex, vertex - 1, w, w);
            }
            if (y > 0 && x > 0) {
                const double w = diagonal * std::exp(-beta * step(y, x, -1, -1));
                graph.addEdges(vertex, vertex - cols - 1, w, w);
            }
            if (y > 0) {
                const double w = gamma * std::exp(-beta * step(y, x, -1, 0));
                graph.addEdges(vertex, vertex - cols, w, w);
            }
            if (y > 0 && x < cols - 1) {
                const double w = diagonal * std::exp(-beta * step(y, x, -1, 1));
                graph.addEdges(vertex, vertex - cols + 1, w, w);
            }
        }
    }
    graph.maxFlow();
    for (int y = 0; y < rows; ++y) {
        auto* label = labels.ptr<unsigned char>(y);
        for (int x = 0; x < cols; ++x) {
            if (label[x] == cv::GC_PR_BGD || label[x] == cv::GC_PR_FGD)
                label[x] = graph.inSourceSegment(y * cols + x) ? cv::GC_PR_FGD : cv::GC_PR_BGD;
        }
    }
}

// The guided filter, with the photo's colour as its guide: within every window, the output is the
// straight-line function of red, green and blue that best fits the input there, averaged over all
// windows covering a pixel. Where the guide has an edge the output takes that edge; where the guide
// is flat it is a plain average. An edge between two colours of one brightness (a red stripe
// against grey card, brown wood against its grey shadow) is an edge here, where the brightness
// alone has none. `epsilon` is how much a window's colour must vary, in each channel, before it
// counts as an edge. Every step is a window mean, so the cost does not grow with the radius. The
// windows are mirrored at the picture's edge (the edge pixel repeated), as GrabCut's
// neighbourhoods are.
cv::Mat guidedFilter(const cv::Mat& guide, const cv::Mat& input, int radius, double epsilon)
{
    const cv::Size window(2 * radius + 1, 2 * radius + 1);
    auto windowMean = [&](const cv::Mat& values) {
        cv::Mat mean;
        cv::boxFilter(values, mean, CV_32F, window, cv::Point(-1, -1), true, cv::BORDER_REFLECT);
        return mean;
    };
    cv::Mat channel[3];
    cv::split(guide, channel);
    cv::Mat channelMean[3], covariance[3];
    const cv::Mat inputMean = windowMean(input);
    for (int c = 0; c < 3; ++c) {
        channelMean[c] = windowMean(channel[c]);
        covariance[c] = windowMean(channel[c].mul(input)) - channelMean[c].mul(inputMean);
    }
    // The colours' covariance within each window: rr, rg, rb, gg, gb, bb.
    cv::Mat spread[6];
    int k = 0;
    for (int a = 0; a < 3; ++a) {
        for (int b = a; b < 3; ++b, ++k) {
            spread[k] = windowMean(channel[a].mul(channel[b])) - channelMean[a].mul(channelMean[b]);
            if (a == b)
                spread[k] += epsilon;
        }
    }
    // Each window's slopes: the covariance with the input through the inverse of the colours'
    // covariance (symmetric, so its adjugate is too).
    cv::Mat slope[3];
    for (auto& plane : slope)
        plane.create(input.size(), CV_32F);
    for (int y = 0; y < input.rows; ++y) {
        const float* v[6];
        for (int i = 0; i < 6; ++i)
            v[i] = spread[i].ptr<float>(y);
        const float *c0 = covariance[0].ptr<float>(y), *c1 = covariance[1].ptr<float>(y),
                    *c2 = covariance[2].ptr<float>(y);
        float *s0 = slope[0].ptr<float>(y), *s1 = slope[1].ptr<float>(y), *s2 = slope[2].ptr<float>(y);
        for (int x = 0; x < input.cols; ++x) {
            const float rr = v[0][x], rg = v[1][x], rb = v[2][x], gg = v[3][x], gb = v[4][x], bb = v[5][x];
            const float i00 = gg * bb - gb * gb, i01 = gb * rb - rg * bb, i02 = rg * gb - gg * rb;
            const float i11 = rr * bb - rb * rb, i12 = rb * rg - rr * gb, i22 = rr * gg - rg * rg;
            const float inverse = 1.0f / (rr * i00 + rg * i01 + rb * i02);
            s0[x] = (i00 * c0[x] + i01 * c1[x] + i02 * c2[x]) * inverse;
            s1[x] = (i01 * c0[x] + i11 * c1[x] + i12 * c2[x]) * inverse;
            s2[x] = (i02 * c0[x] + i12 * c1[x] + i22 * c2[x]) * inverse;
        }
    }
    cv::Mat offset = inputMean;
    for (int c = 0; c < 3; ++c)
        offset -= slope[c].mul(channelMean[c]);
    cv::Mat output = windowMean(offset);
    for (int c = 0; c < 3; ++c)
        output += windowMean(slope[c]).mul(channel[c]);
    return output;
}

// The colours on either side of the coarse mask's edge, on the reduced copy: for each pixel near
// the edge, the mean colour of the subject pixels at least one pixel inside the edge and of the
// background pixels at least one pixel outside it, each weighted by a small Gaussian, and how
// much those colours vary. Where both sides are one colour each, a pixel on the edge is a mixture
// of the two, and how far it lies from one towards the other is how much of it the subject
// covers. Where either side varies (stripes, print, a shadow's ramp), that mixture is unknown.
struct EdgeColours {
    cv::Mat inside, outside; // CV_32FC3, RGB
    cv::Mat usable; // CV_8U: 255 where the two are clearly different and each one colour
};

EdgeColours edgeColours(const cv::Mat& rgba, const cv::Mat& coarse)
{
    // RGB units (0 to 255) by which the two sides must differ; closer than that, a mixture's
    // share of each is lost in noise and compression.
    constexpr double minimumSeparation = 25.0;
    // How much the two sides may vary together, as a share of their difference.
    constexpr double largestVariation = 0.5;
    constexpr double deviation = 1.0;

    cv::Mat reduced;
    cv::resize(rgba, reduced, coarse.size(), 0, 0, cv::INTER_AREA);
    cv::Mat colour;
    cv::cvtColor(reduced, colour, cv::COLOR_RGBA2RGB);
    colour.convertTo(colour, CV_32FC3);

    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat inner, outer;
    cv::erode(coarse, inner, square);
    cv::dilate(coarse, outer, square);
    outer = outer == 0;

    // The weighted mean colour of the pixels in `side`, the spread about it, and where there are
    // none of them within the Gaussian's reach (a thin part has no inside a pixel in from its edge).
    constexpr double fewest = 1e-3;
    auto sideColour = [&](const cv::Mat& side, cv::Mat& mean, cv::Mat& spread, cv::Mat& absent) {
        cv::Mat weight, sum, squares;
        side.convertTo(weight, CV_32F, 1.0 / 255.0);
        cv::Mat weighted;
        cv::Mat weights[] = { weight, weight, weight };
        cv::merge(weights, 3, weighted);
        cv::GaussianBlur(colour.mul(weighted), sum, cv::Size(0, 0), deviation);
        cv::GaussianBlur(colour.mul(colour).mul(weighted), squares, cv::Size(0, 0), deviation);
        cv::GaussianBlur(weight, weight, cv::Size(0, 0), deviation);
        absent = weight < fewest;
        cv::max(weight, 1e-4, weight);
        cv::Mat divisor;
        cv::Mat divisors[] = { weight, weight, weight };
        cv::merge(divisors, 3, divisor);
        mean = sum / divisor;
        cv::Mat variance = squares / divisor - mean.mul(mean);
        cv::max(variance, 0.0, variance);
        cv::transform(variance, spread, cv::Matx13f(1.0f, 1.0f, 1.0f));
        cv::sqrt(spread, spread);
    };
    EdgeColours edge;
    cv::Mat insideSpread, outsideSpread, noInside, noOutside;
    sideColour(inner, edge.inside, insideSpread, noInside);
    sideColour(outer, edge.outside, outsideSpread, noOutside);
    cv::Mat difference;
    cv::transform(
        (edge.inside - edge.outside).mul(edge.inside - edge.outside), difference, cv::Matx13f(1.0f, 1.0f, 1.0f));
    cv::sqrt(difference, difference);
    edge.usable = (difference > minimumSeparation) & (insideSpread + outsideSpread < largestVariation * difference)
        & ~(noInside | noOutside);
    return edge;
}

// Within two pixels of the coarse edge (of the reduced copy), where the colours on either side
// allow it, each full-size pixel's cover is read from its colour as a mixture of the two. This
// puts the edge where a pixel is half covered: GrabCut, on the reduced copy, takes in pixels that
// the subject covers only in part, so its edge lies outside the true one, by a few full-size
// pixels where the subject's own edge is soft. Everywhere else `mask` stays as it is.
void placeEdgeByColour(const cv::Mat& rgba, const cv::Mat& coarse, const cv::Rect& region, cv::Mat& mask)
{
    const EdgeColours edge = edgeColours(rgba, coarse);
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat grown, shrunk;
    cv::dilate(coarse, grown, square, cv::Point(-1, -1), 2);
    cv::erode(coarse, shrunk, square, cv::Point(-1, -1), 2);
    const cv::Mat near = (grown & ~shrunk) & edge.usable;

    // How far a colour may lie from the line between the two sides' colours, as a share of their
    // distance, and still be read as a mixture of them.
    constexpr float offMixture = 0.25f;
    const double fx = double(coarse.cols) / rgba.cols;
    const double fy = double(coarse.rows) / rgba.rows;
    // Bilinear interpolation on the reduced copy, at the same pixel centres cv::resize uses.
    auto sample = [](const cv::Mat& plane, double x, double y) {
        x = std::clamp(x, 0.0, double(plane.cols - 1));
        y = std::clamp(y, 0.0, double(plane.rows - 1));
        const int x0 = int(x), y0 = int(y);
        const int x1 = std::min(x0 + 1, plane.cols - 1), y1 = std::min(y0 + 1, plane.rows - 1);
        const float ax = float(x - x0), ay = float(y - y0);
        const auto& a = plane.at<cv::Vec3f>(y0, x0);
        const auto& b = plane.at<cv::Vec3f>(y0, x1);
        const auto& c = plane.at<cv::Vec3f>(y1, x0);
        const auto& d = plane.at<cv::Vec3f>(y1, x1);
        return cv::Vec3f((a * (1.0f - ax) + b * ax) * (1.0f - ay) + (c * (1.0f - ax) + d * ax) * ay);
    };
    for (int y = region.y; y < region.y + region.height; ++y) {
        const int cy = std::min(coarse.rows - 1, int(y * fy));
        const auto* nearRow = near.ptr<unsigned char>(cy);
        const auto* pixel = rgba.ptr<cv::Vec4b>(y);
        auto* out = mask.ptr<unsigned char>(y);
        const double sy = (y + 0.5) * fy - 0.5;
        for (int x = region.x; x < region.x + region.width; ++x) {
            if (!nearRow[std::min(coarse.cols - 1, int(x * fx))])
                continue;
            const double sx = (x + 0.5) * fx - 0.5;
            const cv::Vec3f inside = sample(edge.inside, sx, sy);
            const cv::Vec3f outside = sample(edge.outside, sx, sy);
            const cv::Vec3f across = inside - outside;
            const cv::Vec3f seen(pixel[x][0], pixel[x][1], pixel[x][2]);
            const float squaredLength = std::max(1.0f, across.dot(across));
            const float cover = (seen - outside).dot(across) / squaredLength;
            // A colour that is no mixture of the two (a thin part of another colour, which has
            // no inside of its own on the reduced copy) keeps the filtered edge.
            const cv::Vec3f off = seen - (outside + cover * across);
            if (cover < -offMixture || cover > 1.0f + offMixture
                || off.dot(off) > offMixture * offMixture * squaredLength)
                continue;
            out[x] = cv::saturate_cast<unsigned char>(255.0f * std::clamp(cover, 0.0f, 1.0f));
        }
    }
}

} // namespace

cv::Mat SubjectMaskDetector::detect(const cv::Mat& rgba, const std::stop_token& token) const
{
    try {
        if (rgba.empty() || rgba.type() != CV_8UC4 || std::min(rgba.cols, rgba.rows) < m_parameters.minimumSide)
            throw unavailable();
        Platform::checkCancellation(token);

        // A long, narrow picture is reduced less, so its short side still has room for a
        // border band and a subject.
        const double scale = std::min(1.0,
            std::max(double(m_parameters.workingDimension) / std::max(rgba.cols, rgba.rows),
                2.0 * m_parameters.minimumSide / std::min(rgba.cols, rgba.rows)));
        cv::Mat reduced;
        if (scale < 1.0)
            cv::resize(rgba, reduced, cv::Size(), scale, scale, cv::INTER_AREA);
        else
            reduced = rgba;
        cv::Mat rgb;
        cv::cvtColor(reduced, rgb, cv::COLOR_RGBA2RGB);

        // The network's answer needs nothing from the classical one, so it is found and grown on a
        // thread of its own while the classical path runs (each GrabCut is one thread's work).
        std::future<NetworkAnswer> network;
        if (m_parameters.useNetwork)
            network = std::async(std::launch::async, [&] { return networkAnswer(rgb, token); });

        BackdropFit backdrop;
        cv::Mat coarse;
        try {
            coarse = coarseMask(rgb, token, &backdrop);
        } catch (const PhotoError& error) {
            if (error.kind() != PhotoError::Kind::noSubject || !m_parameters.useNetwork)
                throw;
        }
        if (m_parameters.useNetwork) {
            const NetworkAnswer answer = network.get();
            coarse = chosenMask(rgb, coarse, !backdrop.distance.empty(), answer);
            if (coarse.empty())
                throw PhotoError::noSubject();
            if (!backdrop.distance.empty()) {
                const double standOut
                    = std::max(m_parameters.standOutSpreads * backdrop.spread, m_parameters.standOutContrast);
                coarse |= thinPartsTheNetworkSees(
                    coarse, answer.probability, backdrop.distance > standOut, m_parameters.seenThinParts);
            }
        }
        if (!backdrop.surface.empty())
            coarse = withOpeningsCleared(backdrop.lab, backdrop.surface, coarse, m_parameters.openings);
        Platform::checkCancellation(token);
        return refinedMask(rgba, coarse);
    } catch (const cv::Exception&) {
        throw unavailable();
    } catch (const std::bad_alloc&) {
        throw unavailable();
    }
}

// The subject on the reduced copy, 255 inside and 0 outside.
cv::Mat SubjectMaskDetector::coarseMask(const cv::Mat& rgb, const std::stop_token& token, BackdropFit* backdrop) const
{
    const Parameters& p = m_parameters;
    const double area = double(rgb.total());

    // A light blur before measuring colour: fine texture and sensor noise average out, edges
    // of a product stay.
    cv::Mat lab;
    rgb.convertTo(lab, CV_32FC3, 1.0 / 255.0);
    cv::GaussianBlur(lab, lab, cv::Size(0, 0), 1.2);
    cv::cvtColor(lab, lab, cv::COLOR_RGB2Lab);

    const int bandWidth = std::max(2, int(std::lround(p.borderFraction * std::min(rgb.cols, rgb.rows))));
    cv::Mat band(rgb.size(), CV_8U, cv::Scalar(255));
    band(cv::Rect(bandWidth, bandWidth, rgb.cols - 2 * bandWidth, rgb.rows - 2 * bandWidth)).setTo(0);

    // GrabCut's colour models, and the k-means summary of a busy border, draw from the thread's
    // generator.
    const FixedRandomSequence fixedStart;
    const BorderModel border = fitBorder(lab, band, p.minimumContrast);
    // When most of the border is not one smooth backdrop, the scene is busy (or the subject
    // fills the frame). The inlier cutoff grows with the border's own variation, so a border of
    // many colours can count as "mostly inliers"; its spread is what shows that it is no backdrop.
    if (border.inlierShare < 0.5 || border.spread > p.maximumBackdropSpread)
        return busySceneMask(rgb, lab, band, token);
    Platform::checkCancellation(token);

    const cv::Mat surface = surfaceColours(lab.size(), border.coefficients);
    backdrop->lab = lab;
    backdrop->surface = surface;
    const cv::Mat distance = distanceFromSurface(lab, surface);
    backdrop->distance = distance;
    backdrop->spread = border.spread;
    const double allowance = std::max(p.minimumContrast, 1.5 * border.spread);
    cv::Mat seeds = distance > allowance;
    cv::morphologyEx(seeds, seeds, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)));
    seeds = withoutSpecks(seeds, p.minimumSubjectFraction * area, 0.0);
    if (cv::countNonZero(seeds) < p.minimumSubjectFraction * area)
        throw PhotoError::noSubject();

    // Border pixels that match the backdrop are certain background; the rest starts as a
    // guess that GrabCut may overturn.
    cv::Mat labels(rgb.size(), CV_8U, cv::Scalar(cv::GC_PR_BGD));
    labels.setTo(cv::GC_PR_FGD, seeds);
    labels.setTo(cv::GC_BGD, band & (distance <= border.inlierCutoff));
    cv::Mat subject = grownSubject(rgb, labels, token);

    // GrabCut takes a product's shadow with it, as its colour is close to the product's dark
    // base; the shadow is background all the same.
    const LightnessEdges edges(lab);
    const cv::Mat shadows = castShadows(lab, edges, surface, distance <= allowance, subject);
    subject &= ~shadows;
    cv::morphologyEx(subject, subject, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)));
    subject = withoutSpecks(subject, p.minimumSubjectFraction * area, 0.05);
    if (cv::countNonZero(subject) < p.minimumSubjectFraction * area)
        throw PhotoError::noSubject();
    if (crossesTheFrame(subject))
        throw PhotoError::noSubject();
    return subject | holesFullOfEdges(subject, edges, p.minimumSubjectFraction * area);
}

// A busy scene: the best of the candidate regions, if one stands out, grown along colour edges
// by GrabCut. Only its neighbourhood may become subject; what lies further out is certain
// background, so a second object elsewhere in the scene cannot join it.
cv::Mat SubjectMaskDetector::busySceneMask(
    const cv::Mat& rgb, const cv::Mat& lab, const cv::Mat& band, const std::stop_token& token) const
{
    const SubjectCandidates candidates = rankedSubjectCandidates(lab, band, m_parameters.candidateLimits);
    if (candidates.ranked.empty() || !candidates.ranked.front().standsOut())
        throw PhotoError::noSubject();
    Platform::checkCancellation(token);

    // Inside the chosen region, colours the border has too (the wall seen through a mug's
    // handle) start as background.
    const cv::Mat& chosen = candidates.ranked.front().region;
    const int reach = std::max(3, int(std::lround(0.06 * std::min(rgb.cols, rgb.rows)))) | 1;
    cv::Mat neighbourhood;
    cv::dilate(chosen, neighbourhood, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(reach, reach)));
    cv::Mat labels(rgb.size(), CV_8U, cv::Scalar(cv::GC_BGD));
    labels.setTo(cv::GC_PR_BGD, neighbourhood);
    const cv::Mat seeds = chosen & ~candidates.borderColoured;
    // A region made only of the border's colours leaves GrabCut nothing to start the subject from.
    if (cv::countNonZero(seeds) == 0)
        throw PhotoError::noSubject();
    labels.setTo(cv::GC_PR_FGD, seeds);
    return grownSubject(rgb, labels, token);
}

// The network's answer grown along the colour edges of the reduced copy: where it is sure the
// pixel is background, GrabCut may not take it; elsewhere its answer is GrabCut's first guess, and
// where it is very sure of the subject its belief weighs in every cut (cutWithPrior), except in a hole
// of the product, which the network at its low resolution fills in (grownSubject).
// GrabCut's colour models start from the pixels the network is sure of, on either side (the
// unsure rim, half product and half background, would blur both); where it is sure of too few,
// from its plain answer.
cv::Mat SubjectMaskDetector::learnedMask(
    const cv::Mat& rgb, const cv::Mat& probability, const std::stop_token& token) const
{
    // An answer that leaves no background covers the whole frame: no product, and nothing for
    // GrabCut's background model to start from.
    if (cv::countNonZero(probability < 0.5) == 0)
        return {};
    cv::Mat labels(rgb.size(), CV_8U, cv::Scalar(cv::GC_PR_BGD));
    labels.setTo(cv::GC_PR_FGD, probability >= 0.5);
    labels.setTo(cv::GC_BGD, probability < 0.05);
    cv::Mat foregroundModel = colourModel(rgb, probability >= 0.9);
    if (foregroundModel.empty())
        foregroundModel = colourModel(rgb, probability >= 0.5);
    cv::Mat backgroundModel = colourModel(rgb, probability < 0.1);
    if (backgroundModel.empty())
        backgroundModel = colourModel(rgb, probability < 0.5);
    if (foregroundModel.empty() || backgroundModel.empty())
        foregroundModel = backgroundModel = cv::Mat();
    const FixedRandomSequence fixedStart;
    try {
        return grownSubject(rgb, labels, token, backgroundModel, foregroundModel, probability);
    } catch (const PhotoError& error) {
        if (error.kind() != PhotoError::Kind::noSubject)
            throw;
        return {};
    }
}

SubjectMaskDetector::NetworkAnswer SubjectMaskDetector::networkAnswer(
    const cv::Mat& rgb, const std::stop_token& token) const
{
    const Parameters& p = m_parameters;
    cv::Mat probability;
    cv::resize(SubjectMaskNetwork::builtIn().probabilities(rgb), probability, rgb.size(), 0, 0, cv::INTER_LINEAR);
    Platform::checkCancellation(token);
    const int subject = cv::countNonZero(probability >= 0.5);
    // How decided the network is: the share of the pixels it puts in the subject that it puts
    // there with a probability of 0.9 or more.
    const double certainty = double(cv::countNonZero(probability >= 0.9)) / std::max(1, subject);
    NetworkAnswer answer;
    answer.probability = probability;
    answer.seen = subject >= p.minimumSubjectFraction * double(rgb.total());
    answer.sure = answer.seen && certainty >= p.networkCertainty;
    if (!answer.sure)
        return answer;
    // What crosses the frame from side to side is a strip of a scene, not a product, whichever
    // answer finds it.
    answer.learned = learnedMask(rgb, probability, token);
    if (!answer.learned.empty() && crossesTheFrame(answer.learned))
        answer.learned.release();
    return answer;
}

// Which answer a photo gets (an empty mask for "no subject"), from the classical one (empty when
// it found nothing) and the network's, grown along the photo's edges:
// - Where the network is unsure, the classical answer stands (or "no subject" where it found
//   nothing); where the network sees nothing at all, there is nothing, on a backdrop too: the
//   classical ranking can still pick out a fold or a strip of road in a busy scene, and the
//   border's fit a patch of texture or the dark end of a sweep on a bare backdrop. On scenes of
//   the network's training recipe it never trained on, every photo the network saw nothing in
//   held no product (4 of the 39 negatives got a classical answer before, and 30 of 250 more).
// - Where the two largely agree, the photo gets what both hold. Each path errs by adding
//   something the other leaves out: the classical path a rim of deep shadow along the product's
//   shaded side, GrabCut's growth of the network's answer a handle's hole or a gap between parts
//   that the network, at its low resolution, fills in. Neither edge is better everywhere, even on
//   a backdrop. On a backdrop, what the network holds beyond that and ends in a sharp edge
//   towards the backdrop is a part the classical path lost, and stays (in a busy scene the
//   backdrop seen through a handle ends in the handle's own sharp edge). What the classical
//   answer holds beyond the network's and is thin and reaches well beyond the network's edge is a
//   cable the network lost, and stays too; so does, on a backdrop, what it holds beyond the
//   network's with a sharp edge towards the backdrop and a colour no shade of the backdrop has
//   (partsTheNetworkLost). What the network's answer holds in a hole of the classical one stays
//   where it stands out from the backdrop as the classical path counts it (pale lettering, chrome),
//   since backdrop seen through a product is never paler than the backdrop, and where the network
//   is sure of every pixel of it and it touches no backdrop round the product (a dial's knurls or
//   a lens's markings in the backdrop's grey, which GrabCut cuts out as backdrop).
// - Where they differ by more, a sure network knows better what a product is: the classical path
//   has lost a part coloured like the backdrop, kept a whole shadow or, in a busy scene, picked
//   the wrong region.
cv::Mat SubjectMaskDetector::chosenMask(
    const cv::Mat& rgb, const cv::Mat& classical, bool backdrop, const NetworkAnswer& network) const
{
    if (!classical.empty()) {
        if (!network.seen)
            return {};
        if (!network.sure)
            return classical;
    } else if (!network.sure) {
        return {};
    }
    const cv::Mat& learned = network.learned;
    if (classical.empty())
        return learned;
    if (learned.empty())
        return backdrop ? classical : cv::Mat();
    const cv::Mat both = learned & classical;
    const bool agreed
        = double(cv::countNonZero(both)) >= m_parameters.agreement * cv::countNonZero(learned | classical);
    if (agreed) {
        cv::Mat kept = both | thinPartsReachingOut(classical & ~learned, learned, m_parameters.lostThinParts);
        if (backdrop) {
            const EdgeWidths widths = edgeWidths(rgb);
            kept |= sharpEdgedParts(learned & ~classical, classical, widths, m_parameters.lostParts);
            kept |= partsTheNetworkLost(rgb, classical, learned, widths);
            kept |= enclosedPartsStandingOut(learned & ~classical, classical, rgb, m_parameters.minimumContrast);
            kept |= enclosedPartsTheNetworkIsSureOf(
                learned & ~(classical | kept), classical | kept, network.probability, m_parameters.networkSure);
        }
        return kept;
    }
    return learned | partsRunningOffTheFrame(classical & ~learned, learned);
}

// What the classical answer holds beyond the network's that is a part of the same product the
// network lost (a wooden handle's shaded side, which it took for the shadow beside it): joined to
// the network's answer, ending in a sharp edge towards the backdrop (as sharpEdgedParts finds it),
// not reaching the frame and of a colour that no shade of the backdrop has. What the network
// dropped beyond its answer that the frame cuts off is another object of the scene, and a rim of
// shade along the product's edge has the backdrop's own colour, only darker: it is taken off each
// part before the part's colour is judged, so it neither stays with a part nor takes one with it.
cv::Mat SubjectMaskDetector::partsTheNetworkLost(
    const cv::Mat& rgb, const cv::Mat& classical, const cv::Mat& learned, const EdgeWidths& widths) const
{
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat nearLearned;
    cv::dilate(learned, nearLearned, square);
    cv::Mat lost
        = partsTouching(sharpEdgedParts(classical & ~learned, learned, widths, m_parameters.lostParts), nearLearned);
    lost &= ~partsTouching(lost, pictureFrame(lost.size()));
    const cv::Mat open = ~(classical | learned);
    const cv::Mat rim = shadeRimOf(lost, classical | learned, open, rgb, m_parameters.shadeRim);
    lost = partsTouching(lost & ~rim, nearLearned);
    return partsUnlikeTheBackdropsShade(lost, open | rim, rgb, m_parameters.lostShadedParts);
}

// GrabCut from `labels` (GrabCut's four classes), cleaned of specks; throws when what remains
// is too small or too large to be a subject. Without colour models to start from, GrabCut
// starts its own from `labels` (a k-means of each side's colours).
cv::Mat SubjectMaskDetector::grownSubject(const cv::Mat& rgb, cv::Mat& labels, const std::stop_token& token,
    cv::Mat backgroundModel, cv::Mat foregroundModel, const cv::Mat& prior) const
{
    const Parameters& p = m_parameters;
    const double area = double(rgb.total());
    const bool started = !backgroundModel.empty() && !foregroundModel.empty();
    // GrabCut by the colours alone first; each round learns the colour models from the labels and
    // cuts. With a prior, the same rounds run again from the same start with the prior in every
    // cut, so that each next round's models learn from that answer.
    cv::Mat byColour = prior.empty() ? labels : labels.clone();
    cv::Mat startingBackground = backgroundModel.clone(), startingForeground = foregroundModel.clone();
    auto rounds = [&](cv::Mat& grown, cv::Mat background, cv::Mat foreground, const cv::Mat& belief) {
        for (int i = 0; i < p.grabCutIterations; ++i) {
            Platform::checkCancellation(token);
            cv::grabCut(rgb, grown, cv::Rect(), background, foreground, 1,
                i == 0 && !started ? cv::GC_INIT_WITH_MASK : cv::GC_EVAL);
            if (!belief.empty())
                cutWithPrior(rgb, grown, background, foreground, belief, p.networkSure);
        }
    };
    rounds(byColour, backgroundModel, foregroundModel, {});
    // Where the colours alone kept (nearly) all that the network is sure of, its belief has
    // nothing to add.
    const bool dropsWhatTheNetworkIsSureOf = !prior.empty()
        && cv::countNonZero((prior >= p.networkSure) & (byColour != cv::GC_FGD) & (byColour != cv::GC_PR_FGD))
            >= p.minimumSubjectFraction * area;
    if (dropsWhatTheNetworkIsSureOf) {
        rounds(labels, startingBackground, startingForeground, prior);
        // What the network's belief alone keeps, against the colours, is a part coloured like the
        // backdrop where it reaches the backdrop beside the product (a stand, a band round a
        // ball); where the product encloses it, it is backdrop seen through the product (a mug's
        // handle, which the network at its low resolution fills in).
        const cv::Mat kept = (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
        const cv::Mat extra = kept & (byColour != cv::GC_FGD) & (byColour != cv::GC_PR_FGD);
        cv::Mat beside;
        cv::dilate(partsTouching(~kept, pictureFrame(kept.size())), beside,
            cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
        labels.setTo(cv::GC_PR_BGD, extra & ~partsTouching(extra, beside));
    } else if (!prior.empty()) {
        byColour.copyTo(labels);
    }

    cv::Mat subject = (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
    cv::morphologyEx(subject, subject, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)));
    subject = withoutSpecks(subject, p.minimumSubjectFraction * area, 0.05);
    const double share = cv::countNonZero(subject) / area;
    if (share < p.minimumSubjectFraction || share > p.maximumSubjectFraction)
        throw PhotoError::noSubject();
    return subject;
}

// The coarse mask at the photo's own size, its edge snapped to the photo's edges. Only the
// rectangle around the subject is looked at; everything outside it is background anyway.
cv::Mat SubjectMaskDetector::refinedMask(const cv::Mat& rgba, const cv::Mat& coarse)
{
    const double factor = double(rgba.cols) / coarse.cols;
    // The filter's windows span three pixels of the reduced copy. GrabCut's edge there lies up to a
    // pixel outside the product's, where it took in pixels the product covers in part; a window
    // brings such an edge back only if it reaches across both that pixel and the edge itself. Where
    // the colours either side of the edge are one each, placeEdgeByColour does that anyway; on a
    // striped or printed product, or along a part too thin to have an inside, only the filter does.
    const int radius = std::max(2, int(std::lround(3.0 * factor)));
    const int margin = int(std::ceil(2.0 * factor)) + 2 * radius;

    const cv::Rect coarseBounds = cv::boundingRect(coarse);
    cv::Rect region(int(std::floor(coarseBounds.x * factor)) - margin,
        int(std::floor(coarseBounds.y * factor)) - margin, int(std::ceil(coarseBounds.width * factor)) + 2 * margin,
        int(std::ceil(coarseBounds.height * factor)) + 2 * margin);
    region &= cv::Rect(0, 0, rgba.cols, rgba.rows);

    cv::Mat upscaled;
    cv::resize(coarse, upscaled, rgba.size(), 0, 0, cv::INTER_LINEAR);

    // The filter works tile by tile, each tile with the guide and the coarse mask around it as far
    // as its windows reach (two radii: a pixel's output averages windows whose own means reach
    // one radius further), so each tile's output is what filtering the whole region gives. A tile
    // whose surroundings are all subject or all background stays so, since a window without an
    // edge in the mask leaves it as it is; only the tiles along the edge are filtered, and they
    // need little memory each.
    constexpr int tileSide = 256;
    const int reachOutside = 2 * radius;
    std::vector<cv::Rect> tiles;
    for (int y = region.y; y < region.y + region.height; y += tileSide) {
        for (int x = region.x; x < region.x + region.width; x += tileSide)
            tiles.push_back(cv::Rect(x, y, tileSide, tileSide) & region);
    }
    cv::Mat mask(rgba.size(), CV_8U, cv::Scalar(0));
    cv::parallel_for_(cv::Range(0, int(tiles.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const cv::Rect tile = tiles[std::size_t(i)];
            const cv::Rect reach = cv::Rect(tile.x - reachOutside, tile.y - reachOutside, tile.width + 2 * reachOutside,
                                       tile.height + 2 * reachOutside)
                & region;
            double low = 0.0, high = 0.0;
            cv::minMaxLoc(upscaled(reach), &low, &high);
            if (low == high) {
                upscaled(tile).copyTo(mask(tile));
                continue;
            }
            cv::Mat estimate, guide;
            upscaled(reach).convertTo(estimate, CV_32F, 1.0 / 255.0);
            cv::cvtColor(rgba(reach), guide, cv::COLOR_RGBA2RGB);
            guide.convertTo(guide, CV_32FC3, 1.0 / 255.0);
            const cv::Mat filtered = guidedFilter(guide, estimate, radius, 1e-3);
            // The filter leaves a soft ramp across the edge; stretching it about one half gives an
            // edge one or two pixels wide and keeps the background exactly transparent.
            filtered(tile - reach.tl()).convertTo(mask(tile), CV_8U, 2.0 * 255.0, -0.5 * 255.0);
        }
    });
    placeEdgeByColour(rgba, coarse, region, mask);
    return mask;
}

} // namespace corvia

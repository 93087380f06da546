/*
 * Draws product photos, backdrops, landscapes and busy settings entirely in code, each from a
 * seeded cv::RNG, so a given seed yields the same pixels on every call. Product scenes flow
 * through composite. The surroundings arrive as CV_32FC3. The silhouette from productMask is drawn
 * at twice the size and reduced to fractional coverage, which both blends in productColours and
 * casts a shifted, blurred shadow. The 8-bit result becomes RGBA, with the truth taken at half
 * coverage. Channels are treated as RGB throughout; intersectionOverUnion scores a mask against
 * that truth, and imageOf and alphaChannel carry pixels to and from QImage.
 */
#include "SyntheticProductScene.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvia::synthetic {

std::string_view name(Backdrop backdrop)
{
    // Any value outside the enumerators falls out of the switch and gets an empty view; the other
    // name overloads do the same.
    switch (backdrop) {
    case Backdrop::plain:
        return "plain";
    case Backdrop::gradient:
        return "gradient";
    case Backdrop::textured:
        return "textured";
    case Backdrop::grey:
        return "grey";
    }
    return {};
}

std::string_view name(Product product)
{
    switch (product) {
    case Product::bottle:
        return "bottle";
    case Product::mug:
        return "mug";
    case Product::box:
        return "box";
    case Product::kettle:
        return "kettle";
    }
    return {};
}

// Pixels are built in float, so the noise added later can push them below 0 or above 255; they are
// only saturated when composite converts to 8 bits.
cv::Mat backdrop(Backdrop kind, cv::Size size, unsigned seed)
{
    cv::Mat image(size, CV_32FC3);
    for (int y = 0; y < size.height; ++y) {
        // v runs from 0 on the top row to 1 on the bottom; the max keeps a one-row picture from
        // dividing by zero.
        const float v = float(y) / std::max(1, size.height - 1);
        auto* row = image.ptr<cv::Vec3f>(y);
        for (int x = 0; x < size.width; ++x) {
            const float u = float(x) / std::max(1, size.width - 1);
            switch (kind) {
            case Backdrop::plain:
                row[x] = cv::Vec3f(236, 235, 231);
                break;
            case Backdrop::grey:
                row[x] = cv::Vec3f(150, 150, 148);
                break;
            case Backdrop::gradient:
                // Darkens downwards and a little to the right, more in red than in blue: the top
                // left is (250, 248, 246), the bottom right (170, 183, 206).
                row[x] = cv::Vec3f(250 - 70 * v - 10 * u, 248 - 55 * v - 10 * u, 246 - 30 * v - 10 * u);
                break;
            case Backdrop::textured: {
                // Wood-like grain: slow waves along x bent by y, in warm tones.
                const float grain
                    = std::sin(60.0f * u + 6.0f * std::sin(5.0f * v)) + 0.5f * std::sin(170.0f * u + 3.0f * v);
                // grain lies in [-1.5, 1.5], so red swings between 186.5 and 213.5.
                row[x] = cv::Vec3f(200 + 9 * grain, 178 + 8 * grain, 146 + 6 * grain);
                break;
            }
            }
        }
    }
    cv::Mat noise(size, CV_32FC3);
    // Seeded per call, so the same seed gives the same noise; the textured surface gets three
    // times the standard deviation of the others.
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, kind == Backdrop::textured ? 6.0 : 2.0);
    image += noise;
    return image;
}

// Coordinates are in hundredths (s) of the shorter side, from a centre at 55 % of the width and
// height. On 200 × 100, s is 1 and the centre is (110, 55), so at(-12, -10) is (98, 45). Each
// offset is truncated to whole pixels on its own.
cv::Mat productMask(Product product, cv::Size size)
{
    cv::Mat mask(size, CV_8U, cv::Scalar(0));
    const double s = std::min(size.width, size.height) / 100.0;
    const cv::Point centre(int(size.width * 0.55), int(size.height * 0.55));
    auto at = [&](double dx, double dy) { return cv::Point(centre.x + int(dx * s), centre.y + int(dy * s)); };
    switch (product) {
    case Product::bottle:
        cv::rectangle(mask, at(-12, -10), at(12, 28), 255, cv::FILLED);
        // Angles 180 to 360 draw the ellipse's upper half, rounding the body's top into shoulders;
        // the neck and cap sit above it.
        cv::ellipse(mask, at(0, -10), cv::Size(int(12 * s), int(8 * s)), 0, 180, 360, 255, cv::FILLED);
        cv::rectangle(mask, at(-4, -28), at(4, -14), 255, cv::FILLED);
        cv::rectangle(mask, at(-5, -33), at(5, -27), 255, cv::FILLED);
        break;
    case Product::mug:
        cv::rectangle(mask, at(-16, -14), at(14, 22), 255, cv::FILLED);
        // The handle is a ring: the backdrop shows through its hole.
        cv::ellipse(mask, at(14, 4), cv::Size(int(11 * s), int(12 * s)), 0, -90, 90, 255, int(4 * s));
        break;
    case Product::kettle: {
        cv::ellipse(mask, at(0, 8), cv::Size(int(22 * s), int(20 * s)), 0, 0, 360, 255, cv::FILLED);
        cv::rectangle(mask, at(-20, 8), at(20, 28), 255, cv::FILLED);
        // A slanted quadrilateral leaving the body's right side and rising to the upper right; the
        // small rectangle after it is a knob on top.
        std::vector<cv::Point> spout { at(16, 4), at(34, -12), at(37, -9), at(20, 16) };
        cv::fillPoly(mask, std::vector<std::vector<cv::Point>> { spout }, 255);
        cv::rectangle(mask, at(-4, -17), at(4, -11), 255, cv::FILLED);
        break;
    }
    case Product::box: {
        std::vector<cv::Point> faces { at(-26, -8), at(-4, -18), at(26, -10), at(26, 16), at(4, 27), at(-26, 18) };
        cv::fillPoly(mask, std::vector<std::vector<cv::Point>> { faces }, 255);
        break;
    }
    }
    return mask;
}

// The whole frame is filled, not only the silhouette; composite keeps only the part under the
// product.
cv::Mat productColours(Product product, cv::Size size)
{
    const cv::Vec3f base = product == Product::bottle ? cv::Vec3f(170, 38, 42)
        : product == Product::mug                     ? cv::Vec3f(40, 70, 130)
        : product == Product::kettle                  ? cv::Vec3f(34, 34, 36)
                                                      : cv::Vec3f(196, 188, 170);
    const float highlightX = size.width * 0.5f;
    const float highlightWidth = std::min(size.width, size.height) * 0.025f;
    cv::Mat image(size, CV_32FC3);
    for (int y = 0; y < size.height; ++y) {
        auto* row = image.ptr<cv::Vec3f>(y);
        for (int x = 0; x < size.width; ++x) {
            // Light falls from 1.15 at the top-left corner to 0.6 at the bottom-right.
            const float light = 1.15f - 0.35f * (float(x) / size.width) - 0.2f * (float(y) / size.height);
            const float d = (x - highlightX) / highlightWidth;
            // A Gaussian stripe centred on the middle column, scaled by 2.5 % of the shorter side.
            // At its centre the colour is 60 % of 250, so the bottle's red at (width / 2, 0) is
            // 170 × 0.975 × 0.4 + 250 × 0.6 ≈ 216. The box gets no highlight.
            const float highlight = product == Product::box ? 0.0f : 0.6f * std::exp(-d * d);
            row[x] = base * light * (1 - highlight) + cv::Vec3f(250, 250, 250) * highlight;
        }
    }
    return image;
}

namespace {

// The product composited over `surroundings` (CV_32FC3), with a soft shadow on them below and
// behind it, which is not part of the product.
Scene composite(const cv::Mat& surroundings, Product product, double shadowDarkness)
{
    const cv::Size size = surroundings.size();
    // The silhouette is drawn at twice the size and averaged down with INTER_AREA, so each
    // coverage value is the share of the pixel the product covers, from 0 to 255.
    const cv::Size large(size.width * 2, size.height * 2);
    cv::Mat coverage;
    cv::resize(productMask(product, large), coverage, size, 0, 0, cv::INTER_AREA);
    cv::Mat cover;
    coverage.convertTo(cover, CV_32F, 1.0 / 255.0);

    cv::Mat shadow = cv::Mat::zeros(size, CV_32F);
    // The shadow is the coverage moved right by a sixtieth of the width and down by a fortieth of
    // the height; frames narrower than 60 or shorter than 40 pixels get no offset in that
    // direction.
    const int dx = size.width / 60, dy = size.height / 40;
    cover(cv::Rect(0, 0, size.width - dx, size.height - dy))
        .copyTo(shadow(cv::Rect(dx, dy, size.width - dx, size.height - dy)));
    // Blurred with a standard deviation of a fiftieth of the shorter side, then turned into a
    // multiplier: 1 without shadow, 1 - shadowDarkness under its full strength (0.75 at 0.25).
    cv::GaussianBlur(shadow, shadow, cv::Size(0, 0), std::min(size.width, size.height) / 50.0);
    cv::cvtColor(1.0 - shadowDarkness * shadow, shadow, cv::COLOR_GRAY2RGB);
    cv::Mat alpha;
    cv::cvtColor(cover, alpha, cv::COLOR_GRAY2RGB);

    // Product colour weighted by coverage plus shadowed surroundings weighted by the rest, so the
    // shadow darkens only what the product leaves visible. The mul calls need surroundings to be
    // CV_32FC3 of the same size.
    cv::Mat image
        = productColours(product, size).mul(alpha) + surroundings.mul(shadow).mul(cv::Scalar::all(1.0) - alpha);
    cv::Mat rgb;
    // This conversion rounds and saturates, clipping float values that noise or lighting pushed
    // out of 0–255.
    image.convertTo(rgb, CV_8UC3);
    Scene result;
    cv::cvtColor(rgb, result.rgba, cv::COLOR_RGB2RGBA);
    // The truth marks pixels the product covers at least half of, the same 128 threshold
    // intersectionOverUnion applies.
    result.mask = coverage >= 128;
    return result;
}

} // namespace

Scene scene(Backdrop kind, Product product, cv::Size size, unsigned seed, double shadowDarkness)
{
    return composite(backdrop(kind, size, seed), product, shadowDarkness);
}

std::string_view name(Landscape landscape)
{
    switch (landscape) {
    case Landscape::meadow:
        return "meadow";
    case Landscape::forestPath:
        return "forestPath";
    }
    return {};
}

namespace {

// Draws three floats in channel order, each uniform in [low, high). Every call advances rng by
// three draws, so adding or removing a call changes everything drawn after it.
cv::Scalar randomColour(cv::RNG& rng, cv::Vec3f low, cv::Vec3f high)
{
    return cv::Scalar(rng.uniform(low[0], high[0]), rng.uniform(low[1], high[1]), rng.uniform(low[2], high[2]));
}

// Blades of grass over a green ground, longer and darker towards the viewer, with a few
// flowers among them.
void drawMeadow(cv::Mat& image, cv::Rect area, cv::RNG& rng)
{
    image(area).setTo(cv::Scalar(70, 120, 40));
    // One blade per 30 pixels of the area and, below, one flower per 4000.
    const int blades = area.area() / 30;
    for (int i = 0; i < blades; ++i) {
        const cv::Point root(area.x + rng.uniform(0, area.width), area.y + rng.uniform(0, area.height));
        // nearness is 0 at the area's top and 1 at its bottom.
        const double nearness = double(root.y - area.y) / std::max(1, area.height);
        // Length scales with the whole image's height, not the area's: on a 1000-row image a
        // bottom blade at factor 1 is 38 + 3 = 41 pixels.
        const double length = (8 + 30 * nearness) * rng.uniform(0.6, 1.4) * image.rows / 1000.0 + 3;
        // A tilt of up to 0.45 radians either side of vertical; the tip lies above the root, since
        // y grows downwards.
        const double angle = rng.uniform(-0.45, 0.45);
        const cv::Point tip(root.x + int(length * std::sin(angle)), root.y - int(length * std::cos(angle)));
        // Shade falls from 1.1 at the top to 0.7 at the bottom, darkening the nearer blades.
        const double shade = 1.1 - 0.4 * nearness;
        const cv::Scalar colour = randomColour(rng, { 40, 95, 15 }, { 130, 185, 70 }) * shade;
        // Integer uniform excludes its upper bound, so the thickness is 1 or 2, as the flowers'
        // radius is 2 to 5 and their index 0 to 2.
        cv::line(image, root, tip, colour, rng.uniform(1, 3), cv::LINE_AA);
    }
    const int flowers = area.area() / 4000;
    const cv::Scalar petals[] = { { 245, 245, 235 }, { 240, 210, 40 }, { 150, 90, 190 } };
    for (int i = 0; i < flowers; ++i) {
        const cv::Point centre(area.x + rng.uniform(0, area.width), area.y + rng.uniform(0, area.height));
        cv::circle(image, centre, rng.uniform(2, 6), petals[rng.uniform(0, 3)], cv::FILLED, cv::LINE_AA);
    }
}

// Foliage: overlapping leaves in many greens, lit patches among dark ones.
void drawFoliage(cv::Mat& image, cv::Rect area, cv::RNG& rng)
{
    image(area).setTo(cv::Scalar(30, 50, 25));
    // One leaf per 60 pixels, each an ellipse of 3–11 by 2–6 pixels turned by 0–180 degrees, which
    // may spill past the area's edge.
    const int leaves = area.area() / 60;
    for (int i = 0; i < leaves; ++i) {
        const cv::Point centre(area.x + rng.uniform(0, area.width), area.y + rng.uniform(0, area.height));
        const cv::Size axes(rng.uniform(3, 12), rng.uniform(2, 7));
        cv::ellipse(image, centre, axes, rng.uniform(0.0, 180.0), 0, 360,
            randomColour(rng, { 20, 45, 10 }, { 110, 160, 60 }), cv::FILLED, cv::LINE_AA);
    }
}

void drawForestPath(cv::Mat& image, cv::RNG& rng)
{
    const int w = image.cols, h = image.rows;
    // Everything is placed by fractions of the frame, with the horizon at 55 % of the height.
    const int horizon = int(h * 0.55);
    drawFoliage(image, cv::Rect(0, 0, w, horizon + h / 20), rng);
    // A bright gap in the canopy where the path leads.
    cv::ellipse(image, cv::Point(w / 2, int(h * 0.3)), cv::Size(w / 14, h / 9), 0, 0, 360, cv::Scalar(225, 232, 215),
        cv::FILLED, cv::LINE_AA);
    // A second patch of leaves from 0.15 to 0.25 of the height, over the top of the gap, which
    // spans about 0.19 to 0.41, so foliage overhangs it.
    drawFoliage(image, cv::Rect(w / 2 - w / 10, int(h * 0.15), w / 5, int(h * 0.1)), rng);
    // The forest floor: leaf litter in browns and greens.
    const cv::Rect floor(0, horizon, w, h - horizon);
    // The floor's fill starts at the horizon and paints over the foliage that reached below it.
    image(floor).setTo(cv::Scalar(90, 75, 45));
    // One litter patch per 50 floor pixels, drawn before the path, which covers those in the
    // middle.
    for (int i = 0; i < floor.area() / 50; ++i) {
        const cv::Point centre(rng.uniform(0, w), horizon + rng.uniform(0, floor.height));
        cv::circle(image, centre, rng.uniform(2, 7), randomColour(rng, { 60, 50, 25 }, { 140, 120, 60 }), cv::FILLED);
    }
    // The path: a sandy band from the whole bottom middle to a point at the horizon.
    std::vector<cv::Point> path { { int(w * 0.2), h }, { int(w * 0.48), horizon }, { int(w * 0.52), horizon },
        { int(w * 0.8), h } };
    cv::fillPoly(image, std::vector<std::vector<cv::Point>> { path }, cv::Scalar(178, 158, 120), cv::LINE_AA);
    for (int i = 0; i < floor.area() / 200; ++i) {
        const int y = horizon + rng.uniform(0, floor.height);
        const double t = double(y - horizon) / floor.height;
        // The half-width grows from 2 % of the width at the horizon to 30 % at the bottom. That
        // matches the path's edges, which run from 0.48–0.52 to 0.2–0.8 of the width, so the
        // pebbles stay on the path. The + 1 below makes the exclusive range symmetric.
        const int halfWidth = int(w * (0.02 + 0.28 * t));
        const cv::Point pebble(w / 2 + rng.uniform(-halfWidth, halfWidth + 1), y);
        cv::circle(
            image, pebble, rng.uniform(1, 4), randomColour(rng, { 120, 105, 80 }, { 215, 200, 165 }), cv::FILLED);
    }
    // Trunks standing on both sides, the nearer ones wider and reaching further down.
    for (int i = 0; i < 9; ++i) {
        // Even indices go left, so five trunks stand on the left and four on the right.
        const bool left = i % 2 == 0;
        const double nearness = rng.uniform(0.0, 1.0);
        const int width = int(w * (0.015 + 0.05 * nearness));
        const int x = left ? int(w * rng.uniform(0.0, 0.38)) : int(w * rng.uniform(0.6, 0.98));
        // Every trunk starts at the top edge. nearness moves its foot from the horizon to 80 % of
        // the way down and its width from 1.5 % to 6.5 % of the frame's width. Trunks come last,
        // so they cover canopy, floor and path.
        const int foot = horizon + int((h - horizon) * 0.8 * nearness);
        cv::rectangle(
            image, cv::Rect(x, 0, width, foot), randomColour(rng, { 35, 28, 20 }, { 85, 70, 50 }), cv::FILLED);
    }
}

} // namespace

cv::Mat landscape(Landscape kind, cv::Size size, unsigned seed)
{
    // Drawn at twice the size and reduced, as the product scenes are, with a little sensor noise.
    cv::Mat large(size * 2, CV_8UC3);
    // One RNG serves the drawing and then the noise, so the noise depends on how many draws the
    // drawing used.
    cv::RNG rng(seed);
    switch (kind) {
    case Landscape::meadow:
        drawMeadow(large, cv::Rect(0, 0, large.cols, large.rows), rng);
        break;
    case Landscape::forestPath:
        drawForestPath(large, rng);
        break;
    }
    cv::Mat image;
    // INTER_AREA averages each 2 × 2 block, smoothing the drawn edges.
    cv::resize(large, image, size, 0, 0, cv::INTER_AREA);
    // Signed noise with standard deviation 3 is added with output type CV_8UC3, which saturates to
    // 0–255 instead of wrapping.
    cv::Mat noise(size, CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 3);
    cv::add(image, noise, image, cv::noArray(), CV_8UC3);
    cv::Mat rgba;
    cv::cvtColor(image, rgba, cv::COLOR_RGB2RGBA);
    return rgba;
}

std::string_view name(Setting setting)
{
    switch (setting) {
    case Setting::garden:
        return "garden";
    case Setting::room:
        return "room";
    }
    return {};
}

namespace {

// Shelves of books on the left, a window on the right, a framed picture between them and a
// wooden table in front, where the product stands.
void drawRoom(cv::Mat& image, cv::RNG& rng)
{
    const int w = image.cols, h = image.rows;
    // The table top is at 62 % of the height; the shelves reach down to it and the table fills
    // everything below.
    const int tableTop = int(h * 0.62);
    image.setTo(cv::Scalar(214, 202, 184));
    const cv::Rect shelves(0, 0, int(w * 0.3), tableTop);
    image(shelves).setTo(cv::Scalar(92, 64, 40));
    for (int shelf = 0; shelf < 4; ++shelf) {
        // Each of the four rows ends h/80 above its quarter line; books are at most a fifth of the
        // shelf block high, so they fit in their row.
        const int bottom = shelves.height * (shelf + 1) / 4 - h / 80;
        // Books are laid left to right until x passes w/40 short of the shelves' edge, and the
        // last may overrun that mark by its width. x advances inside the loop, by the book and a
        // gap of 0–2.
        for (int x = w / 100; x < shelves.width - w / 40;) {
            // The + 2 and + 3 keep the range non-empty and books at least 2 pixels wide on small
            // frames.
            const int bookWidth = rng.uniform(w / 120 + 2, w / 45 + 3);
            const int bookHeight = rng.uniform(shelves.height / 7, shelves.height / 5);
            cv::rectangle(image, cv::Rect(x, bottom - bookHeight, bookWidth, bookHeight),
                randomColour(rng, { 30, 30, 30 }, { 230, 220, 200 }), cv::FILLED);
            x += bookWidth + rng.uniform(0, 3);
        }
    }
    // The window spans 72–96 % of the width and 6–48 % of the height; its frame and centre bar are
    // at least 2 pixels thick.
    const cv::Rect window(int(w * 0.72), int(h * 0.06), int(w * 0.24), int(h * 0.42));
    image(window).setTo(cv::Scalar(236, 242, 248));
    cv::rectangle(image, window, cv::Scalar(250, 250, 250), std::max(2, w / 150));
    cv::line(image, { window.x + window.width / 2, window.y }, { window.x + window.width / 2, window.br().y },
        cv::Scalar(250, 250, 250), std::max(2, w / 200));
    // A plant in the window's lower third, its patch reaching h/10 below the sill onto the wall.
    drawFoliage(image,
        cv::Rect(window.x + window.width / 5, window.br().y - window.height / 3, window.width / 2,
            window.height / 3 + h / 10),
        rng);
    const cv::Rect picture(int(w * 0.4), int(h * 0.08), int(w * 0.2), int(h * 0.2));
    cv::rectangle(image, picture, cv::Scalar(60, 45, 35), cv::FILLED);
    // The inset, at least 2 pixels, leaves a dark frame around the blue picture.
    const int mount = std::max(2, w / 100);
    cv::rectangle(image,
        cv::Rect(picture.x + mount, picture.y + mount, picture.width - 2 * mount, picture.height - 2 * mount),
        cv::Scalar(90, 140, 190), cv::FILLED);
    const cv::Rect table(0, tableTop, w, h - tableTop);
    image(table).setTo(cv::Scalar(150, 108, 72));
    // One grain line per three rows of the table, each sloping by up to h/40 across the width.
    for (int i = 0; i < table.height / 3; ++i) {
        const int y = tableTop + rng.uniform(0, table.height);
        cv::line(image, { 0, y }, { w, y + rng.uniform(-h / 40, h / 40) },
            randomColour(rng, { 120, 85, 55 }, { 175, 130, 90 }), 1, cv::LINE_AA);
    }
}

// A yellow ball lit from the upper left, centred just outside the left edge of the frame.
void drawCompetitor(cv::Mat& image)
{
    // Rings are drawn from the rim inwards. Each smaller ring is shifted up and left by a third of
    // the radius it lost and is brighter, 0.75 at the rim and near 1.1 at the centre, so the
    // highlight sits upper left. The rim's centre is a third of the radius from the left edge, so
    // the frame cuts the ball.
    const int radius = image.rows / 7;
    const cv::Point centre(radius / 3, int(image.rows * 0.42));
    for (int r = radius; r > 0; --r) {
        const double light = 0.75 + 0.35 * (1.0 - double(r) / radius);
        const cv::Point offset(-(radius - r) / 3, -(radius - r) / 3);
        cv::circle(image, centre + offset, r, cv::Scalar(240, 190, 30) * light, cv::FILLED, cv::LINE_AA);
    }
}

} // namespace

Scene busyScene(Setting setting, Product product, cv::Size size, double blur, bool competitor, unsigned seed)
{
    cv::Mat surroundings(size, CV_8UC3);
    cv::RNG rng(seed);
    switch (setting) {
    case Setting::garden:
        drawMeadow(surroundings, cv::Rect(0, size.height / 2, size.width, size.height - size.height / 2), rng);
        drawFoliage(surroundings, cv::Rect(0, 0, size.width, size.height / 2), rng);
        break;
    case Setting::room:
        drawRoom(surroundings, rng);
        break;
    }
    cv::Mat soft;
    surroundings.convertTo(soft, CV_32FC3);
    // The standard deviation is blur times the shorter side, never below 0.5: blur 0.01 on 400 ×
    // 300 gives 3 pixels.
    cv::GaussianBlur(soft, soft, cv::Size(0, 0), std::max(0.5, blur * std::min(size.width, size.height)));
    if (competitor) {
        // In focus like the product: drawn after the blur.
        cv::Mat ball(size, CV_8UC3, cv::Scalar(0, 0, 0));
        drawCompetitor(ball);
        cv::Mat where;
        cv::cvtColor(ball, where, cv::COLOR_RGB2GRAY);
        ball.convertTo(ball, CV_32FC3);
        ball.copyTo(soft, where > 0);
    }
    cv::Mat noise(size, CV_32FC3);
    // The noise is drawn from the same RNG after the drawing, so it covers the ball too; composite
    // leaves none of it on fully covered product pixels.
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 2.0);
    soft += noise;
    // Busy scenes always cast a shadow of darkness 0.25.
    return composite(soft, product, 0.25);
}

// Both masks must have the same size. Two empty masks score 1.0, so a negative scene is perfect
// when nothing is found. Otherwise 60 shared pixels out of 100 marked in either gives 0.6.
double intersectionOverUnion(const cv::Mat& mask, const cv::Mat& truth)
{
    const cv::Mat a = mask >= 128;
    const cv::Mat b = truth >= 128;
    const double intersection = cv::countNonZero(a & b);
    const double unionArea = cv::countNonZero(a | b);
    return unionArea > 0 ? intersection / unionArea : 1.0;
}

QImage imageOf(const cv::Mat& rgba)
{
    // No pixels are copied: the QImage points at rgba's buffer with its row step, so rgba must be
    // CV_8UC4 in RGBA byte order and outlive the result.
    return QImage(rgba.data, rgba.cols, rgba.rows, int(rgba.step), QImage::Format_RGBA8888);
}

cv::Mat alphaChannel(const QImage& image)
{
    // Wraps the QImage's bytes without copying, taking four bytes per pixel with alpha last; the
    // data is only read. extractChannel copies, so the returned mask does not depend on the image.
    const cv::Mat pixels(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
        std::size_t(image.bytesPerLine()));
    cv::Mat alpha;
    cv::extractChannel(pixels, alpha, 3);
    return alpha;
}

} // namespace corvia::synthetic

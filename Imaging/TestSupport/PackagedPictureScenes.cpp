/*
 * Builds evaluation photos from pictures named in a tab-separated list: a product picture is
 * placed on a surface (plain paper, sweep, tiled texture or blurred place), given a cast and a
 * contact shadow, then passed through sensor noise and JPEG. The list is read once and cached, and
 * picturesFor, missingPictures and sceneCount all read that cache. Each scene seeds its own
 * generator from its tier and index, so it does not depend on scenes made before it. Negatives are
 * listed pictures with no product plus one blank paper, all with an empty truth mask.
 */
#include "PackagedPictureScenes.h"

#include <QBuffer>
#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace corvia::packaged {

namespace {

// role -> files, in the order listed.
const std::map<std::string, std::vector<std::string>>& listedPictures()
{
    // Built on first use; if the list cannot be read the initialisation throws, and by the
    // language's rules the next call tries again.
    static const auto pictures = [] {
        std::map<std::string, std::vector<std::string>> byRole;
        std::ifstream list(CORVIA_CUTOUT_EVALUATION_PICTURES);
        if (!list)
            throw std::runtime_error("cannot read " CORVIA_CUTOUT_EVALUATION_PICTURES);
        std::string line;
        while (std::getline(list, line)) {
            if (line.empty() || line.front() == '#')
                continue;
            std::istringstream fields(line);
            std::string role, package, path;
            // Fields are role, package and path, split on tabs; the path is the rest of the line.
            // A line without tabs files an empty path under the whole line as its role.
            std::getline(fields, role, '\t');
            std::getline(fields, package, '\t');
            std::getline(fields, path);
            byRole[role].push_back(path);
        }
        return byRole;
    }();
    return pictures;
}

const std::vector<std::string>& picturesFor(const std::string& role)
{
    // An unlisted role gets this static empty list, so the returned reference stays valid.
    static const std::vector<std::string> none;
    const auto found = listedPictures().find(role);
    return found == listedPictures().end() ? none : found->second;
}

std::string stem(const std::string& path)
{
    // For labels: the file name without its directory and last extension, so a/b/wheel.png gives
    // wheel.
    return std::filesystem::path(path).stem().string();
}

// RGBA, CV_8UC4.
cv::Mat readPicture(const std::string& path)
{
    QImage image(QString::fromStdString(path));
    if (image.isNull())
        throw std::runtime_error("cannot read " + path + " (is its package installed? see scripts/setup)");
    image.convertTo(QImage::Format_RGBA8888);
    // The clone copies the pixels out of the QImage's buffer, which is freed when `image` goes out
    // of scope.
    return cv::Mat(image.height(), image.width(), CV_8UC4, image.bits(), std::size_t(image.bytesPerLine())).clone();
}

// The picture scaled and cropped to fill `size` (CV_32FC3, RGB), the crop's place chosen by `rng`.
cv::Mat filled(const cv::Mat& rgba, cv::Size size, cv::RNG& rng)
{
    // The larger ratio makes both sides cover the frame, and 1.05 leaves room for the crop to
    // move: a 1000 × 800 picture for 500 × 500 scales by 0.656 to 656 × 525, so x lies in 0 to 156
    // and y in 0 to 25.
    const double scale = std::max(double(size.width) / rgba.cols, double(size.height) / rgba.rows) * 1.05;
    cv::Mat scaled;
    cv::resize(rgba, scaled, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    // The upper bound of uniform is exclusive, hence the + 1.
    const int x = rng.uniform(0, scaled.cols - size.width + 1);
    const int y = rng.uniform(0, scaled.rows - size.height + 1);
    cv::Mat rgb;
    cv::cvtColor(scaled(cv::Rect(x, y, size.width, size.height)), rgb, cv::COLOR_RGBA2RGB);
    rgb.convertTo(rgb, CV_32FC3);
    return rgb;
}

// A surface repeated at its own scale (mirrored, so no seams show) to fill `size`.
cv::Mat tiled(const cv::Mat& rgba, cv::Size size)
{
    // A surface as large as the frame is cropped with its own fixed seed, so it is cropped the
    // same way in every scene.
    if (rgba.cols >= size.width && rgba.rows >= size.height) {
        cv::RNG rng(1);
        return filled(rgba, size, rng);
    }
    cv::Mat rgb;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    cv::Mat surface = rgb;
    while (surface.cols < size.width || surface.rows < size.height) {
        cv::Mat wider;
        // Each pass doubles both sides by mirroring right and down: a 300 × 200 surface for 1000 ×
        // 800 becomes 600 × 400, then 1200 × 800, and is cropped from the top left.
        cv::copyMakeBorder(surface, wider, 0, surface.rows, 0, surface.cols, cv::BORDER_REFLECT);
        surface = wider;
    }
    cv::Mat result;
    surface(cv::Rect(0, 0, size.width, size.height)).convertTo(result, CV_32FC3);
    return result;
}

// Light falls off towards the corners, as under one softbox.
void vignette(cv::Mat& rgb, double strength)
{
    for (int y = 0; y < rgb.rows; ++y) {
        auto* row = rgb.ptr<cv::Vec3f>(y);
        const double v = 2.0 * y / rgb.rows - 1.0;
        for (int x = 0; x < rgb.cols; ++x) {
            const double u = 2.0 * x / rgb.cols - 1.0;
            // u and v run from −1 to 1, so the corners keep 1 − strength of the light and the
            // middle of each edge loses half as much; with 0.05 the corners keep 95 %.
            row[x] *= float(1.0 - strength * (u * u + v * v) / 2.0);
        }
    }
}

cv::Mat plainPaper(int index, cv::Size size)
{
    static const cv::Vec3f papers[] = { { 238, 236, 232 }, { 206, 207, 210 }, { 241, 231, 212 }, { 152, 152, 150 } };
    // Four papers, chosen by index modulo 4.
    cv::Mat rgb(size, CV_32FC3, cv::Scalar(papers[index % 4]));
    vignette(rgb, 0.05);
    return rgb;
}

// A paper sweep: one colour at the top blending into another towards the bottom, lit from one side.
cv::Mat sweep(int index, cv::Size size)
{
    static const cv::Vec3f tops[] = { { 250, 250, 248 }, { 214, 226, 240 }, { 248, 240, 226 }, { 200, 200, 202 } };
    static const cv::Vec3f bottoms[] = { { 170, 172, 176 }, { 110, 128, 150 }, { 200, 182, 150 }, { 80, 80, 84 } };
    const cv::Vec3f top = tops[index % 4], bottom = bottoms[index % 4];
    cv::Mat rgb(size, CV_32FC3);
    for (int y = 0; y < size.height; ++y) {
        const float v = float(y) / float(size.height - 1);
        // Smoothstep: the blend eases out of the top colour and into the bottom one and is half
        // way at mid-height; side dims each row linearly to 88 % at the right edge.
        const float blend = v * v * (3.0f - 2.0f * v);
        auto* row = rgb.ptr<cv::Vec3f>(y);
        for (int x = 0; x < size.width; ++x) {
            const float side = 1.0f - 0.12f * float(x) / float(size.width - 1);
            row[x] = (top * (1.0f - blend) + bottom * blend) * side;
        }
    }
    return rgb;
}

struct Product {
    cv::Mat colour; // CV_32FC3, premultiplied by alpha
    cv::Mat alpha; // CV_32F, 0 to 1
    cv::Rect box; // where it stands in the frame
};

// The object scaled to stand 45 to 60 % of the frame's height (or fit its width), a little off
// centre but clear of the frame's edges.
Product place(const cv::Mat& stamp, cv::Size size, cv::RNG& rng)
{
    std::vector<cv::Mat> channels;
    cv::split(stamp, channels);
    // The box of non-transparent pixels trims the stamp's clear margin before scaling.
    const cv::Rect bounds = cv::boundingRect(channels[3] > 0);
    cv::Mat object = stamp(bounds);

    // The drawn height share is capped so the product is at most 70 % of the frame's width: a 400
    // × 600 object in a 1000 × 1000 frame drawn at 0.5 scales by 0.833 to 333 × 500.
    const double scale
        = std::min(rng.uniform(0.45, 0.6) * size.height / bounds.height, 0.7 * size.width / bounds.width);
    cv::Mat colour, alpha;
    cv::Mat rgba;
    object.convertTo(rgba, CV_32FC4, 1.0 / 255.0);
    cv::split(rgba, channels);
    alpha = channels[3];
    // Colour is premultiplied and back in 0 to 255 before resizing, so interpolation does not
    // bleed the colour of transparent pixels into the edge.
    for (int c = 0; c < 3; ++c)
        channels[c] = channels[c].mul(alpha) * 255.0;
    channels.pop_back();
    cv::merge(channels, colour);
    const cv::Size scaled(std::max(1, int(bounds.width * scale)), std::max(1, int(bounds.height * scale)));
    cv::resize(colour, colour, scaled, 0, 0, cv::INTER_LINEAR);
    cv::resize(alpha, alpha, scaled, 0, 0, cv::INTER_LINEAR);

    const int marginX = size.width / 25, marginY = size.height / 25;
    const int cx = int(size.width * (0.5 + rng.uniform(-0.08, 0.08)));
    const int cy = int(size.height * (0.55 + rng.uniform(-0.04, 0.04)));
    // The max keeps clamp's upper bound no lower than its lower one when the product is wider or
    // taller than the frame inside its margins; the intersection below then cuts it at the right
    // or bottom, and only the matching top-left part of the scaled product is copied.
    const int x = std::clamp(cx - scaled.width / 2, marginX, std::max(marginX, size.width - marginX - scaled.width));
    const int y = std::clamp(cy - scaled.height / 2, marginY, std::max(marginY, size.height - marginY - scaled.height));

    Product product { cv::Mat::zeros(size, CV_32FC3), cv::Mat::zeros(size, CV_32F),
        cv::Rect(x, y, scaled.width, scaled.height) };
    product.box &= cv::Rect(0, 0, size.width, size.height);
    const cv::Rect source(0, 0, product.box.width, product.box.height);
    colour(source).copyTo(product.colour(product.box));
    alpha(source).copyTo(product.alpha(product.box));
    return product;
}

// How much of the light each pixel loses to the product's shadows (0 to 1): a soft cast shadow
// below and to the right of it (the light is at the upper left), and a tighter contact shadow
// along where it stands.
cv::Mat shadowOf(const Product& product, double castStrength)
{
    const cv::Size size = product.alpha.size();
    const int side = std::min(size.width, size.height);
    cv::Mat cast = cv::Mat::zeros(size, CV_32F);
    // The cast shadow is the alpha moved right by a sixtieth of the width and down by a fortieth
    // of the height, blurred by a fiftieth of the shorter side.
    const int dx = size.width / 60, dy = size.height / 40;
    product.alpha(cv::Rect(0, 0, size.width - dx, size.height - dy))
        .copyTo(cast(cv::Rect(dx, dy, size.width - dx, size.height - dy)));
    cv::GaussianBlur(cast, cast, cv::Size(0, 0), side / 50.0);

    cv::Mat contact = cv::Mat::zeros(size, CV_32F);
    const cv::Rect& box = product.box;
    // The contact shadow is a filled ellipse centred under the middle of the box's bottom edge,
    // its half-width 9/20 of the box's width and its half-height a sixtieth of the shorter side.
    cv::ellipse(contact, cv::Point(box.x + box.width / 2, box.y + box.height),
        cv::Size(std::max(1, box.width * 9 / 20), std::max(1, side / 60)), 0, 0, 360, cv::Scalar(1.0), cv::FILLED,
        cv::LINE_AA);
    cv::GaussianBlur(contact, contact, cv::Size(0, 0), side / 150.0);
    // Taking the larger loss rather than the sum keeps it at most 1 where the two shadows overlap,
    // given a castStrength of at most 1.
    return cv::max(cast * castStrength, contact);
}

cv::Mat composed(const cv::Mat& surroundings, const Product& product, double shadowDarkness, double castStrength)
{
    cv::Mat light;
    // The light left is 1 − darkness × loss: at darkness 0.6 a full contact shadow leaves 40 %.
    cv::cvtColor(1.0 - shadowDarkness * shadowOf(product, castStrength), light, cv::COLOR_GRAY2RGB);
    cv::Mat coverage;
    cv::cvtColor(product.alpha, coverage, cv::COLOR_GRAY2RGB);
    // The premultiplied product over its shaded surroundings: colour + surroundings × light × (1 −
    // alpha).
    return product.colour + surroundings.mul(light).mul(cv::Scalar::all(1.0) - coverage);
}

// A camera's sensor noise and its JPEG encoder, then RGBA as the detector reads it.
cv::Mat photographed(const cv::Mat& rgb, cv::RNG& rng)
{
    cv::Mat noise(rgb.size(), CV_32FC3);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 2.0);
    cv::Mat bytes;
    // Noise of 2 levels' standard deviation; the conversion to bytes rounds and saturates.
    cv::Mat(rgb + noise).convertTo(bytes, CV_8UC3);
    const QImage image(bytes.data, bytes.cols, bytes.rows, int(bytes.step), QImage::Format_RGB888);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The QImage wraps `bytes` without copying, and `bytes` outlives the save; quality 90.
    image.save(&buffer, "JPG", 90);
    QImage decoded = QImage::fromData(jpeg, "JPG").convertToFormat(QImage::Format_RGBA8888);
    return cv::Mat(decoded.height(), decoded.width(), CV_8UC4, decoded.bits(), std::size_t(decoded.bytesPerLine()))
        .clone();
}

std::string percent(double fraction)
{
    // Rounds half up: 0.45 gives "45 %".
    return std::to_string(int(fraction * 100.0 + 0.5)) + " %";
}

} // namespace

std::string_view name(Tier tier)
{
    switch (tier) {
    case Tier::plain:
        return "plain";
    case Tier::gradient:
        return "gradient";
    case Tier::texture:
        return "texture";
    case Tier::busy:
        return "busy";
    case Tier::negatives:
        return "negatives";
    }
    // An empty name for a value outside the listed tiers.
    return {};
}

std::vector<std::string> missingPictures()
{
    std::vector<std::string> missing;
    for (const auto& [role, paths] : listedPictures()) {
        for (const auto& path : paths) {
            if (!std::filesystem::exists(path))
                missing.push_back(path);
        }
    }
    return missing;
}

std::size_t sceneCount(Tier tier)
{
    // The negatives count one more than are listed, for the blank paper.
    return tier == Tier::negatives ? picturesFor("negative").size() + 1 : picturesFor("product").size();
}

Photo scene(Tier tier, std::size_t index, cv::Size size)
{
    // Each scene draws from its own generator, so one can be made without the others.
    cv::RNG rng(1000 * (unsigned(tier) + 1) + unsigned(index));
    if (tier == Tier::negatives) {
        const auto& negatives = picturesFor("negative");
        if (index < negatives.size())
            return { stem(negatives[index]), photographed(filled(readPicture(negatives[index]), size, rng), rng), {} };
        return { "blank paper", photographed(plainPaper(0, size), rng), {} };
    }

    // Shadow darkness and lens blur cycle with index modulo 3, papers and sweeps modulo 4, and
    // textures and places with index modulo their count.
    static const double shadows[] = { 0.45, 0.6, 0.75 };
    static const double lensBlur[] = { 0.006, 0.009, 0.012 };
    const auto& products = picturesFor("product");
    const auto& textures = picturesFor("texture");
    const auto& places = picturesFor("busy");
    const std::size_t i = index;

    const Product product = place(readPicture(products[i]), size, rng);
    cv::Mat surroundings;
    std::string where;
    double darkness = shadows[i % 3], cast = 1.0;
    switch (tier) {
    case Tier::plain:
        surroundings = plainPaper(int(i), size);
        where = "paper " + std::to_string(i % 4);
        break;
    case Tier::gradient:
        surroundings = sweep(int(i), size);
        where = "sweep " + std::to_string(i % 4);
        break;
    case Tier::texture:
        surroundings = tiled(readPicture(textures[i % textures.size()]), size);
        where = stem(textures[i % textures.size()]);
        break;
    case Tier::busy: {
        surroundings = filled(readPicture(places[i % places.size()]), size, rng);
        // The blur is a share of the shorter side: 0.009 of 800 is 7.2 pixels.
        const double blur = lensBlur[i % 3] * std::min(size.width, size.height);
        cv::GaussianBlur(surroundings, surroundings, cv::Size(0, 0), blur);
        where = stem(places[i % places.size()]) + ", lens blur " + std::to_string(lensBlur[i % 3] * 100.0).substr(0, 3)
            + " %";
        // Outdoors the product only darkens where it stands.
        darkness = 0.45;
        // No cast shadow, so only the contact ellipse darkens the place.
        cast = 0.0;
        break;
    }
    case Tier::negatives:
        break;
    }
    Photo photo;
    photo.label = stem(products[i]) + " on " + where + (tier == Tier::busy ? "" : ", shadow " + percent(darkness));
    photo.rgba = photographed(composed(surroundings, product, darkness, cast), rng);
    // Truth holds the pixels the product covers at least half.
    photo.truth = product.alpha >= 0.5;
    return photo;
}

std::vector<Photo> scenes(Tier tier, cv::Size size)
{
    std::vector<Photo> photos;
    for (std::size_t i = 0; i < sceneCount(tier); ++i)
        photos.push_back(scene(tier, i, size));
    return photos;
}

} // namespace corvia::packaged

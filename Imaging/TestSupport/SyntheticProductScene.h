#pragma once

// Product photos made up in code, each with the exact mask of its product, for scoring the
// subject detector (tests and the cut-out benchmark share them).

#include <QImage>

#include <opencv2/core.hpp>

#include <string_view>

namespace corvia::synthetic {

enum class Backdrop { plain, gradient, textured, grey };
// The kettle is black: on a grey backdrop it is darker than any shadow there.
enum class Product { bottle, mug, box, kettle };

std::string_view name(Backdrop backdrop);
std::string_view name(Product product);

struct Scene {
    cv::Mat rgba; // CV_8UC4, opaque
    cv::Mat mask; // CV_8U, 255 on the product
};

// The backdrop alone: a paper sweep, a wall lit from one side, a mildly grained surface, or a
// mid-grey card.
cv::Mat backdrop(Backdrop kind, cv::Size size, unsigned seed);

// The product's silhouette, about 40% of the picture's height, a little off centre.
cv::Mat productMask(Product product, cv::Size size);

// A product lit from the upper left: its colour shaded across the silhouette, with a bright
// highlight stripe like a glossy surface, which comes close to a light backdrop's colour.
cv::Mat productColours(Product product, cv::Size size);

// Pictures are drawn at twice their size and reduced, so product edges are smooth as a
// camera's are; the truth is where the product covers at least half of a pixel.
// The product casts a soft shadow below and behind it that darkens the backdrop by up to
// `shadowDarkness` (a studio's shadows are 0.45 to 0.75 darker than the lit backdrop).
Scene scene(Backdrop kind, Product product, cv::Size size, unsigned seed = 7, double shadowDarkness = 0.25);

// A product photographed where it is used, with a shallow depth of field: a garden (foliage over
// grass) or a room (shelves of books, a window, a picture on the wall, a wooden table), blurred
// by `blur` (a Gaussian standard deviation as a fraction of the shorter side) while the product
// stays sharp. With `competitor`, a brightly coloured ball, as sharp as the product, is cut by
// the left edge of the frame; it is not part of the product's mask.
enum class Setting { garden, room };
std::string_view name(Setting setting);
Scene busyScene(Setting setting, Product product, cv::Size size, double blur, bool competitor, unsigned seed = 7);

// Outdoor photos with nothing in them that a product photo's subject could be: grass seen from
// above, or a path into a wood under a bright gap in the canopy. Opaque RGBA.
enum class Landscape { meadow, forestPath };
std::string_view name(Landscape landscape);
cv::Mat landscape(Landscape kind, cv::Size size, unsigned seed = 7);

// Intersection over union of two masks, each pixel counted as inside at 128 or more.
double intersectionOverUnion(const cv::Mat& mask, const cv::Mat& truth);

// A scene's pixels as a QImage (sharing them, so the scene must outlive it).
QImage imageOf(const cv::Mat& rgba);

// The alpha channel of a bitmap in the module's layout, as a mask to score.
cv::Mat alphaChannel(const QImage& image);

} // namespace corvia::synthetic

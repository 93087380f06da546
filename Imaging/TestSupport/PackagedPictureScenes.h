#pragma once

// Product photos composed from pictures that Debian packages install (objects cut out with their
// own alpha, paper textures, landscapes), each with the exact mask of its product. They score the
// cut-out on pictures no line of our code drew. The files are listed in
// cutout-evaluation-pictures.tsv; scripts/setup installs the packages.

#include <opencv2/core.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace corvia::packaged {

enum class Tier { plain, gradient, texture, busy, negatives };
inline constexpr Tier allTiers[] = { Tier::plain, Tier::gradient, Tier::texture, Tier::busy, Tier::negatives };
std::string_view name(Tier tier);

struct Photo {
    std::string label; // what is in it, e.g. "camera_35mm on mamurk_a_2, shadow 60 %"
    cv::Mat rgba; // CV_8UC4, opaque
    cv::Mat truth; // CV_8U, 255 on the product; empty where there is nothing to find
};

// The listed files that are not on this machine (empty when every package is installed).
std::vector<std::string> missingPictures();

// The scenes of one tier at `size`, the same pixels on every call:
// - plain, gradient and texture: each product on a studio backdrop (paper in four colours, four
//   sweeps, four tiled paper and fabric textures), lit from the upper left so that it casts a
//   shadow 45, 60 or 75 % darker than the backdrop, with a darker contact shadow where it stands;
// - busy: each product in front of a landscape softened as a portrait lens leaves it;
// - negatives: landscapes and surfaces with nothing in them, and a blank sheet of paper.
// Every scene gets a camera's noise and JPEG compression. Throws std::runtime_error naming the
// file when a listed picture cannot be read.
std::vector<Photo> scenes(Tier tier, cv::Size size);

// One of them, made alone.
std::size_t sceneCount(Tier tier);
Photo scene(Tier tier, std::size_t index, cv::Size size);

} // namespace corvia::packaged

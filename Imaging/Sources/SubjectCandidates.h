#pragma once

#include <opencv2/core/mat.hpp>

#include <vector>

namespace corvia {

// Where a photo's border is no backdrop (a garden, a room), the subject cannot be told apart by
// being unlike the border. Instead, regions that could be the subject are collected and ranked
// by what makes a product photo's subject: near the centre, a sensible size, whole within the
// frame, a closed outline in sharper focus than the softer rest of the picture, and a colour
// unlike its surroundings. A region's focus is how much of its edges' gradient energy a further
// slight blur takes away, which does not depend on how strong the edges are.
struct SubjectCandidate {
    cv::Mat region; // CV_8U, 255 inside, on the reduced copy
    double areaShare = 0.0; // of the picture
    double centrality = 0.0; // 1 at the centre, falling towards the corners
    double edgeShare = 0.0; // of the region that lies in the border band
    double outlineSharpness = 0.0; // focus of its outline over surroundingFocus
    double surroundingFocus = 0.0; // focus of the edges elsewhere in the picture (see below)
    double colourContrast = 0.0; // Lab distance between the region's and its surroundings' mean
    double solidity = 0.0; // area over the area of its convex hull
    double score = 0.0; // 0 for a region that does not stand out as a subject

    bool standsOut() const { return score > 0.0; }
};

struct SubjectCandidateLimits {
    double minimumAreaShare = 0.01;
    double maximumAreaShare = 0.6;
    // Its outline at least this much sharper than the edges in the rest of the picture (see
    // surroundingFocus), and the rest of the picture soft: a further blur of 2 pixels takes at
    // most this factor off the energy of its edges. Edges in focus lose about 2, those of a
    // background that the lens left soft 1.3 to 1.7. Where everything is in focus (a meadow, a
    // patchwork of colours) no region stands out by its focus, and none is taken.
    double minimumOutlineSharpness = 1.15;
    double maximumSurroundingFocus = 1.75;
    // Lab units between the region's mean colour and its surroundings'.
    double minimumColourContrast = 10.0;
    // A region mostly in the border band is something the frame cuts, not the subject.
    double maximumEdgeShare = 0.25;
    double minimumSolidity = 0.5;

    bool operator==(const SubjectCandidateLimits&) const = default;
};

struct SubjectCandidates {
    std::vector<SubjectCandidate> ranked; // best first
    cv::Mat borderColoured; // CV_8U: 255 where a pixel has one of the border's typical colours
};

// Every candidate region of the reduced copy. `lab` is the lightly blurred copy in CIE Lab
// (CV_32FC3), `band` the border band (CV_8U).
SubjectCandidates rankedSubjectCandidates(
    const cv::Mat& lab, const cv::Mat& band, const SubjectCandidateLimits& limits);

} // namespace corvia

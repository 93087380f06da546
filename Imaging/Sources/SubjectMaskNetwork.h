#pragma once

#include <opencv2/core/mat.hpp>

#include <memory>
#include <mutex>
#include <span>

namespace corvia {

// The learned half of the cut-out: a small segmentation network (tools/cutout-network trains it)
// that looks at the whole photo reduced to a small square and answers, for every pixel there, how
// likely it belongs to the product. It sees what the classical detector cannot measure (what a
// product looks like), at a resolution far too low for an edge; the detector grows its answer
// along the photo's own edges at full size.
class SubjectMaskNetwork {
public:
    // The side of the square the photo is reduced to (its aspect ratio is squeezed, as in
    // training).
    static constexpr int inputSide = 192;

    // The network built into the program. Its weights are parsed on first use.
    static const SubjectMaskNetwork& builtIn();

    // A network from ONNX bytes; throws cv::Exception if they are not a network of this shape.
    explicit SubjectMaskNetwork(std::span<const unsigned char> onnx);
    ~SubjectMaskNetwork();
    SubjectMaskNetwork(const SubjectMaskNetwork&) = delete;
    SubjectMaskNetwork& operator=(const SubjectMaskNetwork&) = delete;

    // For each pixel of the inputSide square, the probability that it shows the subject
    // (CV_32F, 0 to 1). `rgb` is CV_8UC3 of any size. Safe to call from several threads (they
    // take turns: one evaluation is a few milliseconds).
    cv::Mat probabilities(const cv::Mat& rgb) const;

private:
    struct Model; // OpenCV's network, kept out of this header
    mutable std::mutex m_mutex;
    std::unique_ptr<Model> m_model;
};

} // namespace corvia

/*
 * Embeds the ONNX weights in read-only data between two symbols and runs the network on the CPU.
 * builtIn parses those bytes once into a shared instance. probabilities squeezes the photo to the
 * input square, runs the network under the mutex, and maps its logits to probabilities with a
 * sigmoid.
 */
#include "SubjectMaskNetwork.h"

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// The weights, built into the program as they are in the ONNX file, so nothing is looked for on
// disk or fetched at run time.
asm(R"(
    .section .rodata
    .balign 16
    .global corviaSubjectMaskNetworkBegin
    .global corviaSubjectMaskNetworkEnd
corviaSubjectMaskNetworkBegin:
    .incbin ")" CORVIA_SUBJECT_MASK_NETWORK R"("
corviaSubjectMaskNetworkEnd:
    .byte 0
    .previous
)");

} // namespace

// The trailing zero byte lies after the end symbol, so it is not counted in the span's size.
extern "C" const unsigned char corviaSubjectMaskNetworkBegin[];
extern "C" const unsigned char corviaSubjectMaskNetworkEnd[];

namespace corvia {

struct SubjectMaskNetwork::Model {
    cv::dnn::Net net;
};

const SubjectMaskNetwork& SubjectMaskNetwork::builtIn()
{
    // A function-local static, so it is built once on first call, and a parse failure throws from
    // here.
    static const SubjectMaskNetwork network(std::span<const unsigned char>(
        corviaSubjectMaskNetworkBegin, std::size_t(corviaSubjectMaskNetworkEnd - corviaSubjectMaskNetworkBegin)));
    return network;
}

SubjectMaskNetwork::SubjectMaskNetwork(std::span<const unsigned char> onnx)
    : m_model(std::make_unique<Model>())
{
    m_model->net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(onnx.data()), onnx.size());
    m_model->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    m_model->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
}

SubjectMaskNetwork::~SubjectMaskNetwork() = default;

cv::Mat SubjectMaskNetwork::probabilities(const cv::Mat& rgb) const
{
    CV_Assert(rgb.type() == CV_8UC3);
    cv::Mat small;
    cv::resize(rgb, small, cv::Size(inputSide, inputSide), 0, 0, cv::INTER_AREA);
    // Scaled to 0 to 1 per channel, kept in the given channel order.
    const cv::Mat blob = cv::dnn::blobFromImage(small, 1.0 / 255.0);
    cv::Mat logits;
    {
        const std::lock_guard lock(m_mutex);
        m_model->net.setInput(blob);
        // The output is cloned under the lock, so it owns its data after another thread's forward
        // runs.
        logits = m_model->net.forward().clone();
    }
    // The first inputSide × inputSide floats of the output are read as one logit plane.
    const cv::Mat plane(inputSide, inputSide, CV_32F, logits.ptr<float>());
    cv::Mat probability;
    // A sigmoid: a logit of 0 gives 0.5, and 2.2 gives about 0.9.
    cv::exp(-plane, probability);
    probability = 1.0 / (1.0 + probability);
    return probability;
}

} // namespace corvia

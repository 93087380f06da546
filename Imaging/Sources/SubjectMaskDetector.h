#pragma once

#include "SubjectCandidates.h"
#include "SubjectMaskChoice.h"
#include "SubjectMaskDetecting.h"
#include "SubjectOpenings.h"
#include "SubjectShade.h"

namespace corvia {

// The classical subject detector: product photos are shot against a backdrop that fills the
// picture's border, so the border teaches what the background looks like and whatever stands
// out from it is the subject.
//
// On a reduced copy, a smooth colour surface (a quadratic in x and y per Lab channel) is
// fitted to the border band, robustly so that a product crossing the frame edge does not bend
// it; this follows plain walls, sweeps and gradients alike. Pixels that differ from the
// surface by clearly more than the border itself varies (the texture allowance) seed the
// subject, and GrabCut grows those seeds into a segmentation along colour edges. The coarse
// mask is then scaled to full size and its edge fitted to the photo's own edges with a guided
// filter, which is what keeps a 4096-pixel cut-out from showing the reduced copy's steps.
//
// Where the border is no backdrop (a product photographed in a garden or a room), candidate
// regions are ranked instead, and GrabCut grows the best one within its neighbourhood; the
// answer is "no subject" when no candidate stands out.
//
// Beside that classical path, a small learned network (SubjectMaskNetwork.h) looks at the whole
// photo at low resolution; GrabCut grows its answer the same way, with the network's belief
// weighing in each cut where it is very sure (so a part coloured like the backdrop, which the
// colours alone give away, stays). Which answer a photo gets is decided by how sure the network
// is and how far the two agree (chosenMask); where they agree it gets what both hold.
class SubjectMaskDetector final : public SubjectMaskDetecting {
public:
    struct Parameters {
        // Longer side of the reduced copy that GrabCut works on.
        int workingDimension = 480;
        // GrabCut rounds; cancellation is checked between them.
        int grabCutIterations = 4;
        // Border band width as a fraction of the shorter side of the reduced copy.
        double borderFraction = 0.03;
        // Smallest colour difference (CIE Lab distance) that counts as standing out from a
        // perfectly flat backdrop; texture raises the allowance above this. Where the two answers
        // agree on a backdrop, what the network's holds in a hole of the classical one stays if it
        // stands out this far from the backdrop nearby (enclosedPartsStandingOut): the camera on
        // paper's pale lettering and chrome (0.945 to 0.957), with nothing else changed on the
        // generated scenes or on those of the network's training recipe it never trained on.
        double minimumContrast = 10.0;
        // The most the border may vary about its surface (the spread, in Lab units) and still be
        // one backdrop. Paper, fabric and wood stay far below it (wood about 4.5); a garden or a
        // room goes above it even where the lens left it soft (11 to 16), and so do foliage or a
        // patchwork of colours. Above it the border tells nothing about a background, and the
        // subject is chosen among candidate regions instead (SubjectCandidates.h).
        double maximumBackdropSpread = 8.0;
        // The subject must cover between these fractions of the picture; outside them there is
        // nothing to separate (a blank wall, or a picture that is all subject).
        double minimumSubjectFraction = 0.002;
        double maximumSubjectFraction = 0.97;
        // Shorter picture side below which there is nothing to analyse.
        int minimumSide = 16;
        // What a region of a busy scene must show to be taken as its subject.
        SubjectCandidateLimits candidateLimits;
        // Whether the learned network (SubjectMaskNetwork.h) is asked too; without it the
        // classical path alone answers.
        bool useNetwork = true;
        // The network is sure of its answer when this share of the pixels it puts in the subject
        // it puts there with a probability of 0.9 or more. On scenes of its training recipe that
        // it never trained on (tools/cutout-network/held_out.py) its negatives stayed the same
        // from 0.55 to 0.65 and its products lost 0.001 at 0.65, while a patchwork of large colour
        // patches, all subject and no product, measures 0.64.
        double networkCertainty = 0.65;
        // The intersection over union of the two answers (the network's grown along the photo's
        // edges) from which they count as one answer. Then each answer's own extra is that
        // answer's typical mistake (a rim of deep shadow the classical path kept, a gap between
        // parts or a handle's hole the network filled in), so the mask is what both hold. Below it
        // a sure network overrules the classical path: that is where the classical path has lost
        // a part or kept a whole shadow. Set on scenes of the network's training recipe that it
        // never trained on, where anything from 0.7 to 0.8 scores the same; from 0.9 up the
        // generated mugs, whose handle's hole the network fills in, get the network's answer. The
        // top of that range, since a classical answer that lost a quarter of a bottle in a room
        // still agrees with the network's at 0.75.
        double agreement = 0.8;
        // Where they agree, what of the network's answer the classical one left out stays if its
        // edge towards the backdrop is sharp and it is more than a rim: a part the classical path
        // lost for its backdrop-like colour or took for shadow (a hat's pale crown, a camera's
        // chrome), where a shadow the network kept fades out softly. Set on the scenes above and
        // on the shadow tests: parts of products step in 2.5 to 5.5 pixels of the reduced copy,
        // cast shadows in 6.3 or more.
        SharpPartLimits lostParts;
        // Where they agree, what of the classical answer the network's left out stays if it is thin
        // and reaches well beyond the network's edge: a cable the network, at its low resolution,
        // lost. A rim of shade hugs the edge. Set on the scenes above with two networks, one of
        // which loses a 1-pixel cable; nothing else there meets it.
        ThinPartLimits lostThinParts;
        // Where they agree on a backdrop, what of the classical answer the network's left out stays
        // if it joins the network's answer, has a sharp edge towards the backdrop (lostParts), keeps
        // off the frame and its colour is no shade of the backdrop: a part the network lost (a
        // wooden handle's shaded side beside its shadow). A rim of shade the classical path kept
        // has the backdrop's colour, only darker. Set between a rim of shade on a blue-grey sweep
        // (3.1 degrees from the backdrop's colour) and a wooden handle's shaded side on grey paper
        // (7.2); on scenes of the network's training recipe it never trained on, two products gain
        // 0.016 and 0.022 (a bee's black eye, 21 degrees) and one loses 0.005.
        ShadeLimits lostShadedParts;
        // Before those parts are judged by their colour, the rim of shade GrabCut took in along their
        // underside is taken off (SubjectShade.h): a hammer's handle on grey paper kept its shadow's
        // rim (0.942 to 0.951), and its steel face on a blue-grey sweep, joined to such a rim, was lost
        // with it (0.947 to 0.955). On scenes of the network's training recipe it never trained on,
        // one product gains 0.0003 and nothing else changes.
        ShadeRimLimits shadeRim;
        // Where the network puts a pixel in the subject with this probability or more, its belief
        // weighs in the growth of its answer, as much as a colour this much likelier in the
        // subject. Below it the network's own edge (blurred at its low resolution)
        // and the stripes of a backdrop it half takes for product would be kept. On scenes of the
        // network's training recipe that it never trained on, 0.98 gains 0.009 (three scenes with
        // a part in the backdrop's colour go from 0.38-0.59 to 0.98-0.99); 0.9 gained about as
        // much there but kept a striped backdrop's stripes beside a product (0.97 to 0.81). The
        // choice keeps what the network holds in a hole of the classical answer where it is this
        // sure of every pixel (enclosedPartsTheNetworkIsSureOf): on those unseen scenes 158 such
        // pixels of the reduced copies are product and 196 (a bush's gap, a house's slit) are not,
        // the mean unchanged; a camera's grey dials and markings gain 0.011 to 0.013.
        double networkSure = 0.98;
        // What a part the network sees beyond the chosen answer on a backdrop must show to be
        // kept (thinPartsTheNetworkSees). On scenes of the network's training recipe that it never
        // trained on, such parts changed seven scenes: necks, legs and stems that both answers had
        // lost came back in five (a white goose's neck on white paper: 0.56 to 0.64), and in two
        // the part the network saw lay mostly beside the product's (0.001 and 0.002 less).
        SeenThinPartLimits seenThinParts;
        // A pixel stands out from the backdrop where it differs from the colour the backdrop has
        // there by more than this many times the border's own spread (99 of 100 of the border's
        // pixels stay within it), and by at least standOutContrast.
        double standOutSpreads = 2.0;
        double standOutContrast = 2.5;
        // On a backdrop, the openings of the chosen answer that show the backdrop shaded (between
        // a wheel's spokes and its rim) are cleared (SubjectOpenings.h).
        SeeThroughLimits openings;

        bool operator==(const Parameters&) const = default;
    };

    SubjectMaskDetector() = default;
    explicit SubjectMaskDetector(Parameters parameters)
        : m_parameters(parameters)
    {
    }

    const Parameters& parameters() const { return m_parameters; }

    cv::Mat detect(const cv::Mat& rgba, const std::stop_token& token) const override;

    // A coarse mask (255 inside, 0 outside, on a reduced copy of `rgba`) at the photo's own size,
    // its edge snapped to the photo's edges. Every answer, classical or learned, ends here.
    static cv::Mat refinedMask(const cv::Mat& rgba, const cv::Mat& coarse);

private:
    // What the classical path learned of a backdrop: the reduced copy's colours as it measured them
    // (lightly blurred, CIE Lab), the colour the border's fit expects at each pixel, how far each
    // pixel stands out from it, and how far the border itself strays from it. Empty where the
    // border is no backdrop.
    struct BackdropFit {
        cv::Mat lab; // CV_32FC3
        cv::Mat surface; // CV_32FC3
        cv::Mat distance; // CV_32F
        double spread = 0.0;
    };
    cv::Mat coarseMask(const cv::Mat& rgb, const std::stop_token& token, BackdropFit* backdrop) const;
    cv::Mat learnedMask(const cv::Mat& rgb, const cv::Mat& probability, const std::stop_token& token) const;
    // What the network makes of a photo: whether it sees a subject, whether it is sure of it, and
    // (when sure) its answer grown along the photo's edges, empty where that came to nothing.
    struct NetworkAnswer {
        bool seen = false;
        bool sure = false;
        cv::Mat learned;
        cv::Mat probability; // CV_32F, at the reduced copy's size
    };
    NetworkAnswer networkAnswer(const cv::Mat& rgb, const std::stop_token& token) const;
    cv::Mat chosenMask(const cv::Mat& rgb, const cv::Mat& classical, bool backdrop, const NetworkAnswer& network) const;
    cv::Mat partsTheNetworkLost(
        const cv::Mat& rgb, const cv::Mat& classical, const cv::Mat& learned, const EdgeWidths& widths) const;
    cv::Mat busySceneMask(
        const cv::Mat& rgb, const cv::Mat& lab, const cv::Mat& band, const std::stop_token& token) const;
    cv::Mat grownSubject(const cv::Mat& rgb, cv::Mat& labels, const std::stop_token& token,
        cv::Mat backgroundModel = {}, cv::Mat foregroundModel = {}, const cv::Mat& prior = {}) const;

    Parameters m_parameters;
};

} // namespace corvia

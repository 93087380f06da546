#!/usr/bin/python3
"""Writes scenes of the training recipe that training never sees (another seed), at a size the
app's detector works on, for setting the detector's choice between its answers:

    tools/cutout-network/held_out.py --output /tmp/held-out
    CORVIA_CUTOUT_HELD_OUT=/tmp/held-out build/bench/Imaging/ImagingBenchmarks \\
        --benchmark_filter=heldOutCutoutEvaluation

Each scene is NNN-photo.png (RGB) and NNN-truth.png (the product's alpha; all black when the
scene has no product). The choice is set on these, never on the packaged evaluation set, so that
set keeps measuring what a new photo gets.
"""

import argparse
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402
import scenes  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--size", type=int, default=640)
    parser.add_argument("--seed", type=int, default=6900, help="differs from every seed training uses")
    parser.add_argument("--reserved", help="reserved-pictures.txt, if not beside the project")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    cv2.setNumThreads(1)
    products = pictures.training_products(args.reserved)
    backgrounds = pictures.training_backgrounds(args.reserved)
    plants = pictures.training_products(args.reserved, folder="plants")
    os.makedirs(args.output, exist_ok=True)
    rng = np.random.default_rng(args.seed)
    for i in range(args.count):
        image, truth = scenes.scene(rng, products, backgrounds, args.size, plants)
        cv2.imwrite(os.path.join(args.output, f"{i:03d}-photo.png"), image[:, :, ::-1])
        cv2.imwrite(os.path.join(args.output, f"{i:03d}-truth.png"), truth)
    print(f"{args.count} scenes written to {args.output}")


if __name__ == "__main__":
    main()

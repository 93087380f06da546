"""Which Debian-packaged pictures the training data may be made from.

The cut-out evaluation lists its own pictures (Imaging/TestSupport/cutout-evaluation-pictures.tsv)
and another list is kept for independent evaluation (reserved-pictures.txt, beside the project's
shared folder). Training never sees a file from either, nor another size or mirror image of one.
"""

import glob
import os
import re

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
EVALUATION_LIST = os.path.join(ROOT, "Imaging", "TestSupport", "cutout-evaluation-pictures.tsv")
RESERVED_CANDIDATES = [
    os.path.join(ROOT, "..", "shared", "reserved-pictures.txt"),
    os.path.join(ROOT, "..", "..", "shared", "reserved-pictures.txt"),
    "/work/shared/reserved-pictures.txt",
]

STAMPS = "/usr/share/tuxpaint/stamps"
BACKGROUND_FOLDERS = ["/usr/share/backgrounds", "/usr/share/mypaint/backgrounds"]


def _listed_paths(path, column):
    paths = []
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            paths.append(line.split("\t")[column])
    return paths


def reserved_paths(reserved_file=None):
    candidates = [reserved_file] if reserved_file else RESERVED_CANDIDATES
    for candidate in candidates:
        if candidate and os.path.exists(candidate):
            return set(_listed_paths(candidate, 1))
    raise SystemExit("reserved-pictures.txt not found; pass --reserved PATH")


def evaluation_paths():
    return set(_listed_paths(EVALUATION_LIST, 2))


def _family(path):
    """A picture's name without size or mirror suffixes: Elephants_3840x2160 -> elephants."""
    stem = os.path.splitext(os.path.basename(path))[0].lower()
    stem = re.sub(r"_\d+x\d+$", "", stem)
    stem = re.sub(r"_mirror$", "", stem)
    return stem


def excluded(reserved_file=None):
    paths = reserved_paths(reserved_file) | evaluation_paths()
    return paths, {_family(p) for p in paths}


def allowed(path, excluded_paths, excluded_families):
    return path not in excluded_paths and _family(path) not in excluded_families


def read_rgba(path):
    image = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    if image is None:
        return None
    if image.ndim == 2:
        image = cv2.cvtColor(image, cv2.COLOR_GRAY2BGRA)
    elif image.shape[2] == 3:
        image = cv2.cvtColor(image, cv2.COLOR_BGR2BGRA)
    return image


def training_products(reserved_file=None, minimum_side=48, folder=""):
    """Stamps with real transparency, cropped to what they cover (BGRA); only those under the
    stamps' `folder` if one is given."""
    paths, families = excluded(reserved_file)
    products = []
    for path in sorted(glob.glob(os.path.join(STAMPS, folder, "**", "*.png"), recursive=True)):
        # Letters and signs teach nothing about products.
        if not allowed(path, paths, families) or "/alphabets/" in path or "/symbols/" in path:
            continue
        image = read_rgba(path)
        if image is None:
            continue
        alpha = image[:, :, 3]
        if alpha.min() > 0 or alpha.max() < 255:
            continue
        ys, xs = np.nonzero(alpha)
        crop = image[ys.min() : ys.max() + 1, xs.min() : xs.max() + 1]
        if min(crop.shape[:2]) < minimum_side:
            continue
        products.append(crop)
    return products


def training_backgrounds(reserved_file=None):
    """Opaque photos and surfaces (BGR)."""
    paths, families = excluded(reserved_file)
    backgrounds = []
    for folder in BACKGROUND_FOLDERS:
        for path in sorted(glob.glob(os.path.join(folder, "**", "*"), recursive=True)):
            if not path.lower().endswith((".jpg", ".jpeg", ".png")) or not allowed(path, paths, families):
                continue
            image = read_rgba(path)
            if image is None or image[:, :, 3].min() < 250:
                continue
            scale = 640.0 / max(image.shape[:2])
            if scale < 1.0:
                image = cv2.resize(image, None, fx=scale, fy=scale, interpolation=cv2.INTER_AREA)
            backgrounds.append(image[:, :, :3])
    return backgrounds


if __name__ == "__main__":
    products = training_products()
    backgrounds = training_backgrounds()
    plants = training_products(folder="plants")
    print(f"{len(products)} products ({len(plants)} plants), {len(backgrounds)} backgrounds may be trained on")

"""Training scenes: a product with known alpha over a plain, swept, textured or busy background,
with its shadow, a lens's blur, a sensor's noise and JPEG compression; one in ten has no product.

Every scene is a function of the random generator it is given, so a fixed seed gives the same data.
"""

import cv2
import numpy as np


def plain(rng, size):
    colour = rng.uniform(40, 250, 3) if rng.random() < 0.3 else np.full(3, rng.uniform(120, 250)) + rng.uniform(-12, 12, 3)
    return np.ones((size, size, 3), np.float32) * colour.astype(np.float32)


def sweep(rng, size):
    top, bottom = rng.uniform(60, 255, 3), rng.uniform(30, 230, 3)
    v = np.linspace(0, 1, size, dtype=np.float32)[:, None, None]
    if rng.random() < 0.5:
        v = v * v * (3 - 2 * v)
    image = top * (1 - v) + bottom * v
    side = 1 - rng.uniform(-0.15, 0.15) * np.linspace(0, 1, size, dtype=np.float32)[None, :, None]
    return (image * side).astype(np.float32) * np.ones((size, size, 1), np.float32)


def noise_texture(rng, size):
    base = rng.uniform(60, 240, 3)
    texture = np.zeros((size, size), np.float32)
    for octave in range(1, 6):
        cells = 2 ** (octave + 1)
        layer = rng.normal(0, 1, (cells, cells)).astype(np.float32)
        texture += cv2.resize(layer, (size, size), interpolation=cv2.INTER_CUBIC) / octave
    if rng.random() < 0.5:  # grain along one direction, as in wood or fabric
        stripes = np.sin(np.linspace(0, rng.uniform(20, 120), size, dtype=np.float32)[None, :] + texture * 2)
        texture = texture * 0.4 + (stripes if rng.random() < 0.5 else stripes.T)
    amplitude = rng.uniform(3, 18)
    return (base[None, None, :] + amplitude * texture[:, :, None]).astype(np.float32)


def crop_of(rng, image, size):
    h, w = image.shape[:2]
    side = int(min(h, w) * rng.uniform(0.35, 1.0))
    y, x = rng.integers(0, h - side + 1), rng.integers(0, w - side + 1)
    crop = image[y : y + side, x : x + side]
    if rng.random() < 0.5:
        crop = crop[:, ::-1]
    return cv2.resize(crop, (size, size), interpolation=cv2.INTER_AREA).astype(np.float32)


def clutter(rng, products, size, count):
    """Many small objects strewn over a background: a shelf, a table, a market stall."""
    image = plain(rng, size) if rng.random() < 0.5 else noise_texture(rng, size)
    for _ in range(count):
        product = products[rng.integers(len(products))]
        colour, alpha, _ = placed(rng, product, size, rng.uniform(0.15, 0.6), centred=False)
        image = colour + image * (1 - alpha[:, :, None])
    return image


def placed(rng, product, size, height_fraction, centred=True):
    """The product scaled and put in a size x size frame: premultiplied colour, alpha, its box."""
    h, w = product.shape[:2]
    scale = min(height_fraction * size / h, 0.85 * size / w)
    stretch = rng.uniform(0.85, 1.18)
    pw, ph = max(1, int(w * scale * stretch)), max(1, int(h * scale / stretch))
    pw, ph = min(pw, size), min(ph, size)
    resized = cv2.resize(product, (pw, ph), interpolation=cv2.INTER_AREA if scale < 1 else cv2.INTER_LINEAR)
    resized = resized.astype(np.float32)
    alpha = resized[:, :, 3] / 255.0
    if centred:
        cx = size * (0.5 + rng.uniform(-0.15, 0.15))
        cy = size * (0.53 + rng.uniform(-0.1, 0.1))
    else:
        cx, cy = rng.uniform(-0.1, 1.1) * size, rng.uniform(-0.1, 1.1) * size
    x0, y0 = int(cx - pw / 2), int(cy - ph / 2)
    colour_full = np.zeros((size, size, 3), np.float32)
    alpha_full = np.zeros((size, size), np.float32)
    xs, ys = max(0, x0), max(0, y0)
    xe, ye = min(size, x0 + pw), min(size, y0 + ph)
    if xe > xs and ye > ys:
        a = alpha[ys - y0 : ye - y0, xs - x0 : xe - x0]
        rgb = resized[ys - y0 : ye - y0, xs - x0 : xe - x0, :3][:, :, ::-1]  # BGR -> RGB
        alpha_full[ys:ye, xs:xe] = a
        colour_full[ys:ye, xs:xe] = rgb * a[:, :, None]
    return colour_full, alpha_full, (xs, ys, xe, ye)


def shadow(rng, alpha, box, size):
    dx, dy = int(rng.uniform(-0.04, 0.04) * size), int(rng.uniform(0.0, 0.04) * size)
    cast = np.roll(np.roll(alpha, dy, axis=0), dx, axis=1)
    cast = cv2.GaussianBlur(cast, (0, 0), rng.uniform(0.01, 0.04) * size)
    contact = np.zeros_like(alpha)
    xs, ys, xe, ye = box
    cv2.ellipse(contact, ((xs + xe) // 2, ye), (max(1, (xe - xs) * 9 // 20), max(1, size // 60)), 0, 0, 360, 1.0, -1)
    contact = cv2.GaussianBlur(contact, (0, 0), max(0.5, size / 150))
    return np.maximum(cast * rng.uniform(0.3, 1.0), contact)


def scene(rng, products, backgrounds, size):
    """One training pair: RGB uint8 (size x size x 3) and the product's alpha as uint8."""
    kind = rng.choice(["plain", "sweep", "texture", "photo", "clutter"], p=[0.15, 0.15, 0.2, 0.3, 0.2])
    if kind == "plain":
        background = plain(rng, size)
    elif kind == "sweep":
        background = sweep(rng, size)
    elif kind == "texture":
        background = noise_texture(rng, size)
    elif kind == "photo":
        background = crop_of(rng, backgrounds[rng.integers(len(backgrounds))], size)[:, :, ::-1]
    else:
        background = clutter(rng, products, size, int(rng.integers(4, 14)))
    busy = kind in ("photo", "clutter")
    if busy and rng.random() < 0.8:  # a portrait lens leaves the background soft
        background = cv2.GaussianBlur(background, (0, 0), rng.uniform(0.004, 0.02) * size)

    truth = np.zeros((size, size), np.float32)
    if rng.random() < 0.9:
        product = products[rng.integers(len(products))]
        colour, alpha, box = placed(rng, product, size, rng.uniform(0.3, 0.8))
        darkness = rng.uniform(0.0, 0.8)
        background = background * (1 - darkness * shadow(rng, alpha, box, size))[:, :, None]
        if rng.random() < 0.15:  # something else sharp, cut by the frame's edge
            other = products[rng.integers(len(products))]
            c2, a2, _ = placed(rng, other, size, rng.uniform(0.2, 0.5), centred=False)
            keep = 1 - a2 * (alpha < 0.01)
            background = c2 * (alpha < 0.01)[:, :, None] + background * keep[:, :, None]
        image = colour + background * (1 - alpha[:, :, None])
        truth = alpha
    else:
        image = background

    if rng.random() < 0.2:  # a slightly soft photo
        image = cv2.GaussianBlur(image, (0, 0), rng.uniform(0.3, 0.9))
    image = image * rng.uniform(0.85, 1.15) + rng.normal(0, rng.uniform(0.5, 4), image.shape)
    image = np.clip(image, 0, 255).astype(np.uint8)
    if rng.random() < 0.6:
        ok, jpeg = cv2.imencode(".jpg", image[:, :, ::-1], [cv2.IMWRITE_JPEG_QUALITY, int(rng.integers(60, 96))])
        image = cv2.imdecode(jpeg, cv2.IMREAD_COLOR)[:, :, ::-1]
    return np.ascontiguousarray(image), (truth * 255).astype(np.uint8)

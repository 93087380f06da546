"""Training scenes: a product with known alpha over a plain, swept, textured or busy background,
with its shadow, a lens's blur, a sensor's noise and JPEG compression; about one in six has no
product (among them photos in focus all over, which have nothing to cut out either).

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


def placed(rng, product, size, height_fraction, centred=True, cut=False, foot=None):
    """The product scaled and put in a size x size frame: premultiplied colour, alpha, its box.
    With `cut`, a tenth to two fifths of it lies beyond one edge of the frame, as in a close
    framing; with `foot` (x, y), it stands with the middle of its base there."""
    h, w = product.shape[:2]
    scale = min(height_fraction * size / h, 0.85 * size / w)
    stretch = rng.uniform(0.85, 1.18)
    pw, ph = max(1, int(w * scale * stretch)), max(1, int(h * scale / stretch))
    pw, ph = min(pw, size), min(ph, size)
    resized = cv2.resize(product, (pw, ph), interpolation=cv2.INTER_AREA if scale < 1 else cv2.INTER_LINEAR)
    resized = resized.astype(np.float32)
    alpha = resized[:, :, 3] / 255.0
    if foot is not None:
        cx, cy = foot[0], foot[1] - ph / 2
    elif centred:
        cx = size * (0.5 + rng.uniform(-0.15, 0.15))
        cy = size * (0.53 + rng.uniform(-0.1, 0.1))
        if cut:
            beyond = rng.uniform(0.1, 0.4)
            edge = rng.integers(4)
            if edge == 0:
                cx = -pw / 2 + pw * (1 - beyond)
            elif edge == 1:
                cx = size + pw / 2 - pw * (1 - beyond)
            elif edge == 2:
                cy = size + ph / 2 - ph * (1 - beyond)
            else:
                cy = -ph / 2 + ph * (1 - beyond)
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
    # A light from above and to one side: the cast shadow falls beside the product and a little
    # below; a lamp further off throws it further.
    reach = 0.04 if rng.random() < 0.6 else 0.12
    dx, dy = int(rng.uniform(-reach, reach) * size), int(rng.uniform(0.0, reach * 0.7) * size)
    cast = np.roll(np.roll(alpha, dy, axis=0), dx, axis=1)
    cast = cv2.GaussianBlur(cast, (0, 0), rng.uniform(0.01, 0.04) * size)
    contact = np.zeros_like(alpha)
    xs, ys, xe, ye = box
    depth = max(1, int(size * rng.uniform(1 / 90, 1 / 30)))
    cv2.ellipse(contact, ((xs + xe) // 2, ye), (max(1, (xe - xs) * 9 // 20), depth), 0, 0, 360, 1.0, -1)
    contact = cv2.GaussianBlur(contact, (0, 0), max(0.5, size / 150))
    return np.maximum(cast * rng.uniform(0.3, 1.0), contact)


def thin_part(rng, alpha, size, unlike=None):
    """A cable, a handle or a stem: a thin curve leaving the product, either running off (a
    cable, a stem) or coming back to it (a handle). Its colour (RGB) and alpha, or None. With
    `unlike` (an RGB colour), the part's colour is the farthest from it of a few drawn."""
    inside = np.argwhere(alpha > 0.5)
    if len(inside) < 2:
        return None
    start = inside[rng.integers(len(inside))][::-1].astype(np.float32)
    if rng.random() < 0.5:
        angle = rng.uniform(0, 2 * np.pi)
        end = start + rng.uniform(0.25, 0.8) * size * np.array([np.cos(angle), np.sin(angle)], np.float32)
    else:
        end = inside[rng.integers(len(inside))][::-1].astype(np.float32)
    bulge = rng.uniform(0.1, 0.4) * size
    normal = np.array([-(end - start)[1], (end - start)[0]], np.float32)
    normal /= max(1e-3, float(np.linalg.norm(normal)))
    c1 = start + (end - start) / 3 + normal * bulge * rng.uniform(0.5, 1.5)
    c2 = start + 2 * (end - start) / 3 + normal * bulge * rng.uniform(0.5, 1.5)
    t = np.linspace(0, 1, 64, dtype=np.float32)[:, None]
    curve = (1 - t) ** 3 * start + 3 * (1 - t) ** 2 * t * c1 + 3 * (1 - t) * t**2 * c2 + t**3 * end
    # Drawn four times larger and reduced, so a line thinner than a pixel keeps its partial cover.
    scale = 4
    canvas = np.zeros((size * scale, size * scale), np.uint8)
    thickness = max(1, int(rng.uniform(0.6, 3.5) * scale))
    cv2.polylines(canvas, [np.round(curve * scale).astype(np.int32)], False, 255, thickness, cv2.LINE_AA)
    cover = cv2.resize(canvas, (size, size), interpolation=cv2.INTER_AREA).astype(np.float32) / 255.0
    colour = rng.uniform(0, 255, 3) if rng.random() < 0.6 else rng.uniform(10, 60, 3)
    if unlike is not None:
        drawn = [colour] + [rng.uniform(0, 255, 3) for _ in range(3)]
        colour = max(drawn, key=lambda c: float(np.linalg.norm(c - unlike)))
    return np.ones((size, size, 3), np.float32) * colour.astype(np.float32), cover


def like_the_backdrop(rng, colour, alpha, background, size):
    """Part of the product takes the backdrop's own colour (a white stand on white paper), told
    apart only by its shading and a faint outline. Returns the new premultiplied colour."""
    ys, xs = np.nonzero(alpha > 0.5)
    if len(xs) == 0:
        return colour
    part = np.zeros((size, size), np.uint8)
    cy, cx = ys[rng.integers(len(ys))], xs[rng.integers(len(xs))]
    axes = (int(rng.uniform(0.2, 0.6) * (xs.max() - xs.min() + 1)), int(rng.uniform(0.2, 0.6) * (ys.max() - ys.min() + 1)))
    cv2.ellipse(part, (int(cx), int(cy)), (max(1, axes[0]), max(1, axes[1])), 0, 0, 360, 1, -1)
    part = (part > 0) & (alpha > 0.5)
    v = np.linspace(0, 1, size, dtype=np.float32)
    shading = rng.uniform(0.88, 1.04) + rng.uniform(-0.06, 0.06) * (v[None, :] if rng.random() < 0.5 else v[:, None])
    recoloured = background * shading[:, :, None] * alpha[:, :, None]
    outline = cv2.morphologyEx(part.astype(np.uint8), cv2.MORPH_GRADIENT, np.ones((2, 2), np.uint8)) > 0
    recoloured[outline] *= rng.uniform(0.7, 0.92)
    return np.where(part[:, :, None], recoloured, colour)


def grain_of(rng, backgrounds, size, fine):
    """The fine detail of a reduced picture, without its shapes: the luminance of a crop less its
    blurred self, scaled to a spread of one."""
    crop = crop_of(rng, backgrounds[rng.integers(len(backgrounds))], size).mean(axis=2)
    detail = crop - cv2.GaussianBlur(crop, (0, 0), fine)
    detail /= max(2.0, float(detail.std()))
    return 1.5 * np.tanh(detail / 1.5)  # a strong outline in the picture fades into the grain


def surface(rng, backgrounds, size):
    """A backdrop of paper or fabric, flat and in focus as a photographer hangs it: a colour with
    the grain of one of the pictures, paper's fibres and mottling or a fabric's weave, and the
    light falling off across it."""
    paper = rng.random() < 0.6
    if paper:
        base = np.full(3, rng.uniform(150, 250)) + rng.uniform(-18, 18, 3)
    else:
        base = rng.uniform(30, 230, 3) if rng.random() < 0.6 else np.full(3, rng.uniform(40, 220)) + rng.uniform(-10, 10, 3)
    texture = grain_of(rng, backgrounds, size, rng.uniform(1.0, 4.0)) * rng.uniform(0.3, 1.0)
    if paper:
        # Fibres: short pale and dark strokes laid mostly one way; mottling a few pixels across.
        scale = 2
        fibres = np.zeros((size * scale, size * scale), np.float32)
        angle = rng.uniform(0, np.pi)
        for _ in range(int(rng.integers(40, 400))):
            start = rng.uniform(0, size * scale, 2)
            a = angle + rng.normal(0, 0.5)
            length = rng.uniform(3, 18) * scale
            end = start + length * np.array([np.cos(a), np.sin(a)])
            cv2.line(fibres, tuple(int(v) for v in start), tuple(int(v) for v in end), float(rng.choice([-1.0, 1.0])), 1, cv2.LINE_AA)
        fibres = cv2.resize(fibres, (size, size), interpolation=cv2.INTER_AREA)
        mottle = cv2.resize(rng.normal(0, 1, (size // 4, size // 4)).astype(np.float32), (size, size), interpolation=cv2.INTER_CUBIC)
        texture = texture + fibres * rng.uniform(0.5, 2.5) + mottle * rng.uniform(0.2, 1.0)
    else:
        period = rng.uniform(2.2, 7.0)
        y, x = np.mgrid[0:size, 0:size].astype(np.float32)
        turn = rng.uniform(-0.3, 0.3)
        u, v = x * np.cos(turn) + y * np.sin(turn), -x * np.sin(turn) + y * np.cos(turn)
        wobble = cv2.resize(rng.normal(0, 1, (16, 16)).astype(np.float32), (size, size), interpolation=cv2.INTER_CUBIC)
        weave = np.sin(2 * np.pi * u / period + wobble) * np.sin(2 * np.pi * v / (period * rng.uniform(0.8, 1.25)))
        texture = texture + weave * rng.uniform(0.5, 1.5)
    amplitude = rng.uniform(2, 12)
    image = base[None, None, :] + amplitude * texture[:, :, None] * (0.5 + 0.5 * base[None, None, :] / 255)
    v = np.linspace(-0.5, 0.5, size, dtype=np.float32)
    light = 1 + rng.uniform(-0.2, 0.2) * v[:, None] + rng.uniform(-0.15, 0.15) * v[None, :]
    return (image * light[:, :, None]).astype(np.float32)


def room(rng, products, backgrounds, size):
    """A table in a room: a wall, sometimes shelves with things on them, all out of focus, and the
    table's top in focus below. Returns the picture and the rows where a product can stand."""
    horizon = int(size * rng.uniform(0.45, 0.8))
    kind = rng.choice(["plain", "texture", "surface", "photo"], p=[0.3, 0.2, 0.2, 0.3])
    if kind == "plain":
        wall = plain(rng, size)
    elif kind == "texture":
        wall = noise_texture(rng, size)
    elif kind == "surface":
        wall = surface(rng, backgrounds, size)
    else:
        wall = crop_of(rng, backgrounds[rng.integers(len(backgrounds))], size)[:, :, ::-1]
    if rng.random() < 0.6:  # shelves, each with a row of things standing on it
        wood = rng.uniform(50, 200) * np.array([1.0, rng.uniform(0.7, 0.95), rng.uniform(0.45, 0.8)])
        for _ in range(int(rng.integers(1, 4))):
            board = int(rng.uniform(0.15, 1.0) * horizon)
            thick = max(2, int(size * rng.uniform(0.015, 0.05)))
            left, right = (0, size) if rng.random() < 0.6 else sorted(int(v) for v in rng.uniform(0, size, 2))
            for _ in range(int(rng.integers(2, 9))):
                thing = products[rng.integers(len(products))]
                x = rng.uniform(left, max(left + 1, right))
                colour, alpha, _ = placed(rng, thing, size, rng.uniform(0.08, 0.3), foot=(x, board))
                wall = colour + wall * (1 - alpha[:, :, None])
            wall[max(0, board) : board + thick, left:right] = wood * rng.uniform(0.8, 1.1)
    wall = cv2.GaussianBlur(wall, (0, 0), rng.uniform(0.003, 0.02) * size)

    top_kind = rng.choice(["texture", "surface", "plain"], p=[0.45, 0.35, 0.2])
    if top_kind == "texture":
        top = noise_texture(rng, size)
    elif top_kind == "surface":
        top = surface(rng, backgrounds, size)
    else:
        top = plain(rng, size)
    grey = top.mean(axis=2, keepdims=True)
    top = grey + (top - grey) * rng.uniform(0.1, 0.7)  # tables are wood, stone or painted: muted
    if rng.random() < 0.5:
        top = top * np.array([1.0, rng.uniform(0.75, 0.95), rng.uniform(0.5, 0.85)], np.float32)
    depth = size - horizon
    top = cv2.resize(top, (size, depth), interpolation=cv2.INTER_AREA)  # seen at a slant
    v = np.linspace(0, 1, depth, dtype=np.float32)[:, None, None]
    top = top * (1 + rng.uniform(-0.25, 0.25) * (v - 0.5))
    if rng.random() < 0.3:  # the near half a little soft too
        top = cv2.GaussianBlur(top, (0, 0), rng.uniform(0.3, 1.2))
    image = wall.copy()
    image[horizon:] = top
    edge = max(1, int(size * rng.uniform(0.003, 0.012)))
    image[horizon : horizon + edge] *= rng.uniform(0.6, 1.3)
    if rng.random() < 0.3:  # the table's front edge, and its darker front face below
        front = int(horizon + depth * rng.uniform(0.75, 0.97))
        image[front:] *= rng.uniform(0.4, 0.8)
    for _ in range(int(rng.integers(0, 3))):  # other things on the table, off to one side
        thing = products[rng.integers(len(products))]
        x = size * (rng.uniform(-0.05, 0.2) if rng.random() < 0.5 else rng.uniform(0.8, 1.05))
        y = horizon + depth * rng.uniform(0.05, 0.5)
        colour, alpha, _ = placed(rng, thing, size, rng.uniform(0.1, 0.35), foot=(x, y))
        image = colour + image * (1 - alpha[:, :, None])
    return np.clip(image, 0, 255).astype(np.float32), (horizon + 0.15 * depth, horizon + 0.95 * depth)


def negative(rng, products, plants, backgrounds, size, wide=0.0):
    """A photo with nothing to cut out that is in focus all over: a close-up of leaves, a meadow,
    bark, a surface; with `wide`, that share are wide views (a landscape, a sky), some with their
    contrast raised, where a dark cloud or a ridge must not pass for a product."""
    if wide and rng.random() < wide:
        image = crop_of(rng, backgrounds[rng.integers(len(backgrounds))], size)[:, :, ::-1]
        if rng.random() < 0.5:
            mean = image.mean(axis=(0, 1), keepdims=True)
            image = mean + (image - mean) * rng.uniform(1.2, 1.8)
        if rng.random() < 0.3:
            image = cv2.GaussianBlur(image, (0, 0), rng.uniform(0.5, 2.0))
        return np.clip(image, 0, 255)
    kind = rng.choice(["close-up", "foliage", "texture"], p=[0.4, 0.4, 0.2])
    if kind == "close-up":
        image = backgrounds[rng.integers(len(backgrounds))]
        h, w = image.shape[:2]
        side = int(min(h, w) * rng.uniform(0.1, 0.35))
        y, x = rng.integers(0, h - side + 1), rng.integers(0, w - side + 1)
        return cv2.resize(image[y : y + side, x : x + side], (size, size), interpolation=cv2.INTER_CUBIC).astype(np.float32)[:, :, ::-1]
    if kind == "foliage":
        image = crop_of(rng, backgrounds[rng.integers(len(backgrounds))], size)[:, :, ::-1] if rng.random() < 0.5 else noise_texture(rng, size)
        leaves = plants if plants and rng.random() < 0.8 else products
        for _ in range(int(rng.integers(25, 60))):
            product = leaves[rng.integers(len(leaves))]
            colour, alpha, _ = placed(rng, product, size, rng.uniform(0.2, 0.7), centred=False)
            image = colour + image * (1 - alpha[:, :, None])
        return image
    return noise_texture(rng, size) if rng.random() < 0.5 else crop_of(rng, backgrounds[rng.integers(len(backgrounds))], size)[:, :, ::-1]


# The default recipe (held_out.py writes it; earlier networks were trained on it) and a recipe that
# makes more of what a trained network still missed: thin parts of another colour than the product,
# parts in the backdrop's colour beside a deep cast shadow, and wide views with no product.
# `mixed` draws each scene's settings from one of those two and adds backdrops of paper and fabric in
# focus and products on a table in a room.
KINDS = (["plain", "sweep", "texture", "photo", "clutter"], [0.15, 0.15, 0.2, 0.3, 0.2])
RECIPES = {
    "default": dict(negative=0.08, wide=0.0, thin=0.25, unlike=False, backdrop_part=0.15, deep=False),
    "hard": dict(negative=0.14, wide=0.5, thin=0.4, unlike=True, backdrop_part=0.3, deep=True),
    "mixed": dict(
        mix=["default", "hard"],
        kinds=(["plain", "sweep", "texture", "surface", "photo", "clutter", "room"], [0.13, 0.13, 0.1, 0.16, 0.2, 0.12, 0.16]),
    ),
}


def scene(rng, products, backgrounds, size, plants=(), recipe="default"):
    """One training pair: RGB uint8 (size x size x 3) and the product's alpha as uint8."""
    r = RECIPES[recipe]
    kinds = r.get("kinds", KINDS)
    if "mix" in r:
        r = RECIPES[r["mix"][rng.integers(len(r["mix"]))]]
    if rng.random() < r["negative"]:
        image = negative(rng, products, plants, backgrounds, size, r["wide"])
        return finished(rng, image, np.zeros((size, size), np.float32))
    kind = rng.choice(kinds[0], p=kinds[1])
    stand = None
    if kind == "plain":
        background = plain(rng, size)
    elif kind == "sweep":
        background = sweep(rng, size)
    elif kind == "texture":
        background = noise_texture(rng, size)
    elif kind == "surface":
        background = surface(rng, backgrounds, size)
    elif kind == "room":
        background, stand = room(rng, products, backgrounds, size)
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
        if stand is None:
            colour, alpha, box = placed(rng, product, size, rng.uniform(0.3, 0.9), cut=rng.random() < 0.2)
        else:  # on the table, its base somewhere on the table's top
            foot = (size * (0.5 + rng.uniform(-0.2, 0.2)), rng.uniform(*stand))
            colour, alpha, box = placed(rng, product, size, rng.uniform(0.3, 0.7), foot=foot)
        if rng.random() < r["thin"]:
            unlike = colour.sum(axis=(0, 1)) / max(1e-3, float(alpha.sum())) if r["unlike"] else None
            thin = thin_part(rng, alpha, size, unlike)
            if thin is not None:
                colour = thin[0] * thin[1][:, :, None] + colour * (1 - thin[1][:, :, None])
                alpha = thin[1] + alpha * (1 - thin[1])
        backdrop_part = not busy and stand is None and rng.random() < r["backdrop_part"]
        if backdrop_part:
            colour = like_the_backdrop(rng, colour, alpha, background, size)
        # Studio shadows are often deep: half the scenes have one 45-80 % dark.
        darkness = rng.uniform(0.45, 0.8) if rng.random() < 0.5 else rng.uniform(0.0, 0.45)
        if backdrop_part and r["deep"]:
            darkness = rng.uniform(0.5, 0.85)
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
    return finished(rng, image, truth)


def finished(rng, image, truth):
    """What a camera and its file add: softness, exposure, noise, JPEG."""
    if rng.random() < 0.2:  # a slightly soft photo
        image = cv2.GaussianBlur(image, (0, 0), rng.uniform(0.3, 0.9))
    image = image * rng.uniform(0.85, 1.15) + rng.normal(0, rng.uniform(0.5, 4), image.shape)
    image = np.clip(image, 0, 255).astype(np.uint8)
    if rng.random() < 0.6:
        ok, jpeg = cv2.imencode(".jpg", image[:, :, ::-1], [cv2.IMWRITE_JPEG_QUALITY, int(rng.integers(60, 96))])
        image = cv2.imdecode(jpeg, cv2.IMREAD_COLOR)[:, :, ::-1]
    return np.ascontiguousarray(image), (truth * 255).astype(np.uint8)

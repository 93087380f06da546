#!/usr/bin/python3
"""Trains the cut-out network on scenes made from Debian-packaged pictures and exports it to ONNX.

    scripts/setup --training        # CPU PyTorch, ONNX, OpenCV for Python
    OMP_WAIT_POLICY=PASSIVE tools/cutout-network/train.py --minutes 65 --threads 3 --scenes 16000 \
        --output Imaging/Models/subject-mask-network.onnx

The seed is fixed (--seed), so the same packages and options give the same scenes and start; the
time box decides how many steps run. The network sees the photo reduced to SIZE x SIZE (its aspect ratio squeezed, as the app does) and
answers, for each pixel, how likely it is to belong to the product; the app refines the edge at
full size. Training stops after --minutes and exports what it has.
"""

import argparse
import math
import os
import sys
import time

import cv2
import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402
import scenes  # noqa: E402

SIZE = 128


def block(cin, cout, norm):
    """Two 3 x 3 convolutions. Trained from nothing they need batch normalisation; a network that
    starts from exported weights (where the normalisation is already folded into the convolutions)
    has none, so it starts exactly where the exported one ended."""
    if not norm:
        return nn.Sequential(
            nn.Conv2d(cin, cout, 3, padding=1),
            nn.ReLU(inplace=True),
            nn.Conv2d(cout, cout, 3, padding=1),
            nn.ReLU(inplace=True),
        )
    return nn.Sequential(
        nn.Conv2d(cin, cout, 3, padding=1, bias=False),
        nn.BatchNorm2d(cout),
        nn.ReLU(inplace=True),
        nn.Conv2d(cout, cout, 3, padding=1, bias=False),
        nn.BatchNorm2d(cout),
        nn.ReLU(inplace=True),
    )


class CutoutNetwork(nn.Module):
    """A small U-Net: five scales down to 1/16, skip connections back up."""

    WIDTHS = (12, 24, 40, 64, 96)

    def __init__(self, norm=True):
        super().__init__()
        w = self.WIDTHS
        self.down = nn.ModuleList([block(3, w[0], norm)] + [block(w[i - 1], w[i], norm) for i in range(1, len(w))])
        self.up = nn.ModuleList([block(w[i] + w[i - 1], w[i - 1], norm) for i in range(len(w) - 1, 0, -1)])
        self.head = nn.Conv2d(w[0], 1, 1)

    def forward(self, x):
        skips = []
        for i, stage in enumerate(self.down):
            if i:
                x = F.max_pool2d(x, 2)
            x = stage(x)
            skips.append(x)
        skips.pop()
        for stage in self.up:
            x = F.interpolate(x, scale_factor=2.0, mode="bilinear", align_corners=False)
            x = stage(torch.cat([x, skips.pop()], dim=1))
        return self.head(x)


def load_exported(model, path):
    """Copies an exported network's weights into `model` (built without normalisation): the
    convolutions in the ONNX graph come in the order the model runs them."""
    import onnx
    from onnx import numpy_helper

    graph = onnx.load(path).graph
    weights = {i.name: numpy_helper.to_array(i) for i in graph.initializer}
    convs = [m for m in model.modules() if isinstance(m, nn.Conv2d)]
    nodes = [n for n in graph.node if n.op_type == "Conv"]
    if len(convs) != len(nodes):
        sys.exit(f"{path} has {len(nodes)} convolutions, the model {len(convs)}")
    with torch.no_grad():
        for conv, node in zip(convs, nodes):
            conv.weight.copy_(torch.from_numpy(weights[node.input[1]]))
            conv.bias.copy_(torch.from_numpy(weights[node.input[2]]))


def to_tensor(images):
    """uint8 RGB N x H x W x 3 -> float N x 3 x H x W in 0..1 (what the app feeds: RGB / 255)."""
    return torch.from_numpy(images).permute(0, 3, 1, 2).float().div_(255.0)


def make_data(count, seed, products, backgrounds, plants, recipe="default"):
    rng = np.random.default_rng(seed)
    images = np.empty((count, SIZE, SIZE, 3), np.uint8)
    masks = np.empty((count, SIZE, SIZE), np.uint8)
    for i in range(count):
        images[i], masks[i] = scenes.scene(rng, products, backgrounds, SIZE, plants, recipe)
    return images, masks


def loss_of(logits, truth):
    bce = F.binary_cross_entropy_with_logits(logits, truth)
    p = torch.sigmoid(logits)
    inter = (p * truth).sum(dim=(1, 2, 3))
    union = (p + truth).sum(dim=(1, 2, 3))
    # Soft Dice per photo; a photo with nothing in it scores by its cross entropy alone.
    has = (truth.sum(dim=(1, 2, 3)) > 0).float()
    dice = 1 - (2 * inter + 1) / (union + 1)
    return bce + (dice * has).sum() / has.sum().clamp(min=1)


def iou(logits, truth):
    p = logits > 0
    t = truth > 0.5
    inter = (p & t).sum(dim=(1, 2, 3)).float()
    union = (p | t).sum(dim=(1, 2, 3)).float()
    return torch.where(union > 0, inter / union.clamp(min=1), torch.ones_like(union)).mean().item()


def main():
    global SIZE
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--minutes", type=float, default=40.0)
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--seed", type=int, default=69)
    parser.add_argument("--scenes", type=int, default=8000, help="training scenes made up front")
    parser.add_argument("--batch", type=int, default=16)
    parser.add_argument("--size", type=int, default=SIZE, help="side of the square the network sees")
    parser.add_argument("--init", help="an exported network (ONNX) to start from instead of nothing")
    parser.add_argument("--rate", type=float, default=3e-3, help="peak learning rate")
    parser.add_argument("--reserved", help="reserved-pictures.txt, if not beside the project")
    parser.add_argument("--recipe", default="default", choices=sorted(scenes.RECIPES),
                        help="the training scenes' recipe (the held-out IoU always uses the default)")
    parser.add_argument("--output", default="cutout-network.onnx")
    args = parser.parse_args()

    SIZE = args.size
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    cv2.setNumThreads(1)
    started = time.time()

    products = pictures.training_products(args.reserved)
    backgrounds = pictures.training_backgrounds(args.reserved)
    plants = pictures.training_products(args.reserved, folder="plants")
    images, masks = make_data(args.scenes, args.seed, products, backgrounds, plants, args.recipe)
    held_images, held_masks = make_data(256, args.seed + 1, products, backgrounds, plants)
    print(f"{len(products)} products, {len(backgrounds)} backgrounds, {args.scenes} scenes "
          f"made in {time.time() - started:.0f} s", flush=True)

    model = CutoutNetwork(norm=not args.init)
    if args.init:
        load_exported(model, args.init)
    print(f"{sum(p.numel() for p in model.parameters())} parameters", flush=True)
    def held_out_iou():
        model.eval()
        with torch.no_grad():
            return iou(model(to_tensor(held_images)), torch.from_numpy(held_masks).float().div_(255.0).unsqueeze(1))

    print(f"held-out IoU at the start {held_out_iou():.3f}", flush=True)
    optimiser = torch.optim.AdamW(model.parameters(), lr=args.rate, weight_decay=1e-4)
    rng = np.random.default_rng(args.seed + 2)
    budget = args.minutes * 60.0
    train_start = time.time()
    step = 0
    while time.time() - train_start < budget:
        progress = (time.time() - train_start) / budget
        for group in optimiser.param_groups:
            group["lr"] = args.rate * 0.5 * (1 + math.cos(math.pi * min(1.0, progress)))
        chosen = rng.integers(0, len(images), args.batch)
        batch, truth = images[chosen], masks[chosen]
        if rng.random() < 0.5:
            batch, truth = batch[:, :, ::-1], truth[:, :, ::-1]
        x = to_tensor(np.ascontiguousarray(batch))
        y = torch.from_numpy(np.ascontiguousarray(truth)).float().div_(255.0).unsqueeze(1)
        model.train()
        loss = loss_of(model(x), y)
        optimiser.zero_grad()
        loss.backward()
        optimiser.step()
        step += 1
        if step % 200 == 0:
            print(f"step {step}  {time.time() - train_start:.0f} s  loss {loss.item():.3f}  "
                  f"held-out IoU {held_out_iou():.3f}", flush=True)

    model.eval()
    dummy = torch.zeros(1, 3, SIZE, SIZE)
    torch.onnx.export(model, dummy, args.output, input_names=["photo"], output_names=["logits"], opset_version=11)
    print(f"exported {args.output} after {step} steps, {(time.time() - started) / 60:.1f} min in all", flush=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Draws the wizard page's background picture, assets/poster/poster_levha_arka.webp.

A night road seen from its middle: a straight road with a dashed centre line running to a pink
and orange glow on the horizon, low block buildings with small lit windows on both sides and a
purple sky with a few stars. Everything is drawn in perspective from a fixed seed, so a run
always gives the same picture. Needs Python 3 with Pillow (Debian package python3-pil).

Usage: tools/draw-poster-background.py [output path]
"""

import random
import sys
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw, ImageFilter

WIDTH, HEIGHT = 1920, 1080
HORIZON = 600  # screen row of the vanishing point
CENTRE = WIDTH // 2
FOCAL = 900.0  # focal length in pixels
EYE = 2.0  # camera height above the road, in metres
ROAD_HALF = 2.6  # half the road's width, in metres
QUALITY = 98  # lossy WebP quality; keeps the wide gradients free of bands


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(int(round(lerp(x, y, t))) for x, y in zip(c1, c2))


def project(x, y, z):
    """Screen point of the world point x (right), y (up), z (ahead)."""
    return (CENTRE + FOCAL * x / z, HORIZON + FOCAL * (EYE - y) / z)


def vertical_gradient(draw, top, bottom, stops):
    """Fills rows top..bottom with colours interpolated between (position, colour) stops."""
    for row in range(top, bottom):
        t = (row - top) / max(1, bottom - top - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                draw.line([(0, row), (WIDTH, row)], fill=mix(c0, c1, (t - p0) / (p1 - p0)))
                break


def draw_sky(img, rng):
    draw = ImageDraw.Draw(img)
    vertical_gradient(draw, 0, HORIZON + 1, [
        (0.0, (14, 5, 40)),
        (0.45, (44, 14, 96)),
        (0.75, (110, 30, 130)),
        (0.9, (200, 50, 130)),
        (1.0, (235, 105, 70)),
    ])
    for _ in range(70):
        x, y = rng.uniform(0, WIDTH), rng.uniform(0, HORIZON * 0.62)
        r = rng.choice([0.9, 1.1, 1.3, 1.8])
        shade = rng.randint(150, 255)
        draw.ellipse([x - r, y - r, x + r, y + r], fill=(shade, shade - 20, 255))


def add_glow(img):
    """The bright band where the road meets the sky."""
    glow = Image.new("RGB", img.size, (0, 0, 0))
    draw = ImageDraw.Draw(glow)
    draw.ellipse([CENTRE - 900, HORIZON - 210, CENTRE + 900, HORIZON + 120], fill=(120, 30, 80))
    draw.ellipse([CENTRE - 520, HORIZON - 120, CENTRE + 520, HORIZON + 60], fill=(150, 60, 30))
    draw.ellipse([CENTRE - 240, HORIZON - 60, CENTRE + 240, HORIZON + 26], fill=(170, 80, 20))
    glow = glow.filter(ImageFilter.GaussianBlur(60))
    return ImageChops.add(img, glow)


def draw_ground(img):
    draw = ImageDraw.Draw(img)
    vertical_gradient(draw, HORIZON, HEIGHT, [
        (0.0, (70, 22, 92)),
        (0.15, (38, 12, 70)),
        (1.0, (16, 6, 36)),
    ])


def draw_road(img):
    draw = ImageDraw.Draw(img)
    near, far = 2.8, 400.0
    left = [project(-ROAD_HALF, 0, far), project(-ROAD_HALF, 0, near)]
    right = [project(ROAD_HALF, 0, near), project(ROAD_HALF, 0, far)]
    draw.polygon(left + right, fill=(24, 10, 48))
    # Kerb lines that pick up the glow near the horizon.
    for side in (-1, 1):
        for z0 in [near * 1.12 ** i for i in range(60)]:
            z1 = z0 * 1.12
            if z0 > far:
                break
            shade = mix((255, 120, 190), (120, 50, 140), min(1.0, 6.0 / z0))
            p0, p1 = project(side * ROAD_HALF, 0, z0), project(side * ROAD_HALF, 0, z1)
            draw.line([p0, p1], fill=shade, width=max(1, int(60 / z0)))
    # Dashed centre line: 3 m of paint, 4 m of gap.
    z = near
    while z < 300:
        z_end = z + 3.0
        w = 0.09
        quad = [project(-w, 0, z), project(w, 0, z), project(w, 0, z_end), project(-w, 0, z_end)]
        shade = mix((255, 214, 150), (255, 140, 170), min(1.0, z / 60))
        draw.polygon(quad, fill=shade)
        z += 7.0


def draw_street_lamps(img):
    """Lamp posts along both kerbs, each with a soft pink light."""
    draw = ImageDraw.Draw(img)
    light = Image.new("RGB", img.size, (0, 0, 0))
    light_draw = ImageDraw.Draw(light)
    for z in [8.0 + 14.0 * i for i in range(5)]:
        for side in (-1, 1):
            x = side * (ROAD_HALF + 0.9)
            foot, top = project(x, 0, z), project(x, 4.2, z)
            arm = project(x - side * 0.9, 4.2, z)
            width = max(1, int(36 / z))
            draw.line([foot, top], fill=(20, 8, 40), width=width)
            draw.line([top, arm], fill=(20, 8, 40), width=width)
            r = max(1.5, 150 / z)
            light_draw.ellipse([arm[0] - r, arm[1] - r, arm[0] + r, arm[1] + r],
                               fill=(255, 150, 200))
            pool = project(x - side * 0.9, 0, z)
            light_draw.ellipse([pool[0] - 3 * r, pool[1] - r * 0.5, pool[0] + 3 * r,
                                pool[1] + r * 0.5], fill=(70, 25, 70))
    halo = light.filter(ImageFilter.GaussianBlur(14))
    img.paste(ImageChops.add(ImageChops.add(img, halo), light.filter(ImageFilter.GaussianBlur(2))))


def window_colour(rng, z):
    """A warm lit window, fading into the haze with distance."""
    lit = rng.choice([(255, 214, 140), (255, 190, 120), (255, 150, 200), (255, 232, 180)])
    return mix(lit, (90, 40, 110), min(0.8, z / 100))


def draw_building(draw, rng, side, x_face, z0, length, depth, height):
    """One block: the face along the road, and the end wall facing the camera."""
    x_back = x_face + side * depth
    body = mix((44, 16, 82), (26, 9, 54), min(1.0, 12 / z0))
    end_wall = mix((70, 26, 112), (36, 13, 70), min(1.0, 12 / z0))
    z1 = z0 + length
    face = [project(x_face, 0, z0), project(x_face, 0, z1), project(x_face, height, z1),
            project(x_face, height, z0)]
    front = [project(x_face, 0, z0), project(x_back, 0, z0), project(x_back, height, z0),
             project(x_face, height, z0)]
    draw.polygon(face, fill=body)
    draw.polygon(front, fill=end_wall)
    # A thin lit edge along the roof, catching the horizon glow.
    draw.line([project(x_face, height, z0), project(x_face, height, z1)],
              fill=(190, 80, 150), width=max(1, int(24 / z0)))

    floors = max(1, int(height / 1.2))
    for floor in range(floors):
        y0 = 0.5 + floor * 1.2
        y1 = y0 + 0.5
        if y1 > height - 0.3:
            break
        # Windows along the road face.
        bays = max(1, int(length / 1.2))
        for bay in range(bays):
            if rng.random() < 0.45:
                continue
            za = z0 + bay * 1.2 + 0.4
            zb = za + 0.5
            quad = [project(x_face, y0, za), project(x_face, y0, zb), project(x_face, y1, zb),
                    project(x_face, y1, za)]
            draw.polygon(quad, fill=window_colour(rng, z0))
        # Windows on the end wall.
        cols = max(1, int(depth / 1.2))
        for col in range(cols):
            if rng.random() < 0.5:
                continue
            xa = x_face + side * (col * 1.2 + 0.4)
            xb = xa + side * 0.5
            quad = [project(xa, y0, z0), project(xb, y0, z0), project(xb, y1, z0),
                    project(xa, y1, z0)]
            draw.polygon(quad, fill=window_colour(rng, z0))


def draw_buildings(img, rng):
    draw = ImageDraw.Draw(img)
    blocks = []
    for side in (-1, 1):
        z = rng.uniform(9.0, 12.0)
        while z < 260:
            length = rng.uniform(5, 14)
            gap = rng.uniform(1.5, 5)
            x_face = side * rng.uniform(ROAD_HALF + 3.0, ROAD_HALF + 5.0)
            height = rng.uniform(2.4, 4.8)
            blocks.append((z, side, x_face, length, rng.uniform(5, 9), height))
            z += length + gap
    # Far blocks first so that near ones cover them.
    for z0, side, x_face, length, depth, height in sorted(blocks, reverse=True):
        draw_building(draw, rng, side, x_face, z0, length, depth, height)


def add_haze(img):
    """A soft low haze over the horizon that blends the far blocks into the glow."""
    haze = Image.new("RGB", img.size, (0, 0, 0))
    draw = ImageDraw.Draw(haze)
    draw.rectangle([0, HORIZON - 26, WIDTH, HORIZON + 14], fill=(110, 40, 90))
    haze = haze.filter(ImageFilter.GaussianBlur(22))
    return ImageChops.add(img, haze)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else (
        Path(__file__).resolve().parent.parent / "assets" / "poster" / "poster_levha_arka.webp")
    rng = random.Random(20261215)
    img = Image.new("RGB", (WIDTH, HEIGHT))
    draw_sky(img, rng)
    img = add_glow(img)
    draw_ground(img)
    draw_road(img)
    img = add_haze(img)
    draw_buildings(img, rng)
    draw_street_lamps(img)
    img = img.filter(ImageFilter.GaussianBlur(0.6))
    img.save(out, "WEBP", quality=QUALITY, method=6)
    print(f"{out}: {out.stat().st_size} bytes")


if __name__ == "__main__":
    main()

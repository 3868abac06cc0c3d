"""Makes the batch benchmark's corpus of photos from a folder of photos.

    make_corpus.py SOURCE_DIR OUT_DIR COUNT [BIG_OUT]

Pictures from 0.5 to 50 megapixels: sizes below a photo's own are the photo
scaled down; larger ones are mosaics of the photos at their own resolution,
so every pixel keeps a photo's detail (an enlarged photo would be smoother
than a real large one, and decode faster). Most files are 4:2:0 baseline as
cameras write them; some 4:2:2, 4:4:4 and progressive. The same arguments
give the same files. BIG_OUT, when given, receives one 8660 x 5773 baseline
4:2:0 picture (50 MP) for the peak-memory measurement, and BIG_OUT with
"-progressive" before its extension the same picture progressive.
"""
import os
import random
import sys

from PIL import Image

MEGAPIXELS = [0.5, 0.8, 1, 2, 3, 4, 6, 8, 10, 12, 16, 20, 24, 36, 50]


def mosaic(photos, width, height, rng):
    canvas = Image.new("RGB", (width, height))
    order = photos[:]
    rng.shuffle(order)
    y, i = 0, 0
    while y < height:
        row_height = 0
        x = 0
        while x < width:
            tile = order[i % len(order)]
            i += 1
            canvas.paste(tile, (x, y))
            x += tile.width
            row_height = max(row_height, tile.height)
        y += row_height
    return canvas


def picture(photos, megapixels, rng):
    width = int((megapixels * 1e6 * 3 / 2) ** 0.5)
    height = int(width * 2 / 3)
    fitting = [p for p in photos if p.width >= width and p.height >= height]
    if fitting:
        photo = rng.choice(fitting)
        scale = min(photo.width / width, photo.height / height)
        crop_w, crop_h = int(width * scale), int(height * scale)
        left = rng.randrange(0, photo.width - crop_w + 1)
        top = rng.randrange(0, photo.height - crop_h + 1)
        return photo.resize((width, height), Image.LANCZOS,
                            box=(left, top, left + crop_w, top + crop_h))
    return mosaic(photos, width, height, rng)


def save(image, path, rng, progressive=None, subsampling=None):
    if subsampling is None:
        subsampling = rng.choices([2, 1, 0], weights=[7, 2, 1])[0]
    if progressive is None:
        progressive = rng.random() < 0.2
    image.save(path, quality=rng.randint(82, 95), subsampling=subsampling,
               progressive=progressive, optimize=False)


def main():
    source, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    big = sys.argv[4] if len(sys.argv) > 4 else None
    photos = []
    for name in sorted(os.listdir(source)):
        if name.lower().endswith(".jpg"):
            with Image.open(os.path.join(source, name)) as im:
                photos.append(im.convert("RGB"))
    if not photos:
        sys.exit("make_corpus.py: no photos in " + source)
    rng = random.Random(13)
    os.makedirs(out, exist_ok=True)
    for n in range(count):
        mp = MEGAPIXELS[n % len(MEGAPIXELS)]
        save(picture(photos, mp, rng), os.path.join(out, "%04d-%gMP.jpg" % (n, mp)), rng)
    if big:
        image = mosaic(photos, 8660, 5773, rng)
        save(image, big, rng, progressive=False, subsampling=2)
        stem, ext = os.path.splitext(big)
        save(image, stem + "-progressive" + ext, rng, progressive=True, subsampling=2)


if __name__ == "__main__":
    main()

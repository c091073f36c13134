#!/usr/bin/python3
"""Makes the file given: a 100-megapixel PNG (10000 × 10000 pixels) of ten English lines, the
size of a big phone camera's photo, for the memory benchmark of concurrent recognitions."""

import sys
import warnings

from PIL import Image, ImageDraw, ImageFont

LATIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def main(path):
    warnings.simplefilter("ignore", Image.DecompressionBombWarning)
    page = Image.new("RGB", (10000, 10000), "white")
    draw = ImageDraw.Draw(page)
    font = ImageFont.truetype(LATIN, 120)
    for row in range(10):
        draw.text((500, row * 1000 + 300), f"Line {row + 1} of a very large photographed page",
                  font=font, fill="black")
    page.save(path)


if __name__ == "__main__":
    main(sys.argv[1])

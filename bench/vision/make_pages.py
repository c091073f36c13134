#!/usr/bin/python3
"""Makes the benchmark's pages in the folder given: an A4 page at 300 dpi (2480 × 3508 pixels)
of English and simplified Chinese text, and the same page as a one-page PDF."""

import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

LATIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"

ENGLISH = ("A page of ordinary prose set in eleven point type, the way a scanned letter or a "
           "printed report reaches the assistant. Numbers like 1,234.56 and dates like "
           "2026-12-20 appear now and then.").split()
CHINESE = "这是一段用于测试文字识别速度的中文段落，内容包括日期、数字和常见的标点符号。"


def main(folder):
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    page = Image.new("RGB", (2480, 3508), "white")
    draw = ImageDraw.Draw(page)
    latin = ImageFont.truetype(LATIN, 46)
    cjk = ImageFont.truetype(CJK, 46, index=2)
    y = 250
    row = 0
    while y < 3250:
        if row % 4 == 3:
            draw.text((250, y), CHINESE, font=cjk, fill="black")
        else:
            words = ENGLISH[row % 7:] + ENGLISH[:row % 7]
            line = ""
            for word in words:
                if draw.textlength(line + " " + word, font=latin) > 1980:
                    break
                line = (line + " " + word).strip()
            draw.text((250, y), line, font=latin, fill="black")
        y += 80
        row += 1
    page.save(out / "a4_300dpi.png", dpi=(300, 300))
    page.save(out / "a4_page.pdf", resolution=300)


if __name__ == "__main__":
    main(sys.argv[1])

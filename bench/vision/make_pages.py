#!/usr/bin/python3
"""Makes the benchmark's pages in the folder given: an A4 page at 300 dpi (2480 × 3508 pixels)
of English and simplified Chinese text, the same page as a one-page PDF, and a ten-page PDF of
such pages (each with its lines in another order) with the text drawn on each page beside it
(document_page_N.txt)."""

import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

LATIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"

ENGLISH = ("A page of ordinary prose set in eleven point type, the way a scanned letter or a "
           "printed report reaches the assistant. Numbers like 1,234.56 and dates like "
           "2026-12-20 appear now and then.").split()
CHINESE = "这是一段用于测试文字识别速度的中文段落，内容包括日期、数字和常见的标点符号。"
DOCUMENT_PAGES = 10


def draw_page(variant=0):
    """An A4 page at 300 dpi and the lines drawn on it, top to bottom."""
    page = Image.new("RGB", (2480, 3508), "white")
    draw = ImageDraw.Draw(page)
    latin = ImageFont.truetype(LATIN, 46)
    cjk = ImageFont.truetype(CJK, 46, index=2)
    lines = []
    y = 250
    row = 0
    while y < 3250:
        shifted = row + variant
        if row % 4 == 3:
            line = CHINESE[variant % 5:] + CHINESE[:variant % 5]
            draw.text((250, y), line, font=cjk, fill="black")
        else:
            words = ENGLISH[shifted % 7:] + ENGLISH[:shifted % 7]
            line = ""
            for word in words:
                if draw.textlength(line + " " + word, font=latin) > 1980:
                    break
                line = (line + " " + word).strip()
            draw.text((250, y), line, font=latin, fill="black")
        lines.append(line)
        y += 80
        row += 1
    return page, lines


def main(folder):
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    page, _ = draw_page()
    page.save(out / "a4_300dpi.png", dpi=(300, 300))
    page.save(out / "a4_page.pdf", resolution=300)
    pages = []
    for n in range(DOCUMENT_PAGES):
        image, lines = draw_page(n)
        pages.append(image)
        (out / f"document_page_{n + 1}.txt").write_text("\n".join(lines) + "\n", encoding="utf-8")
    pages[0].save(out / "document.pdf", resolution=300, save_all=True, append_images=pages[1:])


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/python3
"""Makes the pictures, PDFs and stickers the vision tests read, rendering text with fonts from
Debian packages (fonts-dejavu-core, fonts-noto-cjk), into the folder given as argument."""

import base64
import io
import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

LATIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
CJK_SC = 2  # face index of Noto Sans CJK SC inside the collection

ENGLISH = [
    "Text recognition turns the pixels of a picture",
    "into characters that a program can search, copy",
    "and read aloud. This page was drawn by the tests",
    "themselves with a font from a Debian package, so",
    "every character on it is known in advance: the",
    "recogniser's answer is compared with the source",
    "by edit distance. Numbers such as 42, 3.14 and",
    "2026-12-20 appear too, with commas, colons; and",
    "question marks? The quick brown fox jumps over",
    "the lazy dog while five boxing wizards jump.",
]

CHINESE = [
    "文字识别把图片中的像素转换成程序可以搜索的文字。",
    "这一页由测试程序自己绘制，使用的是系统自带的字体，",
    "因此页面上的每一个字在事先都是已知的。识别的结果",
    "会用编辑距离与原文逐字比较，从而得到准确率。",
    "今天天气很好，我们一起去公园散步，然后去图书馆",
    "借几本关于历史和地理的书。中华人民共和国是一个",
    "历史悠久的国家，拥有丰富的文化遗产和美丽的山河。",
    "春天来了，花儿开了，小鸟在树上快乐地唱着歌。",
]


def font(path, size, index=0):
    return ImageFont.truetype(path, size, index=index)


def text_page(lines, face, size, width, leading):
    height = leading * len(lines) + 2 * size
    page = Image.new("RGB", (width, height), "white")
    draw = ImageDraw.Draw(page)
    for row, line in enumerate(lines):
        draw.text((size, size + row * leading), line, font=face, fill="black")
    return page


def labelled(size, text, text_size, at=(40, 40)):
    picture = Image.new("RGB", size, "white")
    ImageDraw.Draw(picture).text(at, text, font=font(LATIN, text_size), fill="black")
    return picture


def png_bytes(picture):
    out = io.BytesIO()
    picture.save(out, "PNG")
    return out.getvalue()


def pdf_file(objects, trailer=b""):
    """A PDF of the given objects (numbered from 1, the first the catalog) with a correct
    cross-reference table."""
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += (b"trailer\n<< /Size %d /Root 1 0 R " % (len(objects) + 1) + trailer
            + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref)
    return bytes(out)


def locked_pdf():
    """A one-page PDF under the standard security handler whose user password is not empty, so
    it cannot be opened without one (the /U entry matches no empty password)."""
    file_id = b"<" + b"0123456789abcdef" * 2 + b">"
    return pdf_file([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        b"<< /Filter /Standard /V 1 /R 2 /P -44 /O <" + b"a1" * 32 + b"> /U <" + b"5c" * 32 + b"> >>",
    ], b"/Encrypt 4 0 R /ID [" + file_id + b" " + file_id + b"]")


def rotated_pdf():
    """A page of 150 × 600 points whose text runs up the page and whose /Rotate entry turns it
    a quarter clockwise for reading, as a sideways scan is stored: upright it is 600 × 150."""
    content = b"BT /F1 40 Tf 0 1 -1 0 100 20 Tm (Rotated page) Tj ET"
    return pdf_file([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 150 600] /Rotate 90"
        b" /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ])


def main(folder):
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)

    # One accuracy page per language.
    text_page(ENGLISH, font(LATIN, 34), 34, 1100, 54).save(out / "english_page.png")
    (out / "english_page.txt").write_text("\n".join(ENGLISH) + "\n", encoding="utf-8")
    text_page(CHINESE, font(CJK, 40, CJK_SC), 40, 1100, 64).save(out / "chinese_page.png")
    (out / "chinese_page.txt").write_text("\n".join(CHINESE) + "\n", encoding="utf-8")

    # 4000 × 3000 stored pixels tagged orientation 6: seen upright it is 3000 × 4000 with the
    # line near its top-left corner.
    upright = labelled((3000, 4000), "Turned upright", 120, at=(150, 200))
    exif = Image.Exif()
    exif[0x0112] = 6
    upright.rotate(90, expand=True).save(out / "turned.jpg", quality=90, exif=exif)

    # PDF pages: A4, 2000 × 1000 points, and three pages of text (72 points per inch, so the
    # picture's pixels at `resolution` give the page's size in points).
    Image.new("RGB", (595, 842), "white").save(out / "a4.pdf", resolution=72)
    Image.new("RGB", (2000, 1000), "white").save(out / "wide.pdf", resolution=72)
    pages = [labelled((2400, 600), f"Page {name}", 140) for name in ("one", "two", "three")]
    pages[0].save(out / "three.pdf", save_all=True, append_images=pages[1:], resolution=288)
    (out / "picture.PDF").write_bytes(png_bytes(labelled((300, 100), "png", 40)))
    (out / "locked.pdf").write_bytes(locked_pdf())
    (out / "rotated.pdf").write_bytes(rotated_pdf())

    # Images of other kinds and shapes.
    Image.new("RGB", (320, 200), "white").save(out / "blank.png")
    frames = [Image.new("L", (64, 64), 0), Image.new("L", (64, 64), 255)]
    frames[0].save(out / "two_frames.gif", save_all=True, append_images=frames[1:], duration=100)
    labelled((200, 80), "bmp", 30).save(out / "note.bmp")
    clear = Image.new("RGBA", (60, 40), (0, 0, 0, 0))
    ImageDraw.Draw(clear).rectangle((20, 10, 40, 30), fill=(0, 0, 0, 255))
    clear.save(out / "transparent.png")
    (out / "notes.png").write_text("not a picture at all\n", encoding="utf-8")
    whole = io.BytesIO()
    labelled((600, 200), "cut short", 48).save(whole, "JPEG")
    (out / "truncated.jpg").write_bytes(whole.getvalue()[: len(whole.getvalue()) // 2])

    # BMP files as Pillow writes them (1-bit, 8-bit grey and colour palettes, 24-bit), each beside
    # the same picture as a PNG, and files of formats no picture is read from.
    variants = out / "bmp_variants"
    variants.mkdir(exist_ok=True)
    scene = labelled((37, 21), "Bm", 14, at=(3, 2))
    ImageDraw.Draw(scene).rectangle((25, 3, 33, 17), fill=(200, 30, 90))
    for mode in ("1", "L", "P", "RGB"):
        picture = scene.convert(mode)
        picture.save(variants / f"{mode}.bmp")
        picture.convert("RGB").save(variants / f"{mode}.png")
    scene.save(out / "picture.tga")
    (out / "drawing.svg").write_text(
        '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">'
        '<text x="2" y="15">svg</text></svg>\n', encoding="utf-8")
    (out / "page.ps").write_text(
        "%!PS-Adobe-3.0\n/Helvetica findfont 12 scalefont setfont\n"
        "72 72 moveto (ps) show showpage\n", encoding="utf-8")
    bmp_sticker = io.BytesIO()
    labelled((90, 30), "bmp", 16, at=(4, 4)).save(bmp_sticker, "BMP")
    (out / "bmp_sticker.b64").write_bytes(base64.b64encode(bmp_sticker.getvalue()))

    # Seeds for the sticker fuzzer: one tiny picture per format a sticker may be.
    seeds = out / "sticker_seeds"
    seeds.mkdir(exist_ok=True)
    tiny = labelled((24, 16), "a", 10, at=(2, 2))
    for kind in ("PNG", "JPEG", "GIF", "WEBP", "TIFF", "BMP"):
        tiny.save(seeds / f"tiny.{kind.lower()}", kind)

    # Stickers, as the Base64 text a request carries.
    sticker = labelled((420, 120), "Sticker 42", 48, at=(30, 30))
    (out / "sticker.b64").write_bytes(base64.b64encode(png_bytes(sticker)))
    (out / "wide_sticker.b64").write_bytes(base64.b64encode(png_bytes(Image.new("RGB", (513, 10), "white"))))
    turned_sticker = io.BytesIO()
    Image.new("RGB", (100, 50), "white").save(turned_sticker, "JPEG", exif=exif)
    (out / "turned_sticker.b64").write_bytes(base64.b64encode(turned_sticker.getvalue()))


if __name__ == "__main__":
    main(sys.argv[1])

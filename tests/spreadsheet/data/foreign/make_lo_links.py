#!/usr/bin/python3
"""Makes lo_links.xls: LibreOffice's .xls of a sheet "第一" with two links, and a sheet "第二".

- A1 "文件": the file ../src/f.xlsx (beside the workbook's folder), at '第二'!B2;
- B1 "本处": the place '第二'!B2 of the workbook itself.

openpyxl writes the .xlsx, LibreOffice saves it as "MS Excel 97" in the same folder (so the
relative path stays as it was) with a private, temporary profile.

    make_lo_links.py OUT.xls

The committed fixture was made with `make_lo_links.py tests/spreadsheet/data/foreign/lo_links.xls`.
"""
import os, shutil, subprocess, sys, tempfile

from openpyxl import Workbook
from openpyxl.worksheet.hyperlink import Hyperlink


def main():
    out = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        wb = Workbook()
        ws = wb.active
        ws.title = "第一"
        wb.create_sheet("第二")
        ws["A1"] = "文件"
        ws["A1"].hyperlink = Hyperlink(ref="A1", target="../src/f.xlsx", location="'第二'!B2")
        ws["B1"] = "本处"
        ws["B1"].hyperlink = Hyperlink(ref="B1", location="'第二'!B2")
        src = os.path.join(tmp, "lo_links.xlsx")
        wb.save(src)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        shutil.copyfile(os.path.join(tmp, "lo_links.xls"), out)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Makes lo_extref.xls and gnumeric_extref.xls: a sheet "汇总" whose cells refer to another
workbook, ext_src.xls (sheet "数据", B2:B5 = 7.5, 20, 30, 14.5), with the results it held:

- C1 =[ext_src.xls]数据!B2            (7.5)
- C2 =SUM([ext_src.xls]数据!B2:B5)    (72)
- C3 =C1*2                           (15), a formula of the workbook itself.

An .xlsx with the link and its cached cells is written by hand; the office suite saves it as
"MS Excel 97" (SUPBOOK, EXTERNSHEET and 3-D references into the other book), and Gnumeric's
ssconvert saves that .xls again as its own.

    make_lo_extref.py OUT_DIR
"""
import os, shutil, subprocess, sys, tempfile, zipfile

R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PARTS = {
    "[Content_Types].xml": """<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/externalLinks/externalLink1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml"/>
</Types>""",
    "_rels/.rels": f"""<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="{R}/officeDocument" Target="xl/workbook.xml"/></Relationships>""",
    "xl/workbook.xml": f"""<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="{R}">
<sheets><sheet name="汇总" sheetId="1" r:id="rId1"/></sheets>
<externalReferences><externalReference r:id="rId2"/></externalReferences></workbook>""",
    "xl/_rels/workbook.xml.rels": f"""<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="{R}/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="{R}/externalLink" Target="externalLinks/externalLink1.xml"/></Relationships>""",
    "xl/worksheets/sheet1.xml": """<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="C1"><f>[1]数据!B2</f><v>7.5</v></c></row>
<row r="2"><c r="C2"><f>SUM([1]数据!B2:B5)</f><v>72</v></c></row>
<row r="3"><c r="C3"><f>C1*2</f><v>15</v></c></row></sheetData></worksheet>""",
    "xl/externalLinks/externalLink1.xml": f"""<externalLink xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="{R}">
<externalBook r:id="rId1"><sheetNames><sheetName val="数据"/></sheetNames><sheetDataSet><sheetData sheetId="0">
<row r="2"><cell r="B2"><v>7.5</v></cell></row><row r="3"><cell r="B3"><v>20</v></cell></row>
<row r="4"><cell r="B4"><v>30</v></cell></row><row r="5"><cell r="B5"><v>14.5</v></cell></row>
</sheetData></sheetDataSet></externalBook></externalLink>""",
    "xl/externalLinks/_rels/externalLink1.xml.rels": f"""<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="{R}/externalLinkPath" Target="ext_src.xls" TargetMode="External"/></Relationships>""",
}


def main():
    out = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "lo_extref.xlsx")
        with zipfile.ZipFile(src, "w") as z:
            for name, text in PARTS.items():
                z.writestr(name, '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' + text)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        shutil.copyfile(os.path.join(tmp, "lo_extref.xls"), os.path.join(out, "lo_extref.xls"))
        subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff8", os.path.join(tmp, "lo_extref.xls"),
                        os.path.join(out, "gnumeric_extref.xls")], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)


if __name__ == "__main__":
    main()

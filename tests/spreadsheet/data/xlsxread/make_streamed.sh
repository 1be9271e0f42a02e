#!/bin/sh
# streamed.xlsx: the parts of openpyxl.xlsx zipped again by Info-ZIP writing to a pipe, so that
# every entry has a data descriptor and zero sizes in its local header.
set -e
d=$(mktemp -d)
unzip -q openpyxl.xlsx -d "$d/pkg"
(cd "$d/pkg" && zip -q -X -r - '[Content_Types].xml' _rels docProps xl | cat > "$d/streamed.xlsx")
cp "$d/streamed.xlsx" streamed.xlsx
rm -rf "$d"

#!/bin/sh
# lo.xlsx: LibreOffice's own .xlsx (zip data descriptors, "true"/"false" booleans, shared
# formulas) converted from the flat spreadsheet lo.fods.
set -e
d=$(mktemp -d)
timeout 300 soffice --headless --norestore -env:UserInstallation=file://$d/profile \
  --convert-to xlsx --outdir "$d" lo.fods >/dev/null 2>&1
cp "$d/lo.xlsx" lo.xlsx
rm -rf "$d"

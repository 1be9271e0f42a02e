#!/bin/sh
# Makes the LibreOffice-encrypted fixtures: plain.xls (make_plain.py) saved by LibreOffice as
# "MS Excel 97" with a password, through a Basic macro in a private, temporary profile (the
# Python bridge is not needed). Run from this folder: ./make_lo.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
prof=$(mktemp -d)
trap 'rm -rf "$prof"' EXIT
/usr/bin/python3 "$here/make_plain.py" "$here/plain.xls"
soffice -env:UserInstallation="file://$prof" --headless --terminate_after_init
basic="$prof/user/basic/Standard"
mkdir -p "$basic"
cat > "$basic/Module1.xba" <<'XBA'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" script:language="StarBasic">
Sub Encrypt(sIn As String, sOut As String, sPw As String)
  Dim a(0) As New com.sun.star.beans.PropertyValue
  a(0).Name = &quot;Hidden&quot; : a(0).Value = True
  oDoc = StarDesktop.loadComponentFromURL(ConvertToURL(sIn), &quot;_blank&quot;, 0, a())
  Dim b(1) As New com.sun.star.beans.PropertyValue
  b(0).Name = &quot;FilterName&quot; : b(0).Value = &quot;MS Excel 97&quot;
  b(1).Name = &quot;Password&quot; : b(1).Value = sPw
  oDoc.storeToURL(ConvertToURL(sOut), b())
  oDoc.close(True)
End Sub
Sub Reopen(sIn As String, sOut As String, sPw As String)
  Dim a(1) As New com.sun.star.beans.PropertyValue
  a(0).Name = &quot;Hidden&quot; : a(0).Value = True
  a(1).Name = &quot;Password&quot; : a(1).Value = sPw
  oDoc = StarDesktop.loadComponentFromURL(ConvertToURL(sIn), &quot;_blank&quot;, 0, a())
  Dim b(0) As New com.sun.star.beans.PropertyValue
  b(0).Name = &quot;FilterName&quot; : b(0).Value = &quot;MS Excel 97&quot;
  oDoc.storeToURL(ConvertToURL(sOut), b())
  oDoc.close(True)
End Sub
</script:module>
XBA
cat > "$basic/script.xlb" <<'XLB'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE library:library PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "library.dtd">
<library:library xmlns:library="http://openoffice.org/2000/library" library:name="Standard" library:readonly="false" library:passwordprotected="false">
 <library:element library:name="Module1"/>
</library:library>
XLB
macro() {
  # A file LibreOffice cannot open leaves it waiting on a dialog: give up after a minute.
  timeout 60 soffice -env:UserInstallation="file://$prof" --headless --invisible "macro:///Standard.Module1.$1"
}
run() {
  macro "Encrypt(\"$here/plain.xls\",\"$here/$1\",\"$2\")"
  test -s "$here/$1"
}
run lo_rc4.xls secret
run lo_default.xls AmberQuillstone
# The XOR fixture of make_crypt.py: LibreOffice opens it with the password and saves it plain;
# the sheets and cells must equal plain.xls's. (The CryptoAPI fixtures are checked against
# msoffcrypto-tool by the tests; this LibreOffice build does not open them.)
/usr/bin/python3 "$here/make_crypt.py"
for f in xor; do
  macro "Reopen(\"$here/$f.xls\",\"$prof/$f-open.xls\",\"secret\")"
  /usr/bin/python3 - "$here/plain.xls" "$prof/$f-open.xls" <<'PY'
import sys, xlrd
def cells(p):
    b = xlrd.open_workbook(p)
    return [(s.name, [s.row_values(r) for r in range(s.nrows)]) for s in b.sheets()]
a, b = cells(sys.argv[1]), cells(sys.argv[2])
assert a == b, (sys.argv[2], a[0][1][:2], b[0][1][:2] if b else None)
print("confirmed by LibreOffice:", sys.argv[2])
PY
done

#!/usr/bin/python3
"""Makes tests/spreadsheet/data/formula_values.tsv: the values LibreOffice computes for a fixed
list of formulas over a fixed workbook, with our own result where we deliberately differ.

Usage: scripts/xls_formula_values.py [OUT.tsv]   (needs soffice and python3-openpyxl)

Method: openpyxl writes the data and the formulas (with "," between arguments) into an .xlsx
without cached values; `soffice --headless --convert-to xlsx` computes them; openpyxl reads the
values back with data_only=True. The data rows of the table let the C++ test build the same
workbook. The formulas stand in Sheet1 column J from row 1 down.
"""
import os
import subprocess
import sys
import tempfile

import openpyxl

SHEETS = ['Sheet1', 'Sheet2', 'My Sheet']
# (sheet, cell, value); a str starting with "=" is a formula.
DATA = [
    (1, 'A1', 1), (1, 'A2', 3), (1, 'A3', 5), (1, 'A5', 'apple'), (1, 'A6', 'Avocado'), (1, 'A7', 'banana'),
    (1, 'A8', True), (1, 'B1', 'a'), (1, 'B2', 'b'), (1, 'B3', 'c'), (1, 'C1', 2), (1, 'C2', 4), (1, 'C3', 6),
    (1, 'D1', '=1/0'), (1, 'D2', 45292.5), (1, 'D3', '中文'), (1, 'D4', '12'), (1, 'D5', -2.5), (1, 'D6', 0),
    (1, 'D7', False), (1, 'D8', '丄x'), (1, 'D9', 'Bx'), (1, 'D10', 'ab'),
    (1, 'E1', 'ABC'), (1, 'E2', 'a'), (1, 'E3', 'ba'), (1, 'E4', 'ab'), (1, 'E5', 'b'), (1, 'E6', 'Bx'),
    (1, 'E7', 'ac'), (1, 'E8', 'a*c'), (1, 'E9', '[x]'), (1, 'E10', '中国人'),
    (1, 'F1', 10), (1, 'F2', 20), (1, 'F3', 30), (1, 'F4', 40), (1, 'F5', 50),
    (1, 'G1', 'x'), (1, 'G2', 'y'), (1, 'G3', 'z'), (1, 'G4', 'x'), (1, 'G5', 'y'),
    (1, 'H1', 40000), (1, 'H2', 45000), (1, 'H3', 45292), (1, 'H4', '=A1+A2'), (1, 'H5', '=H4*2'),
    (1, 'A12', 0),
    (2, 'A1', 5), (2, 'B3', 10), (3, 'A1', 7),
]

F = []


def add(*fs):
    F.extend(fs)


# Operators, conversions, comparisons.
add('1+2', '"ab"', 'A1', '$A$1+A$2', '-2^2', '2^3^2', '1&2+9', '2=2=TRUE', '0.1+0.2-0.3', '1*(0.5-0.4-0.1)',
    '"1">2', 'TRUE>"x"', '"abc"="ABC"', '"a"<"b"', '"B"<"a"', '1<"a"', 'FALSE<TRUE', '1=TRUE', 'A4=0', 'A4=""',
    'A4=FALSE', '"x"&1/3', '"x"&TRUE', '"x"&A4', '50%', '50%%', '-A1', '+A4', '"3"+1', '" 3 "+1', '""+1',
    '"a"+1', 'TRUE+TRUE', '1/0', '0/0', 'D1+1', '1E308*10', '(-8)^(1/3)', '2^0.5', '0^0', '0^-1', '(1+2)*3',
    '10-2-3', '2*3+4*5', '7/2', '1e-5*3', 'A1:A3', 'C1:C3', 'A3:C3', 'D2', 'D4*2', 'H5', 'H4+H5',
    'Sheet2!B3', "'My Sheet'!A1", "SUM(Sheet2:'My Sheet'!A1)", 'Sheet2!A1*2', 'SUM(Sheet1:Sheet2!A1)')
# Aggregates.
add('SUM(A1:A3)', 'SUM(A:A)', 'SUM(1;"2";TRUE)', 'SUM(1;2;3)', 'SUM(A1:C3)', 'SUM(0.1;0.2;-0.3)', 'SUM(D1:D2)',
    'SUM(B1:B3)', 'SUM(A1;A2;C1:C3)', 'SUM(D4:D7)', 'SUM(F1:F5)/5', 'COUNT(A1:A10)', 'COUNT(1;"2";TRUE;"x")',
    'COUNT(B1:B3)', 'COUNT(D1:D10)', 'COUNTA(A1:A10)', 'COUNTA(D1:D10)', 'COUNTA(1;"";"x")', 'AVERAGE(A1:A3)',
    'AVERAGE(0.1;0.2;0.3)', 'AVERAGE(B1:B3)', 'AVERAGE(F1:F5;100)', 'AVERAGE(A1:A10)', 'MIN(A1:A3)', 'MAX(A1:A3)',
    'MIN(B1:B3)', 'MAX(C1:C3;-1)', 'MIN(D5:D6)', 'MAX(H1:H3)', 'MIN(F1:F5;5)', 'MAX(A1:A10;C1:C3)')
# Logic.
add('IF(A1>2;B1;B2)', 'IF(FALSE;1)', 'IF(TRUE;1)', 'IF(A4;1;2)', 'IF(A1;"y";"n")', 'IF(D6;1;2)', 'IF("TRUE";1;2)',
    'IF(A1=1;IF(A2=3;"both";"one");"none")', 'IF(D1;1;2)', 'AND(TRUE;1)', 'AND(TRUE;0)', 'OR(FALSE;0)',
    'OR(FALSE;1)', 'AND(A1:A3)', 'OR(D6:D7)', 'AND(A1>0;C1<10)', 'OR(A1>5;C3>5)', 'NOT(0)', 'NOT(A1)', 'NOT("FALSE")',
    'AND(1;"TRUE")', 'TRUE()', 'FALSE()')
# Math.
for x in ['2.5', '-2.5', '0', '1234.5678', '-0.4']:
    add('INT(%s)' % x, 'ABS(%s)' % x, 'SIGN(%s)' % x, 'TRUNC(%s)' % x)
for x, d in [('2.5', '0'), ('-2.5', '0'), ('1234.5', '-2'), ('1.005', '2'), ('2.675', '2'), ('0.285', '2'),
             ('-1.005', '2'), ('123.456', '1'), ('1.5', '-1'), ('0.5', '0'), ('1E15+0.5', '0'), ('2.1', '0')]:
    add('ROUND(%s;%s)' % (x, d), 'ROUNDUP(%s;%s)' % (x, d), 'ROUNDDOWN(%s;%s)' % (x, d))
add('TRUNC(-2.7)', 'TRUNC(2.789;2)', 'TRUNC(1234;-2)')
for x, s in [('2.5', '1'), ('-2.5', '-1'), ('-2.5', '1'), ('7', '2'), ('0', '3'), ('2.5', '0'), ('2.5', '-1'),
             ('1.23', '0.1'), ('10', '3')]:
    add('FLOOR(%s;%s)' % (x, s), 'CEILING(%s;%s)' % (x, s))
for a, b in [('-5', '3'), ('5.5', '2'), ('5', '-3'), ('-5', '-3'), ('5', '0'), ('10', '5'), ('0.3', '0.1'), ('7', '2.5')]:
    add('MOD(%s;%s)' % (a, b))
for a, b in [('2', '10'), ('0', '-1'), ('0', '0'), ('-8', '1/3'), ('4', '0.5'), ('10', '-2'), ('-2', '3')]:
    add('POWER(%s;%s)' % (a, b))
add('SQRT(16)', 'SQRT(-1)', 'SQRT(2)', 'EXP(1)', 'EXP(1000)', 'LN(1)', 'LN(0)', 'LN(10)', 'LOG10(1000)', 'LOG10(-1)',
    'LOG(100)', 'LOG(8;2)', 'LOG(1;10)', 'LOG(10;1)', 'LOG(0)', 'PI()', 'SIN(PI()/2)', 'COS(0)', 'TAN(PI()/4)',
    'ATAN(1)', 'SIN(1)', 'COS(1.5)', 'ABS(A1:A3)', 'INT(D5)', 'SIGN(D5)', 'SQRT(A3)')
# Text.
add('LEN("中文ab")', 'LEN("")', 'LEN(A1)', 'LEN(1/3)', 'LEN(TRUE)', 'MID("中文abc";2;2)', 'MID("abc";5;1)',
    'MID("abc";0;1)', 'MID("abc";2;100)', 'LEFT("中文";1)', 'LEFT("abc")', 'LEFT("abc";0)', 'LEFT("abc";-1)',
    'RIGHT("abc")', 'RIGHT("abc";2)', 'RIGHT("abc";10)', 'LEFT(A4;2)', 'UPPER("abc")', 'LOWER("ABC中")',
    'PROPER("hello wORLD 2nd")', 'PROPER("o\'neil-smith")', 'UPPER(1.5)', 'CONCATENATE("a";1;TRUE)',
    'CONCATENATE(B1;B2;B3)', 'CONCATENATE("x";A4;"y")', 'CONCATENATE(1/4;"")', 'VALUE("1.5")', 'VALUE("abc")',
    'VALUE(" 2 ")', 'VALUE("1E3")', 'VALUE("-0.5")', 'VALUE(D4)', 'LEN(D3)', 'MID(D3;2;1)', 'UPPER(E10)',
    'TEXT(45292;"yyyy""年""m""月""d""日""")', 'TEXT(1234.5;"#,##0.00")', 'TEXT(0.5;"0%")', 'TEXT(-3;"0;(0)")',
    'TEXT(45292.75;"hh:mm")', 'TEXT(1.5;"[h]:mm")', 'TEXT(12345;"0.00E+00")', 'TEXT(123;"00000")',
    'TEXT("12";"0.0")', 'TEXT(2.5;"0")', 'TEXT(0.75;"h:mm AM/PM")', 'TEXT(D2;"yyyy-mm-dd hh:mm:ss")',
    'TEXT(1/3;"0.000")', 'TEXT(-0.5;"0.0;-0.0;0.0")', 'TEXT(1234;"#,##0")')
# Dates.
add('DATE(99;1;1)', 'DATE(2024;13;1)', 'DATE(2024;1;0)', 'DATE(2024;2;30)', 'DATE(2024;0;1)', 'DATE(2024;-1;1)',
    'DATE(1900;3;1)', 'DATE(2000;2;29)', 'DATE(2023;12;31)', 'DATE(10000;1;1)', 'DATE(-1;1;1)', 'DATE(2024.9;1.9;1.9)',
    'DAY(45292)', 'MONTH(45292)', 'YEAR(45292)', 'DAY(D2)', 'MONTH(H1)', 'YEAR(H2)', 'DAY(60)', 'MONTH(61)', 'YEAR(1)',
    'DAY(-1)', 'WEEKDAY(DATE(2024;1;7))', 'WEEKDAY(DATE(2024;1;7);1)', 'WEEKDAY(DATE(2024;1;7);2)',
    'WEEKDAY(DATE(2024;1;7);3)', 'WEEKDAY(45292)', 'WEEKDAY(45292;2)', 'WEEKDAY(45292;3)', 'WEEKDAY(45297.9)',
    'WEEKDAY(45292;4)', 'WEEKDAY(100)', 'DATE(2024;1;1)-DATE(2023;1;1)', 'NOW()>45000', 'TODAY()=INT(NOW())',
    'RAND()<1', 'RAND()>=0')
# Information.
add('ISBLANK(A10)', 'ISBLANK(A1)', 'ISBLANK("")', 'ISBLANK(A4)', 'ISTEXT(B1)', 'ISTEXT(A1)', 'ISTEXT("")',
    'ISTEXT(D4)', 'ISTEXT(D1)', 'ISBLANK(D1)')
# Criteria and masks.
for m in ['"a*"', '"*"', '"?b"', '"a*?c"', '"a~*c"', '"[x]"', '"*b*"', '"?"', '"??"', '"b"', '"B"', '"<>ab"',
          '"<b"', '">=b"', '"中*"', '"*人"', '"???"', '""', '"="', '"<>"']:
    add('COUNTIF(E1:E10;%s)' % m)
for m in ['"?"', '"??"', '"*x"', '"?x"']:
    add('COUNTIF(D8:D10;%s)' % m)
add('COUNTIF(A5:A8;"a*")', 'COUNTIF(A1:A3;"*")', 'COUNTIF(A1:A3;"<3")', 'COUNTIF(A1:A10;"<3")', 'COUNTIF(A1:A10;0)',
    'COUNTIF(A1:A10;">=3")', 'COUNTIF(A1:A10;"<>3")', 'COUNTIF(A1:A10;"")', 'COUNTIF(A1:A10;TRUE)',
    'COUNTIF(A1:A10;"TRUE")', 'COUNTIF(A1:A10;A2)', 'COUNTIF(G1:G5;"x")', 'COUNTIF(G1:G5;G2)', 'COUNTIF(F1:F5;">25")',
    'COUNTIF(F1:F5;"=30")', 'COUNTIF(F1:F5;30)', 'COUNTIF(F1:F5;"30")', 'COUNTIF(H1:H5;">=45000")',
    'SUMIF(A1:A3;">2";C1:C3)', 'SUMIF(A1:A3;">2")', 'SUMIF(G1:G5;"x";F1:F5)', 'SUMIF(G1:G5;"<>x";F1:F5)',
    'SUMIF(G1:G5;"?";F1:F5)', 'SUMIF(F1:F5;"<=30")', 'SUMIF(E1:E7;"a*";F1:F5)', 'SUMIF(G1:G5;G3;F1:F5)',
    'SUMIF(F1:F5;">100")', 'SUMIF(A1:A10;"<>1")', 'COUNTIF(D2:D10;"12")', 'COUNTIF(D2:D10;"=12")',
    'COUNTIF(D2:D10;"<>12")', 'SUMIF(D2:D5;"12";F2:F5)', 'MOD(1E+15;7)', 'MOD(-1E+15;7)', 'MOD(123456789012;97)',
    'LEN(0.000001)', '"x"&0.000001', '"x"&1E+20', 'WEEKDAY(0)', 'WEEKDAY(1)', 'WEEKDAY(2;2)', 'WEEKDAY(59;3)',
    'WEEKDAY(60)', 'WEEKDAY(61)')
# Lookups.
add('VLOOKUP(2;A1:B3;2)', 'VLOOKUP(2;A1:B3;2;FALSE)', 'VLOOKUP(3;A1:B3;2;FALSE)', 'VLOOKUP(3.00000001;A1:B3;2;FALSE)',
    'VLOOKUP(0;A1:B3;2)', 'VLOOKUP(9;A1:B3;2)', 'VLOOKUP(5;A1:C3;3)', 'VLOOKUP(5;A1:C3;4)', 'VLOOKUP(5;A1:C3;0)',
    'VLOOKUP("b";B1:C3;2;FALSE)', 'VLOOKUP("B";B1:C3;2;FALSE)', 'VLOOKUP("b*";B1:C3;2;FALSE)', 'VLOOKUP("bb";B1:C3;2)',
    'VLOOKUP(25;F1:G5;2)', 'VLOOKUP(30;F1:G5;2;FALSE)', 'VLOOKUP(30;F1:G5;2;0)', 'VLOOKUP(1;A1:B3;2;TRUE)',
    'HLOOKUP(1;A1:C3;3)', 'HLOOKUP(2;A1:C3;2;FALSE)', 'HLOOKUP(1;A1:C3;2;FALSE)', 'HLOOKUP(0;A1:C3;1)',
    'HLOOKUP("a";B1:C3;2;FALSE)', 'HLOOKUP(1;A1:C3;4)', 'LOOKUP(4;A1:A3;B1:B3)', 'LOOKUP(4;A1:B3)',
    'LOOKUP(5;A1:A3;C1:C3)', 'LOOKUP(0;A1:A3;B1:B3)', 'LOOKUP(35;F1:F5;G1:G5)', 'LOOKUP("y";G1:G3;F1:F3)',
    'LOOKUP(2;A1:C1)', 'ROWS(A1:B5)', 'COLUMNS(A1:B5)', 'ROWS(A1)', 'COLUMNS(A:C)', 'ROW()', 'COLUMN()',
    'ROW(C7)', 'COLUMN(C1)', 'ROW(B2:D9)', 'COLUMN(Sheet2!D4)', 'SUMPRODUCT(A1:A3;C1:C3)', 'SUMPRODUCT(A1:A3;C1:C2)',
    'SUMPRODUCT(A1:C3;A1:C3)', 'SUMPRODUCT(A1:B3;B1:C3)', 'SUMPRODUCT(F1:F5;F1:F5;F1:F5)', 'SUMPRODUCT(A1:A3)')
# Finance and statistics.
add('NPV(0.1;100;200)', 'NPV(0.1;A1:A3)', 'NPV(-1;100)', 'NPV(0.05;F1:F5;100)', 'NPV(0;1;2;3)', 'NPV(0.1;B1:B3;10)',
    'NORMSINV(0.975)', 'NORMSINV(0.01)', 'NORMSINV(0.5)', 'NORMSINV(0.3)', 'NORMSINV(0.99999)', 'NORMSINV(0)',
    'NORMSINV(1)', 'NORMSINV(0.02425)')
for args in ['DATE(2011;1;25);DATE(2011;11;15);2;1', 'DATE(2011;1;25);DATE(2011;11;15);2;0',
             'DATE(2011;1;25);DATE(2011;11;15);4;3', 'DATE(2007;1;25);DATE(2008;11;15);1;2',
             'DATE(2011;1;31);DATE(2012;2;29);2;4', 'DATE(2011;11;15);DATE(2011;1;25);2;1',
             'DATE(2011;1;25);DATE(2011;11;15);3;1', 'DATE(2011;1;25);DATE(2011;11;15);2;5',
             'DATE(2011;3;31);DATE(2021;8;31);2;0']:
    for f in ['COUPDAYBS', 'COUPDAYS', 'COUPDAYSNC', 'COUPNCD', 'COUPNUM', 'COUPPCD']:
        add('%s(%s)' % (f, args))
add('PRICE(DATE(2008;2;15);DATE(2017;11;15);0.0575;0.065;100;2;0)',
    'PRICE(DATE(2008;2;15);DATE(2017;11;15);0.0575;0.065;100;2;1)',
    'PRICE(DATE(2008;2;15);DATE(2017;11;15);0.0575;0.065;100;4;3)',
    'PRICE(DATE(2010;1;1);DATE(2015;1;1);0.05;0.05;100;1)',
    'PRICE(DATE(2008;2;15);DATE(2017;11;15);-0.01;0.065;100;2;0)',
    'YIELD(DATE(2008;2;15);DATE(2016;11;15);0.0575;95.04287;100;2;0)',
    'YIELD(DATE(2008;2;15);DATE(2016;11;15);0.0575;95.04287;100;2;1)',
    'YIELD(DATE(2010;1;1);DATE(2015;1;1);0.05;100;100;1;0)',
    'YIELD(DATE(2010;1;1);DATE(2015;1;1);0.05;80;100;2;0)',
    'YIELD(DATE(2010;1;1);DATE(2015;1;1);0.05;0;100;2;0)')
# Whole parts past 15 digits; functions later than the .xls format, called by their prefixed names.
add('INT(1E+15+0.5)', 'INT(-1E+15-0.5)', 'ROUNDDOWN(1E+15+0.5;0)', '_xlfn.IFNA(VLOOKUP(9;A1:B3;2;FALSE);1)', '_xlfn.IFNA(A1;2)',
    '_xlfn.IFNA(1/0;2)', '_xlfn.IFNA(HLOOKUP(9;A1:C3;2;FALSE);"无")', '_xlfn.XOR(TRUE;FALSE)', '_xlfn.XOR(TRUE;TRUE)', '_xlfn.XOR(A1:A3)',
    '_xlfn.XOR(FALSE;0)', '_xlfn.XOR(A1;D1)', 'ROWS(1)', 'COLUMNS(1)', 'ROWS("x")')
# Numbers of 16 significant digits are taken as they are; only the trace of arithmetic is tidied.
for x in ['123456789012345.6', '99999999999999.99', '-123456789012345.6', '1234567890123.999', '(0.7+0.1)*100',
          '2.9999999999999996']:
    add('INT(%s)' % x, 'TRUNC(%s)' % x, 'ROUNDDOWN(%s;0)' % x, 'FLOOR(%s;1)' % x, 'ROUND(%s;0)' % x)
add('ROUND(123456789012345.64;1)', 'TRUNC(123456789012345.64;1)', 'ROUNDUP(99999999999999.01;0)',
    'CEILING(99999999999999.99;1)', 'ROUND(12345678901234.56;1)', 'ROUNDDOWN(1234567890123.456;2)', 'ROUND(0.1+0.2;16)',
    'ROUND(5.015;2)', 'MOD(99999999999999.99;1)')
# Letters beyond ASCII change case too.
add('LOWER("ÄBC ÇÉÑ")', 'UPPER("äbc çéñ ÿ")', 'UPPER("ａｂｃ αβγ абв")', 'LOWER("ＡＢＣ ΑΒΓ АБВ")', 'PROPER("äBC öL ωμέγα мир")',
    'UPPER("µ ı ǆ")', 'UPPER("straße")')

# Where our result differs from LibreOffice on purpose: formula -> (kind, value, reason).
SMALL = ('numbers join as the General format shows them: 15 significant digits, exponent form from 1E+15 and '
         'below 1E-05 with two exponent digits (LibreOffice: no exponent below 1E-05, three exponent digits)')
ONE = 'a single value is one row and one column, as the other spreadsheet programs count it (LibreOffice: #VALUE!)'
CUT = ('every digit of the number counts, as in Gnumeric (LibreOffice first cuts the number of ROUNDDOWN and TRUNC to '
       '12 significant digits, and of ROUND to 15 when the digits pass them)')
OURS = {
    'UPPER("straße")': ('s', 'STRAßE', 'one character maps to one: ß has no single capital in the simple case mapping '
                        '(LibreOffice: ẞ)'),
    'ROUNDDOWN(123456789012345.6;0)': ('n', '123456789012345', CUT),
    'ROUNDDOWN(99999999999999.99;0)': ('n', '99999999999999', CUT),
    'ROUNDDOWN(-123456789012345.6;0)': ('n', '-123456789012345', CUT),
    'ROUNDDOWN(1234567890123.999;0)': ('n', '1234567890123', CUT),
    'ROUNDDOWN(1234567890123.456;2)': ('n', '1234567890123.45', CUT),
    'TRUNC(123456789012345.64;1)': ('n', '123456789012345.6', CUT),
    'ROUND(123456789012345.64;1)': ('n', '123456789012345.6', CUT),
    'ROWS(1)': ('n', '1', ONE),
    'COLUMNS(1)': ('n', '1', ONE),
    'ROWS("x")': ('n', '1', ONE),
    'LEN(0.000001)': ('n', '5', SMALL),
    '"x"&0.000001': ('s', 'x1E-06', SMALL),
    '"x"&1E+20': ('s', 'x1E+20', SMALL),
    'TRUE>"x"': ('b', 'TRUE', 'booleans are their own type, not the numbers 1 and 0 (LibreOffice stores them as numbers): TRUE ranks above every text'),
    '1=TRUE': ('b', 'FALSE', 'booleans are their own type, not the numbers 1 and 0 (LibreOffice stores them as numbers)'),
    '"x"&TRUE': ('s', 'xTRUE', 'booleans are their own type, not the numbers 1 and 0 (LibreOffice stores them as numbers): TRUE joins as its name'),
    'CONCATENATE("a";1;TRUE)': ('s', 'a1TRUE', 'booleans are their own type, not the numbers 1 and 0 (LibreOffice stores them as numbers): TRUE joins as its name'),
    'LEN(TRUE)': ('n', '4', 'booleans are their own type, not the numbers 1 and 0 (LibreOffice stores them as numbers): TRUE is the text TRUE'),
    'SUM(A:A)': ('n', '9', 'booleans are their own type, not the numbers 1 and 0 (LibreOffice stores them as numbers): the TRUE cell is no number'),
    'COUNT(A1:A10)': ('n', '3', 'booleans are their own type, not the numbers 1 and 0 (LibreOffice stores them as numbers): the TRUE cell is no number'),
    'COUNT(D1:D10)': ('n', '3', 'booleans are their own type, not the numbers 1 and 0 (LibreOffice stores them as numbers): the FALSE cell is no number'),
    'AVERAGE(A1:A10)': ('n', '3', 'booleans are their own type, not the numbers 1 and 0 (LibreOffice stores them as numbers): the TRUE cell is no number'),
    'COUNTIF(A1:A10;"<3")': ('n', '1', 'booleans are their own type, not the numbers 1 and 0 (LibreOffice stores them as numbers): the TRUE cell is no number'),
    'COUNTIF(A1:A10;TRUE)': ('n', '1', 'booleans are their own type, not the numbers 1 and 0 (LibreOffice stores them as numbers): the number 1 is not TRUE'),
    'COUNTIF(A1:A10;"TRUE")': ('n', '1', 'booleans are their own type, not the numbers 1 and 0 (LibreOffice stores them as numbers): the number 1 is not TRUE'),
    'AND(1;"TRUE")': ('b', 'TRUE', 'a text argument that names a truth value counts as it'),
    '(-8)^(1/3)': ('e', '#NUM!', 'a negative base with a fractional exponent has no real power; LibreOffice takes the odd root'),
    'POWER(-8;1/3)': ('e', '#NUM!', 'a negative base with a fractional exponent has no real power; LibreOffice takes the odd root'),
    'FLOOR(2.5;0)': ('e', '#DIV/0!', 'significance 0 divides by zero (LibreOffice: Err:502)'),
    'LOG(10;1)': ('e', '#DIV/0!', 'the logarithm of base 1 divides by ln 1 = 0 (LibreOffice: Err:502)'),
    'NPV(-1;100)': ('e', '#DIV/0!', 'rate -1 divides by zero'),
    'COUNTIF(A1:A3;"*")': ('n', '0', '"*" counts text cells only; LibreOffice also matches numbers by their text'),
    'DATE(10000;1;1)': ('e', '#NUM!', 'years end at 9999'),
    'DATE(-1;1;1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'DAY(60)': ('n', '29', 'the spreadsheet calendar keeps 29 Feb 1900 and starts on 1 Jan 1900'),
    'YEAR(1)': ('n', '1900', 'the spreadsheet calendar keeps 29 Feb 1900 and starts on 1 Jan 1900'),
    'DAY(-1)': ('n', '30', 'the spreadsheet calendar keeps 29 Feb 1900 and starts on 1 Jan 1900, so serial -1 is 30 Dec 1899, as in Gnumeric'),
    'COUPDAYBS(DATE(2011;3;31);DATE(2021;8;31);2;0)': ('n', '30', '30/360 US: the last day of February counts as day 30'),
    'COUPDAYSNC(DATE(2011;3;31);DATE(2021;8;31);2;0)': ('n', '150', '30/360 US: the last day of February counts as day 30'),
    'SQRT(-1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'LN(0)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'LOG10(-1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'LOG(0)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'NORMSINV(0)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'NORMSINV(1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'WEEKDAY(45292;4)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'PRICE(DATE(2008;2;15);DATE(2017;11;15);-0.01;0.065;100;2;0)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'YIELD(DATE(2010;1;1);DATE(2015;1;1);0.05;0;100;2;0)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPDAYBS(DATE(2011;11;15);DATE(2011;1;25);2;1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPDAYS(DATE(2011;11;15);DATE(2011;1;25);2;1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPDAYSNC(DATE(2011;11;15);DATE(2011;1;25);2;1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPNCD(DATE(2011;11;15);DATE(2011;1;25);2;1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPNUM(DATE(2011;11;15);DATE(2011;1;25);2;1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPPCD(DATE(2011;11;15);DATE(2011;1;25);2;1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPDAYBS(DATE(2011;1;25);DATE(2011;11;15);3;1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPDAYS(DATE(2011;1;25);DATE(2011;11;15);3;1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPDAYSNC(DATE(2011;1;25);DATE(2011;11;15);3;1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPNCD(DATE(2011;1;25);DATE(2011;11;15);3;1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPNUM(DATE(2011;1;25);DATE(2011;11;15);3;1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPPCD(DATE(2011;1;25);DATE(2011;11;15);3;1)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPDAYBS(DATE(2011;1;25);DATE(2011;11;15);2;5)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPDAYS(DATE(2011;1;25);DATE(2011;11;15);2;5)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPDAYSNC(DATE(2011;1;25);DATE(2011;11;15);2;5)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPNCD(DATE(2011;1;25);DATE(2011;11;15);2;5)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPNUM(DATE(2011;1;25);DATE(2011;11;15);2;5)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
    'COUPPCD(DATE(2011;1;25);DATE(2011;11;15);2;5)': ('e', '#NUM!', 'an invalid argument is #NUM! (LibreOffice has its own Err:502, which reaches .xlsx as #VALUE!)'),
}


def lo_text(f):
    out, quoted = [], False
    for c in f:
        if c == '"':
            quoted = not quoted
        out.append(',' if c == ';' and not quoted else c)
    return ''.join(out)


def esc(s):
    return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')


def kind_value(v):
    if v is None:  # an empty text result
        return 's', ''
    if isinstance(v, bool):
        return 'b', 'TRUE' if v else 'FALSE'
    if isinstance(v, (int, float)):
        return 'n', repr(float(v))
    if isinstance(v, str) and v.startswith('#') and (v.endswith('!') or v.endswith('?') or v == '#N/A'):
        return 'e', v
    return 's', esc(str(v))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'tests', 'spreadsheet',
                                                             'data', 'formula_values.tsv')
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 'values.xlsx')
        wb = openpyxl.Workbook()
        ws = [wb.active]
        ws[0].title = SHEETS[0]
        for name in SHEETS[1:]:
            ws.append(wb.create_sheet(name))
        for sheet, cell, value in DATA:
            ws[sheet - 1][cell] = lo_text(value) if isinstance(value, str) and value.startswith('=') else value
            if isinstance(value, str) and not value.startswith('='):
                ws[sheet - 1][cell].data_type = 's'
        for i, f in enumerate(F):
            ws[0].cell(row=i + 1, column=10).value = '=' + lo_text(f)
        wb.save(src)
        subprocess.run(['soffice', '--headless', '--norestore', '--convert-to', 'xlsx', '--outdir',
                        os.path.join(tmp, 'out'), src], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        got = openpyxl.load_workbook(os.path.join(tmp, 'out', 'values.xlsx'), data_only=True)
        lines = ['# data\tsheet\tcell\tkind\tvalue (kind f: a formula)',
                 '# f\trow\tformula\tLibreOffice kind\tLibreOffice value[\tour kind\tour value\treason]']
        for sheet, cell, value in DATA:
            if isinstance(value, str) and value.startswith('='):
                lines.append('data\t%d\t%s\tf\t%s' % (sheet, cell, esc(value[1:])))
            else:
                k, v = kind_value(value)
                lines.append('data\t%d\t%s\t%s\t%s' % (sheet, cell, k, v))
        for i, f in enumerate(F):
            k, v = kind_value(got[SHEETS[0]].cell(row=i + 1, column=10).value)
            row = 'f\t%d\t%s\t%s\t%s' % (i, esc(f), k, v)
            if f in OURS:
                ok, ov, why = OURS[f]
                row += '\t%s\t%s\t%s' % (ok, esc(ov), why)
            lines.append(row)
        with open(out, 'w', encoding='utf-8') as fh:
            fh.write('\n'.join(lines) + '\n')
    print(len(F), 'formulas')


if __name__ == '__main__':
    main()

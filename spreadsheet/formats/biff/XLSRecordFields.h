// Values inside the .xls records that are not record ids: versions, option words and their flag
// bits, masks and the "none" markers, one name each (record ids are in XLSRecordIds.h). Names follow
// the record they belong to.
#pragma once

#include <cstdint>

namespace qm::xls {

// BOF: the format version (vers), and the build, year and history fields our saves write.
inline constexpr uint16_t biffVersion5 = 0x0500;
inline constexpr uint16_t biffVersion8 = 0x0600;
inline constexpr uint16_t bofBuild5 = 0x096C;
inline constexpr uint16_t bofYear5 = 1993;
inline constexpr uint16_t bofBuild8 = 0x18AF;
inline constexpr uint16_t bofYear8 = 1997;
inline constexpr uint32_t bofHistory8 = 0x000080C9;
inline constexpr uint32_t bofLowestVersion8 = 0x00000106;

// FILEPASS: the RC4 CryptoAPI header's algorithms, and the XOR method's password verifier
// (characters rotated within 15 bits).
inline constexpr uint32_t cryptoAlgRc4 = 0x6801;
inline constexpr uint32_t cryptoAlgSha1 = 0x8004;
inline constexpr uint32_t xorVerifierLow15 = 0x7FFF;
inline constexpr uint32_t xorVerifierCarry = 0x3FFF8000;
inline constexpr uint16_t xorVerifierKey = 0xCE4B;

// WINDOW1 options: hidden, minimized, horizontal and vertical scroll bars, sheet tabs.
inline constexpr uint16_t window1Hidden = 0x0001;
inline constexpr uint16_t window1Minimized = 0x0002;
inline constexpr uint16_t window1HScroll = 0x0008;
inline constexpr uint16_t window1VScroll = 0x0010;
inline constexpr uint16_t window1Tabs = 0x0020;

// WINDOW2 options.
inline constexpr uint16_t window2ShowGrid = 0x0002;
inline constexpr uint16_t window2ShowHeaders = 0x0004;
inline constexpr uint16_t window2Frozen = 0x0008;
inline constexpr uint16_t window2ShowZeros = 0x0010;
inline constexpr uint16_t window2DefaultGridColor = 0x0020;
inline constexpr uint16_t window2RightToLeft = 0x0040;
inline constexpr uint16_t window2ShowOutline = 0x0080;
inline constexpr uint16_t window2FrozenNoSplit = 0x0100;
inline constexpr uint16_t window2Selected = 0x0200;
inline constexpr uint16_t window2Paged = 0x0400; // the sheet is the one shown
inline constexpr uint16_t window2PageBreakPreview = 0x0800;

// FONT options, and the colour index of the automatic font colour (also a rule format's).
inline constexpr uint16_t fontItalic = 0x0002;
inline constexpr uint16_t fontStrikeout = 0x0008;
inline constexpr uint16_t fontOutline = 0x0010;
inline constexpr uint16_t fontShadow = 0x0020;
inline constexpr uint16_t icvFontAuto = 0x7FFF;

// XF: the type and protection word (locked and hidden in its low bits, the parent above bit 4);
// a style XF has no parent.
inline constexpr uint16_t xfStyle = 0x0004;
inline constexpr int xfParentShift = 4;
inline constexpr uint16_t xfParentMask = 0x0FFF;
inline constexpr uint16_t xfParentNone = 0x0FFF;

// STYLE: the XF index and the built-in flag.
inline constexpr uint16_t styleXFMask = 0x0FFF;
inline constexpr uint16_t styleBuiltIn = 0x8000;

// NAME options.
inline constexpr uint16_t nameHidden = 0x0001;
inline constexpr uint16_t nameFunction = 0x0002;
inline constexpr uint16_t nameMacro = 0x0004;
inline constexpr uint16_t nameProcedure = 0x0008;
inline constexpr uint16_t nameBuiltIn = 0x0020;

// ROW: the height (twips) and options; the XF index in the options' high word.
inline constexpr uint16_t rowHeightMask = 0x7FFF;
inline constexpr uint16_t rowOutlineMask = 0x0007;
inline constexpr uint16_t rowCollapsed = 0x0010;
inline constexpr uint16_t rowHidden = 0x0020;
inline constexpr uint16_t rowUnsynced = 0x0040;
inline constexpr uint16_t rowHasXF = 0x0080;
inline constexpr uint16_t rowAlwaysSet = 0x0100;
inline constexpr uint16_t rowXFMask = 0x0FFF;

// FORMULA: the cached result's last word when it is no number (a string, Boolean, error or empty).
inline constexpr uint16_t formulaResultNotNumber = 0xFFFF;

// BIFF5 NOTE: the row of a record that goes on with the text of the one before.
inline constexpr uint16_t noteContinuationRow = 0xFFFF;

// BIFF5 formulas: a reference's row field (the two high bits mark relative row and column), and the
// reserved words of a 3-D reference between its EXTERNSHEET index and its sheets, as written.
inline constexpr uint16_t biff5RowMask = 0x3FFF;
inline constexpr uint16_t biff5Ref3dReserved[] = {0, 0, 0x1087, 0x8005};

// UTF-16 as the records hold it: a code point past U+FFFF is a surrogate pair.
inline constexpr char16_t utf16HighSurrogate = 0xD800;
inline constexpr char16_t utf16LowSurrogate = 0xDC00;

} // namespace qm::xls

// The numbers of an .xls drawing beside its record ids (XLSRecordIds.h): drawing shape types,
// shape flag bits, property ids and their bits, OBJ types and OBJ flag bits.
#pragma once

#include <cstdint>

namespace qm::xls {

// Drawing shape types (the msofbtSp record's instance).
inline constexpr uint16_t msosptNotPrimitive = 0;
inline constexpr uint16_t msosptRectangle = 1;
inline constexpr uint16_t msosptRoundRectangle = 2;
inline constexpr uint16_t msosptEllipse = 3;
inline constexpr uint16_t msosptLine = 20;
inline constexpr uint16_t msosptPictureFrame = 75;
inline constexpr uint16_t msosptHostControl = 201;
inline constexpr uint16_t msosptTextBox = 202;

// A drawing record's header word: version in the low four bits, instance above.
inline constexpr uint16_t kRecordVersionMask = 0x000F;
// A property's id word: the id in the low 14 bits (bit 14 a picture id, bit 15 complex data).
inline constexpr uint16_t kOptIdMask = 0x3FFF;
inline constexpr uint16_t kOptComplex = 0x8000; // the value is the size of data after the table

// Shape flag bits (msofbtSp).
inline constexpr uint32_t kSpGroup = 0x0001;
inline constexpr uint32_t kSpChild = 0x0002;
inline constexpr uint32_t kSpPatriarch = 0x0004;
inline constexpr uint32_t kSpDeleted = 0x0008;
inline constexpr uint32_t kSpFlipH = 0x0040;
inline constexpr uint32_t kSpFlipV = 0x0080;
inline constexpr uint32_t kSpConnector = 0x0100;
inline constexpr uint32_t kSpHaveAnchor = 0x0200;
inline constexpr uint32_t kSpHaveShapeType = 0x0800;
inline constexpr uint32_t kSpDrawn = kSpHaveAnchor | kSpHaveShapeType; // a shape of the sheet

// Property ids (msofbtOPT); a blip property's id carries kOpBlipId.
inline constexpr uint16_t kOpBlipId = 0x4000;
inline constexpr uint16_t opRotation = 0x0004; // degrees clockwise, 16.16 fixed point
inline constexpr uint16_t opLockAgainstGrouping = 0x007F;
inline constexpr uint16_t opTextId = 0x0080;
inline constexpr uint16_t opWrapText = 0x0085;
inline constexpr uint16_t opTextDirection = 0x008B;
inline constexpr uint16_t opTextBooleans = 0x00BF;
inline constexpr uint16_t opPictureIndex = 0x0104;
inline constexpr uint16_t opAdjustValue = 0x0147;
inline constexpr uint16_t opAdjust10Value = 0x0150;
inline constexpr uint16_t opFillColor = 0x0181;
inline constexpr uint16_t opFillBackColor = 0x0183;
inline constexpr uint16_t opFillBooleans = 0x01BF;
inline constexpr uint16_t opLineColor = 0x01C0;
inline constexpr uint16_t opLineWidth = 0x01CB;
inline constexpr uint16_t opLineDashing = 0x01CE;
inline constexpr uint16_t opLineBooleans = 0x01FF;
inline constexpr uint16_t opShadowColor = 0x0201;
inline constexpr uint16_t opShadowBooleans = 0x023F;
inline constexpr uint16_t opGroupBooleans = 0x03BF;
inline constexpr uint16_t opShapeName = 0x0380; // complex: UTF-16 with its closing zero

// Property values and bits.
inline constexpr uint32_t kLockAspectRatio = 0x00800080;    // opLockAgainstGrouping: aspect ratio locked
inline constexpr uint32_t kLockControl = 0x01040104;        // opLockAgainstGrouping: a control's
inline constexpr uint32_t kTextFitsShape = 0x00080008;      // opTextBooleans
inline constexpr uint32_t kFilled = 0x00100010;             // opFillBooleans: filled
inline constexpr uint32_t kNotFilled = 0x00100000;          // opFillBooleans: no fill
inline constexpr uint32_t kFillUsed = 0x10;                 // opFillBooleans: the fill is drawn
inline constexpr uint32_t kNoLine = 0x00080000;             // opLineBooleans: no line
inline constexpr uint32_t kLineUsed = 0x08;                 // opLineBooleans: the line is drawn
inline constexpr uint32_t kPrinted = 0x00080000;            // opGroupBooleans: the shape is printed
inline constexpr uint32_t kNotPrinted = 0x00010000;         // opGroupBooleans: not printed (its in-use bit alone)
inline constexpr uint32_t kHidden = 0x00020002;             // opGroupBooleans: hidden, with its in-use bit
inline constexpr uint32_t kHiddenBit = 0x0002;              // opGroupBooleans: hidden
inline constexpr uint32_t kNoteTextId = 0x00BF0000;         // opTextId of a note
inline constexpr uint32_t kShadowed = 0x00030003;           // opShadowBooleans: a shadow drawn
inline constexpr uint32_t kHiddenInUse = 0x00020000;        // opGroupBooleans: the hidden bit's in-use bit alone
inline constexpr uint32_t kSchemeColor = 0x08000000;        // a colour by palette index
inline constexpr uint32_t kWindowColor = kSchemeColor | 65; // the window's colour
inline constexpr uint32_t kWindowTextColor = kSchemeColor | 64;
inline constexpr uint32_t kInfoBackColor = kSchemeColor | 80; // a tool tip's background (notes)

// A blip store entry's unused tag.
inline constexpr uint16_t kBseTag = 0x00FF;

// OBJ types.
inline constexpr uint16_t otGroup = 0;
inline constexpr uint16_t otLine = 1;
inline constexpr uint16_t otRectangle = 2;
inline constexpr uint16_t otOval = 3;
inline constexpr uint16_t otArc = 4;
inline constexpr uint16_t otChart = 5;
inline constexpr uint16_t otTextBox = 6;
inline constexpr uint16_t otButton = 7;
inline constexpr uint16_t otPicture = 8;
inline constexpr uint16_t otPolygon = 9;
inline constexpr uint16_t otCheckBox = 11;
inline constexpr uint16_t otOptionButton = 12;
inline constexpr uint16_t otEditBox = 13;
inline constexpr uint16_t otLabel = 14;
inline constexpr uint16_t otDialogBox = 15;
inline constexpr uint16_t otSpinner = 16;
inline constexpr uint16_t otScrollBar = 17;
inline constexpr uint16_t otListBox = 18;
inline constexpr uint16_t otGroupBox = 19;
inline constexpr uint16_t otComboBox = 20;
inline constexpr uint16_t otNote = 25;
inline constexpr uint16_t otOfficeArt = 30;

// OBJ flag bits (ftCmo).
inline constexpr uint16_t kObjLocked = 0x0001;
inline constexpr uint16_t kObjDefaultSize = 0x0010;
inline constexpr uint16_t kObjPrint = 0x0010;       // printed with the sheet
inline constexpr uint16_t kObjDisabled = 0x0080;    // greyed, the user can't change it
inline constexpr uint16_t kObjFilterArrow = 0x0100; // a combo box that is a filter's arrow
inline constexpr uint16_t kObjAutoFill = 0x2000;
inline constexpr uint16_t kObjAutoLine = 0x4000;
inline constexpr uint16_t kObjPrinted = kObjLocked | kObjDefaultSize | kObjAutoFill | kObjAutoLine; // 0x6011
inline constexpr uint16_t kObjFilterFlags = kObjLocked | kObjFilterArrow | kObjAutoFill;            // 0x2101

// The BIFF version from which sheets carry drawings as read here (BIFF8).
inline constexpr uint16_t kBiff8Version = 0x0600;

// OBJ sub-record values.
inline constexpr uint16_t kObjFormulaSizeMask = 0x7FFF; // a link formula's token size (bit 15 reserved)
inline constexpr uint16_t kRefColumnMask = 0x3FFF;      // a reference's column (bits 14-15: relative flags)
inline constexpr uint16_t kClipFormatNone = 0xFFFF;     // ftCf: no clipboard format of its own
inline constexpr uint16_t kClipFormatBmp = 0x0009;      // ftCf: a bitmap
inline constexpr uint16_t kPioAutoPict = 0x0001;        // ftPioGrbit: the picture redrawn by itself
inline constexpr uint16_t kSbsDrawnFlat = 0x0009;       // ftSbs: drawn, flat
inline constexpr uint16_t kLbsFormList = 0x0100;        // ftLbsData: a form control's list (its owner kind 1)
inline constexpr uint16_t kLbsFlat = 0x0008;            // ftLbsData: drawn flat
inline constexpr uint16_t kLbsValidPlex = 0x0002;       // ftLbsData: the items' texts follow
inline constexpr uint16_t kLbsFilterContinued = 0x1FEE; // ftLbsData: a filter arrow's list size word, as written

// TXO options: the text's alignment and lock.
inline constexpr uint16_t kTxoLeftTop = 0x0012;       // left and top aligned
inline constexpr uint16_t kTxoLeftTopLocked = 0x0212; // and its text locked
inline constexpr uint16_t kTxoLeftMiddle = 0x0022;    // left, centred on the line (check boxes, options)
inline constexpr uint16_t kTxoCentred = 0x0024;       // centred both ways (buttons)

} // namespace qm::xls

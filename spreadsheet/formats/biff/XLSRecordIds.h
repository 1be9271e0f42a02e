// Record ids of the .xls format, one name each, as the format's documentation spells them.
// Chart substream records carry an rtCH prefix; the chart substream also uses some of the sheet
// records (BOF, EOF, HEADER, SETUP, WINDOW2 ...) under their plain names.
#pragma once

#include <cstdint>

namespace qm::xls {

// stream framing and encryption
inline constexpr uint16_t rtBOF = 0x0809;
// The substream a BOF opens (its dt field).
inline constexpr uint16_t bofGlobals = 0x0005;
inline constexpr uint16_t bofWorksheet = 0x0010;
inline constexpr uint16_t bofChart = 0x0020;
inline constexpr uint16_t rtEOF = 0x000A;
inline constexpr uint16_t rtCONTINUE = 0x003C;
inline constexpr uint16_t rtFILEPASS = 0x002F;
inline constexpr uint16_t rtUSREXCL = 0x0194;
inline constexpr uint16_t rtFILELOCK = 0x0195;
inline constexpr uint16_t rtINTERFACEHDR = 0x00E1;
inline constexpr uint16_t rtRRDINFO = 0x0196;
inline constexpr uint16_t rtRRDHEAD = 0x0138;

// workbook globals
inline constexpr uint16_t rtCODEPAGE = 0x0042;
inline constexpr uint16_t rtXFCRC = 0x087C;
inline constexpr uint16_t rtXFEXT = 0x087D;
inline constexpr uint16_t rtTHEME = 0x0896;
inline constexpr uint16_t rtCONTINUEFRT12 = 0x087F;
inline constexpr uint16_t rtDSF = 0x0161;
inline constexpr uint16_t rtWINDOWPROTECT = 0x0019;
inline constexpr uint16_t rtOBPROJ = 0x00D3;
inline constexpr uint16_t rtFNGROUPCOUNT = 0x009C;
inline constexpr uint16_t rtBOOKBOOL = 0x00DA;
inline constexpr uint16_t rtWINDOW1 = 0x003D;
inline constexpr uint16_t rtBACKUP = 0x0040;
inline constexpr uint16_t rtDATEMODE = 0x0022;
inline constexpr uint16_t rtPRECISION = 0x000E;
inline constexpr uint16_t rtREFMODE = 0x000F;
inline constexpr uint16_t rtFONT = 0x0031;
inline constexpr uint16_t rtFORMAT = 0x041E;
inline constexpr uint16_t rtXF = 0x00E0;
inline constexpr uint16_t rtSTYLE = 0x0293;
inline constexpr uint16_t rtPALETTE = 0x0092;
inline constexpr uint16_t rtBOUNDSHEET = 0x0085;
inline constexpr uint16_t rtCOUNTRY = 0x008C;
inline constexpr uint16_t rtRECALCID = 0x01C1;
inline constexpr uint16_t rtSUPBOOK = 0x01AE;
inline constexpr uint16_t rtEXTERNCOUNT = 0x0016;
inline constexpr uint16_t rtEXTERNSHEET = 0x0017;
inline constexpr uint16_t rtEXTERNNAME = 0x0023;
inline constexpr uint16_t rtNAME = 0x0018;
inline constexpr uint16_t rtSST = 0x00FC;
inline constexpr uint16_t rtEXTSST = 0x00FF;
inline constexpr uint16_t rtCODENAME = 0x01BA;

// sheet settings, view and protection
inline constexpr uint16_t rtCALCMODE = 0x000D;
inline constexpr uint16_t rtCALCCOUNT = 0x000C;
inline constexpr uint16_t rtITERATION = 0x0011;
inline constexpr uint16_t rtDELTA = 0x0010;
inline constexpr uint16_t rtSAVERECALC = 0x005F;
inline constexpr uint16_t rtPRINTHEADERS = 0x002A;
inline constexpr uint16_t rtPRINTGRIDLINES = 0x002B;
inline constexpr uint16_t rtGRIDSET = 0x0082;
inline constexpr uint16_t rtGUTS = 0x0080;
inline constexpr uint16_t rtDEFAULTROWHEIGHT = 0x0225;
inline constexpr uint16_t rtWSBOOL = 0x0081;
inline constexpr uint16_t rtHORIZONTALPAGEBREAKS = 0x001B;
inline constexpr uint16_t rtVERTICALPAGEBREAKS = 0x001A;
inline constexpr uint16_t rtHEADER = 0x0014;
inline constexpr uint16_t rtFOOTER = 0x0015;
inline constexpr uint16_t rtHCENTER = 0x0083;
inline constexpr uint16_t rtVCENTER = 0x0084;
inline constexpr uint16_t rtLEFTMARGIN = 0x0026;
inline constexpr uint16_t rtRIGHTMARGIN = 0x0027;
inline constexpr uint16_t rtTOPMARGIN = 0x0028;
inline constexpr uint16_t rtBOTTOMMARGIN = 0x0029;
inline constexpr uint16_t rtSETUP = 0x00A1;
inline constexpr uint16_t rtPRINTSIZE = 0x0033;
inline constexpr uint16_t rtPROTECT = 0x0012;
inline constexpr uint16_t rtPASSWORD = 0x0013;
inline constexpr uint16_t rtOBJPROTECT = 0x0063;
inline constexpr uint16_t rtSCENPROTECT = 0x00DD;
inline constexpr uint16_t rtFEATHEADR = 0x0867;
inline constexpr uint16_t rtSHEETEXT = 0x0862;
inline constexpr uint16_t rtDEFCOLWIDTH = 0x0055;
inline constexpr uint16_t rtSTANDARDWIDTH = 0x0099;
inline constexpr uint16_t rtCOLINFO = 0x007D;
inline constexpr uint16_t rtDIMENSIONS = 0x0200;
inline constexpr uint16_t rtWINDOW2 = 0x023E;
inline constexpr uint16_t rtSCL = 0x00A0;
inline constexpr uint16_t rtPANE = 0x0041;
inline constexpr uint16_t rtSELECTION = 0x001D;
inline constexpr uint16_t rtMERGEDCELLS = 0x00E5;

// rows and cells
inline constexpr uint16_t rtINDEX = 0x020B;
inline constexpr uint16_t rtDBCELL = 0x00D7;
inline constexpr uint16_t rtROW = 0x0208;
inline constexpr uint16_t rtNUMBER = 0x0203;
inline constexpr uint16_t rtRK = 0x027E;
inline constexpr uint16_t rtMULRK = 0x00BD;
inline constexpr uint16_t rtLABELSST = 0x00FD;
inline constexpr uint16_t rtLABEL = 0x0204; // BIFF5 text cell
inline constexpr uint16_t rtRSTRING = 0x00D6;
inline constexpr uint16_t rtBOOLERR = 0x0205;
inline constexpr uint16_t rtBLANK = 0x0201;
inline constexpr uint16_t rtMULBLANK = 0x00BE;
inline constexpr uint16_t rtFORMULA = 0x0006;
// FORMULA option flags: computed again on every opening; computed on loading (set by our saves on a
// formula that has no result yet, whose result field then holds the empty result).
inline constexpr uint16_t kFormulaAlwaysCalc = 0x0001;
inline constexpr uint16_t kFormulaNoResult = 0x0002;
inline constexpr uint16_t rtFORMULA3 = 0x0206; // the older files' FORMULA ids
inline constexpr uint16_t rtFORMULA4 = 0x0406;
inline constexpr uint16_t rtSTRING = 0x0207;
inline constexpr uint16_t rtARRAY = 0x0221;
inline constexpr uint16_t rtSHRFMLA = 0x04BC;

// drawing
inline constexpr uint16_t rtMSODRAWINGGROUP = 0x00EB;
inline constexpr uint16_t rtMSODRAWING = 0x00EC;
inline constexpr uint16_t rtOBJ = 0x005D;
inline constexpr uint16_t rtTXO = 0x01B6;
inline constexpr uint16_t rtNOTE = 0x001C;

// features
inline constexpr uint16_t rtCONDFMT = 0x01B0;
inline constexpr uint16_t rtCF = 0x01B1;
inline constexpr uint16_t rtDVAL = 0x01B2;
inline constexpr uint16_t rtDV = 0x01BE;
inline constexpr uint16_t rtFILTERMODE = 0x009B;
inline constexpr uint16_t rtAUTOFILTERINFO = 0x009D;
inline constexpr uint16_t rtAUTOFILTER = 0x009E;
inline constexpr uint16_t rtHLINK = 0x01B8;
inline constexpr uint16_t rtHLINKTOOLTIP = 0x0800;

// chart substream
inline constexpr uint16_t rtCHUNITS = 0x1001;
inline constexpr uint16_t rtCHCHART = 0x1002;
inline constexpr uint16_t rtCHSERIES = 0x1003;
inline constexpr uint16_t rtCHDATAFORMAT = 0x1006;
inline constexpr uint16_t rtCHLINEFORMAT = 0x1007;
inline constexpr uint16_t rtCHMARKERFORMAT = 0x1009;
inline constexpr uint16_t rtCHAREAFORMAT = 0x100A;
inline constexpr uint16_t rtCHPIEFORMAT = 0x100B;
inline constexpr uint16_t rtCHATTACHEDLABEL = 0x100C;
inline constexpr uint16_t rtCHSERIESTEXT = 0x100D;
inline constexpr uint16_t rtCHCHARTFORMAT = 0x1014;
inline constexpr uint16_t rtCHLEGEND = 0x1015;
inline constexpr uint16_t rtCHBAR = 0x1017;
inline constexpr uint16_t rtCHLINE = 0x1018;
inline constexpr uint16_t rtCHPIE = 0x1019;
inline constexpr uint16_t rtCHAREA = 0x101A;
inline constexpr uint16_t rtCHSCATTER = 0x101B;
inline constexpr uint16_t rtCHCHARTLINE = 0x101C;
inline constexpr uint16_t rtCHAXIS = 0x101D;
inline constexpr uint16_t rtCHTICK = 0x101E;
inline constexpr uint16_t rtCHVALUERANGE = 0x101F;
inline constexpr uint16_t rtCHCATSERRANGE = 0x1020;
inline constexpr uint16_t rtCHAXISLINEFORMAT = 0x1021;
inline constexpr uint16_t rtCHDEFAULTTEXT = 0x1024;
inline constexpr uint16_t rtCHTEXT = 0x1025;
inline constexpr uint16_t rtCHFONTX = 0x1026;
inline constexpr uint16_t rtCHOBJECTLINK = 0x1027;
inline constexpr uint16_t rtCHFRAME = 0x1032;
inline constexpr uint16_t rtCHBEGIN = 0x1033;
inline constexpr uint16_t rtCHEND = 0x1034;
inline constexpr uint16_t rtCHPLOTAREA = 0x1035;
inline constexpr uint16_t rtCHCHART3D = 0x103A;
inline constexpr uint16_t rtCHDROPBAR = 0x103D;
inline constexpr uint16_t rtCHRADAR = 0x103E;
inline constexpr uint16_t rtCHSURF = 0x103F;
inline constexpr uint16_t rtCHRADARAREA = 0x1040;
inline constexpr uint16_t rtCHAXISPARENT = 0x1041;
inline constexpr uint16_t rtCHSHTPROPS = 0x1044;
inline constexpr uint16_t rtCHSERTOCRT = 0x1045;
inline constexpr uint16_t rtCHAXESUSED = 0x1046;
inline constexpr uint16_t rtCHSERPARENT = 0x104A;
inline constexpr uint16_t rtCHSERAUXTREND = 0x104B;
inline constexpr uint16_t rtCHIFMT = 0x104E;
inline constexpr uint16_t rtCHPOS = 0x104F;
inline constexpr uint16_t rtCHAI = 0x1051;
inline constexpr uint16_t rtCHSERAUXERRBAR = 0x105B;
inline constexpr uint16_t rtCHSERFMT = 0x105D;
inline constexpr uint16_t rtCHBOPPOP = 0x1061;
inline constexpr uint16_t rtCHAXCEXT = 0x1062;
inline constexpr uint16_t rtCHPLOTGROWTH = 0x1064;
inline constexpr uint16_t rtCHSIINDEX = 0x1065;
inline constexpr uint16_t rtCHGELFRAME = 0x1066;
inline constexpr uint16_t rtCHBOPPOPCUSTOM = 0x1067;
inline constexpr uint16_t rtCHCRTLAYOUT12A = 0x08A7;

// drawing: the sub-records of an OBJ record
inline constexpr uint16_t ftEnd = 0x0000;
inline constexpr uint16_t ftMacro = 0x0004;
inline constexpr uint16_t ftGmo = 0x0006;
inline constexpr uint16_t ftCf = 0x0007;
inline constexpr uint16_t ftPioGrbit = 0x0008;
inline constexpr uint16_t ftPictFmla = 0x0009;
inline constexpr uint16_t ftCbls = 0x000A;
inline constexpr uint16_t ftRbo = 0x000B;
inline constexpr uint16_t ftSbs = 0x000C;
inline constexpr uint16_t ftNts = 0x000D;
inline constexpr uint16_t ftSbsFmla = 0x000E;
inline constexpr uint16_t ftGboData = 0x000F;
inline constexpr uint16_t ftEdoData = 0x0010;
inline constexpr uint16_t ftRboData = 0x0011;
inline constexpr uint16_t ftCblsData = 0x0012;
inline constexpr uint16_t ftLbsData = 0x0013;
inline constexpr uint16_t ftCblsFmla = 0x0014;
inline constexpr uint16_t ftCmo = 0x0015;

} // namespace qm::xls

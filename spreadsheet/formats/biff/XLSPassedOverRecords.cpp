#include "spreadsheet/formats/biff/XLSPassedOverRecords.h"

#include <algorithm>
#include <iterator>

namespace qm::xls {

namespace {

// By id. What = nullptr: the record says nothing a reader of this workbook must keep (the reason
// stands beside it); otherwise what the load line names.
constexpr XLSPassedOverRecord kRecords[] = {
    // Framing, indexes and caches the reader or a save makes again.
    {0x000A, "EOF", nullptr},
    {0x003C, "CONTINUE", nullptr},                 // read with the record before it
    {0x0200, "DIMENSIONS", nullptr},               // the used area, counted again from the cells
    {0x020B, "INDEX", nullptr},                    // row block offsets
    {0x00D7, "DBCELL", nullptr},                   // row block offsets
    {0x00FF, "EXTSST", nullptr},                   // string table offsets
    {0x0016, "EXTERNCOUNT", nullptr},              // the count of the EXTERNSHEET records that follow
    {0x01C1, "RECALCID", nullptr},                 // the version of the last calculation
    {0x005F, "SAVERECALC", nullptr},               // computed again on save: the program always does
    {0x000D, "CALCMODE", nullptr},                 // automatic or manual: this program computes on demand
    {0x000E, "PRECISION", "以显示精度为准的设置"}, // named when set (the reader looks at the value)
    {0x000C, "CALCCOUNT", nullptr},                // says something only with ITERATION on, named there
    {0x0010, "DELTA", nullptr},                    // the same
    {0x00E1, "INTERFACEHDR", nullptr},             // the writer's user interface
    {0x00E2, "INTERFACEEND", nullptr},
    {0x00C1, "MMS", nullptr}, // menu counts
    {0x00BF, "TOOLBARHDR", nullptr},
    {0x00C0, "TOOLBAREND", nullptr},
    {0x005C, "WRITEACCESS", nullptr},  // the last writer's user name
    {0x0161, "DSF", nullptr},          // a double-stream flag, always off in BIFF8
    {0x013D, "TABID", nullptr},        // revision ids of the sheets
    {0x009C, "FNGROUPCOUNT", nullptr}, // the built-in function groups
    {0x0040, "BACKUP", nullptr},       // the writer's backup-file option
    {0x008C, "COUNTRY", nullptr},      // the writer's country codes
    {0x008D, "HIDEOBJ", nullptr},      // how objects show on screen
    {0x00DA, "BOOKBOOL", nullptr},     // external-link values saved
    {0x0160, "USESELFS", nullptr},     // natural-language formulas, never written since
    {0x01C0, "EXCEL9FILE", nullptr},   // the writer's version
    {0x0863, "BOOKEXT", nullptr},      // the writer's version features
    {0x088C, "COMPAT12", nullptr},     // compatibility checker setting
    {0x089A, "MTRSETTINGS", nullptr},  // multi-threaded calculation
    {0x089B, "COMPRESSPICTURES", nullptr},
    {0x08A3, "FORCEFULLCALCULATION", nullptr}, // the next load computes everything: this one does
    {0x0892, "STYLEEXT", nullptr},             // a named style's colours: its XF's XFEXT holds them
    {0x088B, "PLV", nullptr},                  // page-layout view zoom, not the sheet's own
    {0x0082, "GRIDSET", nullptr},              // "gridlines printed" was changed once
    {0x0080, "GUTS", nullptr},                 // outline gutters, made again from the levels
    {0x00AB, "GCW", nullptr},                  // which columns have the standard width: COLINFO says it
    {0x0094, "LHRECORD", nullptr},             // the writer's help settings
    {0x009B, "FILTERMODE", nullptr},           // the filter's flag its criteria say again
    {0x0033, "PRINTSIZE", nullptr},            // charts' print size
    {0x0197, "RRDTABID", nullptr},             // revision ids
    {0x00EF, "PHONETICINFO", nullptr},         // phonetic settings; the strings' own are named with them
    {0x0862, "SHEETEXT", nullptr},
    {0x00ED, "MSODRAWINGSELECTION", nullptr}, // which shapes are selected
    {0x0195, "FILELOCK", nullptr},
    {0x0194, "USREXCL", nullptr},
    {0x0162, "XL5MODIFY", nullptr},
    {0x0013, "PASSWORD", nullptr},
    {0x00DE, "OLESIZE", nullptr},     // the area an embedding host shows
    {0x0865, "CRASHRECERR", nullptr}, // the file was recovered once
    {0x0867, "FEATHEADR", nullptr},
    {0x0850, "CHARTFRTINFO", nullptr},
    {0x0852, "STARTBLOCK", nullptr},
    {0x0853, "ENDBLOCK", nullptr},
    {0x0812, "CONTINUEFRT", nullptr},
    {0x0875, "CONTINUEFRT11", nullptr},
    {0x087F, "CONTINUEFRT12", nullptr},
    {0x0897, "GUIDTYPELIB", nullptr}, // the id of the macros' type library, made again with them
    {0x00D3, "OBPROJ", nullptr},      // the macros are kept with their storage
    {0x01BA, "CODENAME", nullptr},
    {0x01AF, "PROT4REV", nullptr}, // shared-workbook revision lock, off
    {0x01BC, "PROT4REVPASS", nullptr},
    // What the workbook or a sheet holds and the reader does not.
    {0x0011, "ITERATION", "迭代计算设置"}, // named when on (the reader looks at the value)
    {0x00AE, "SCENMAN", "方案"},
    {0x00AF, "SCENARIO", "方案"},
    {0x00B0, "SXVIEW", "数据透视表"},
    {0x00B1, "SXVD", "数据透视表"},
    {0x00B2, "SXVI", "数据透视表"},
    {0x00B4, "SXIVD", "数据透视表"},
    {0x00B5, "SXLI", "数据透视表"},
    {0x00B6, "SXPI", "数据透视表"},
    {0x00C5, "SXDI", "数据透视表"},
    {0x00C6, "SXDB", "数据透视表"},
    {0x00CD, "SXSTRING", "数据透视表"},
    {0x00D5, "SXIDSTM", "数据透视表"},
    {0x00E3, "SXVS", "数据透视表"},
    {0x00F0, "SXRULE", "数据透视表"},
    {0x00F1, "SXEX", "数据透视表"},
    {0x00F2, "SXFILT", "数据透视表"},
    {0x00F4, "SXDXF", "数据透视表"},
    {0x00F5, "SXITM", "数据透视表"},
    {0x00F6, "SXNAME", "数据透视表"},
    {0x00F7, "SXSELECT", "数据透视表"},
    {0x00F8, "SXPAIR", "数据透视表"},
    {0x00F9, "SXFMLA", "数据透视表"},
    {0x00FB, "SXFORMAT", "数据透视表"},
    {0x0100, "SXVDEX", "数据透视表"},
    {0x0103, "SXFORMULA", "数据透视表"},
    {0x0122, "SXDBEX", "数据透视表"},
    {0x01BB, "SXFDBTYPE", "数据透视表"},
    {0x080C, "SXVIEWEX", "数据透视表"},
    {0x080D, "SXTH", "数据透视表"},
    {0x080E, "SXPIEX", "数据透视表"},
    {0x080F, "SXVDTEX", "数据透视表"},
    {0x0810, "SXVIEWEX9", "数据透视表"},
    {0x0858, "SXVIEWLINK", "数据透视表"},
    {0x0859, "PIVOTCHARTBITS", "数据透视表"},
    {0x0864, "SXADDL", "数据透视表"},
    {0x00DC, "SXEXT", "数据透视表"},
    {0x0090, "SORT", "排序设置"},
    {0x0895, "SORTDATA", "排序设置"},
    {0x0050, "DCON", "合并计算"},
    {0x0051, "DCONREF", "合并计算"},
    {0x0052, "DCONNAME", "合并计算"},
    {0x01B5, "DCONBIN", "合并计算"},
    {0x0236, "TABLE", "模拟运算表"},
    {0x00B8, "DOCROUTE", "传送名单"},
    {0x00B9, "RECIPNAME", "传送名单"},
    {0x005B, "FILESHARING", "只读推荐和修改密码"},
    {0x0086, "WRITEPROT", "只读推荐和修改密码"},
    {0x01A5, "FILESHARING2", "只读推荐和修改密码"},
    {0x0060, "TEMPLATE", "模板标记"},
    {0x01A9, "USERBVIEW", "自定义视图"},
    {0x01AA, "USERSVIEWBEGIN", "自定义视图"},
    {0x01AB, "USERSVIEWEND", "自定义视图"},
    {0x01AD, "QSI", "查询表"},
    {0x0802, "QSISXTAG", "查询表"},
    {0x0803, "DBQUERYEXT", "数据连接"},
    {0x0804, "EXTSTRING", "数据连接"},
    {0x0805, "TXTQUERY", "数据连接"},
    {0x0806, "QSIR", "查询表"},
    {0x0807, "QSIF", "查询表"},
    {0x080A, "OLEDBCONN", "数据连接"},
    {0x0876, "DCONN", "数据连接"},
    {0x01B7, "REFRESHALL", "打开时刷新数据的设置"}, // named when on
    {0x0059, "XCT", "外部链接"},
    {0x005A, "CRN", "外部链接"},
    {0x0813, "REALTIMEDATA", "实时数据"},
    {0x0801, "WEBPUB", "网页发布设置"},
    {0x080B, "WOPT", "网页发布设置"},
    {0x0893, "NAMEPUBLISH", "网页发布设置"},
    {0x0894, "NAMECMT", "名称的批注"},
    {0x015F, "LABELRANGES", "标签区域"},
    {0x0898, "FNGRP12", "自定义函数类别"},
    {0x0899, "NAMEFNGRP12", "自定义函数类别"},
    {0x00DF, "UDDESC", "自定义函数说明"},
    {0x086C, "CELLWATCH", "监视窗口"},
    {0x0866, "HFPICTURE", "页眉页脚中的图片"},
    {0x089C, "HEADERFOOTER", "首页和奇偶页不同的页眉页脚"},
    {0x00E9, "BITMAP", "工作表背景图片"},
    {0x004D, "PLS", "打印机设置"},
    {0x0868, "FEAT", "受保护区域或智能标记"},
    {0x0871, "FEATHEADR11", "表格（列表）"},
    {0x0872, "FEAT11", "表格（列表）"},
    {0x0877, "LIST12", "表格（列表）"},
    {0x0878, "FEAT12", "表格（列表）"},
    {0x0874, "DROPDOWNOBJIDS", "表格（列表）"},
    {0x0879, "CONDFMT12", "条件格式（新式规则）"},
    {0x087A, "CF12", "条件格式（新式规则）"},
    {0x087B, "CFEX", "条件格式（新式规则）"},
    {0x087E, "AUTOFILTER12", "筛选（新式条件）"},
    {0x088D, "DXF", "差异格式"},
    {0x088E, "TABLESTYLES", "自定义表格样式"},
    {0x088F, "TABLESTYLE", "自定义表格样式"},
    {0x0890, "TABLESTYLEELEMENT", "自定义表格样式"},
    {0x0884, "MDTINFO", "单元格元数据"},
    {0x0885, "MDXSTR", "多维数据集公式"},
    {0x0886, "MDXTUPLE", "多维数据集公式"},
    {0x0887, "MDXSET", "多维数据集公式"},
    {0x0888, "MDXPROP", "多维数据集公式"},
    {0x0889, "MDXKPI", "多维数据集公式"},
    {0x088A, "MDB", "多维数据集公式"},
    {0x0138, "RRDHEAD", "修订记录"},
    {0x0196, "RRDINFO", "修订记录"},
    {0x0088, "EDG", "发布与订阅"},
    {0x0089, "PUB", "发布与订阅"},
    {0x0091, "SUB", "发布与订阅"},
    {0x0087, "ADDIN", "加载宏工作簿标记"},
    {0x00C2, "ADDMENU", "自定义菜单"},
    {0x00C3, "DELMENU", "自定义菜单"},
    {0x00A9, "COORDLIST", "图表的坐标设置"},
    {0x08A4, "SHAPEPROPSSTREAM", "图形的新式格式"},
    {0x08A5, "TEXTPROPSSTREAM", "图形的新式格式"},
    {0x08A6, "RICHTEXTSTREAM", "图形的新式格式"},
    {0x0851, "FRTWRAPPER", "新版本的附加记录"},
    {0x0854, "STARTOBJECT", "新版本的附加记录"},
    {0x0855, "ENDOBJECT", "新版本的附加记录"},
};

constexpr bool OneRowEach() {
    for (size_t i = 0; i < std::size(kRecords); ++i)
        for (size_t j = i + 1; j < std::size(kRecords); ++j)
            if (kRecords[i].Id == kRecords[j].Id) return false;
    return true;
}
static_assert(OneRowEach(), "one row per record");

} // namespace

const XLSPassedOverRecord* PassedOverRecord(uint16_t id) {
    const auto* it = std::find_if(std::begin(kRecords), std::end(kRecords),
                                  [id](const XLSPassedOverRecord& r) { return r.Id == id; });
    return it == std::end(kRecords) ? nullptr : it;
}

std::span<const XLSPassedOverRecord> PassedOverRecords() { return kRecords; }

} // namespace qm::xls

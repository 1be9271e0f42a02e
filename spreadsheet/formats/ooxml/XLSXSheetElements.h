// What the worksheet reader does with each child of <worksheet> the schema lists (in its order):
// read into the model (Loss is nullptr), or named among the load losses in Loss's words. A child
// the table lacks is named by its own name; the extension list is named by what it holds.
#pragma once

namespace qm::xls {

struct XLSXSheetElement {
    const char* Name;
    const char* Loss;
};

inline constexpr XLSXSheetElement kXlsxSheetElements[] = {
    {"sheetPr", nullptr},
    {"dimension", nullptr}, // made again from the cells by every save
    {"sheetViews", nullptr},
    {"sheetFormatPr", nullptr},
    {"cols", nullptr},
    {"sheetData", nullptr},
    {"sheetCalcPr", nullptr}, // the workbook is calculated on every load
    {"sheetProtection", nullptr},
    {"protectedRanges", nullptr},
    {"scenarios", "方案"},
    {"autoFilter", nullptr},
    {"sortState", "排序状态"},
    {"dataConsolidate", "合并计算设置"},
    {"customSheetViews", "自定义视图"},
    {"mergeCells", nullptr},
    {"phoneticPr", "拼音设置"},
    {"conditionalFormatting", nullptr},
    {"dataValidations", nullptr},
    {"hyperlinks", nullptr},
    {"printOptions", nullptr},
    {"pageMargins", nullptr},
    {"pageSetup", nullptr},
    {"headerFooter", nullptr},
    {"rowBreaks", nullptr},
    {"colBreaks", nullptr},
    {"customProperties", "自定义属性"},
    {"cellWatches", "监视单元格"},
    {"ignoredErrors", "忽略的错误检查"},
    {"smartTags", "智能标记"},
    {"drawing", nullptr},
    {"legacyDrawing", nullptr},
    {"legacyDrawingHF", "页眉页脚中的图片"},
    {"drawingHF", "页眉页脚中的图片"},
    {"picture", "工作表背景图片"},
    {"oleObjects", "嵌入对象"},
    {"controls", nullptr},
    {"webPublishItems", "网页发布设置"},
    {"tableParts", "表格（列表）"},
    {"extLst", nullptr},
};

// The extensions of a sheet's extension list by the element they hold.
inline constexpr XLSXSheetElement kXlsxSheetExtensions[] = {
    {"conditionalFormattings", "2010 形式的条件格式规则"},
    {"dataValidations", "2010 形式的数据有效性"},
    {"sparklineGroups", "迷你图"},
    {"slicerList", "切片器"},
    {"tableSlicerCache", "切片器"},
    {"timelineRefs", "日程表"},
    {"protectedRanges", "2010 形式的允许编辑区域"},
    {"ignoredErrors", "忽略的错误检查"},
    {"webExtensions", "加载项"},
};

} // namespace qm::xls

namespace qm::xls {

// The children of <workbook>, likewise.
inline constexpr XLSXSheetElement kXlsxBookElements[] = {
    {"fileVersion", nullptr}, // written again by every save
    {"fileSharing", "共享设置（建议只读与修改密码）"},
    {"workbookPr", nullptr},
    {"workbookProtection", nullptr},
    {"bookViews", nullptr},
    {"sheets", nullptr},
    {"functionGroups", nullptr}, // the user's function groups, kept by name
    {"externalReferences", "外部链接"},
    {"definedNames", nullptr},
    {"calcPr", nullptr},
    {"oleSize", "嵌入时的可见区域"},
    {"customWorkbookViews", "自定义视图"},
    {"pivotCaches", "数据透视表"},
    {"smartTagPr", "智能标记"},
    {"smartTagTypes", "智能标记"},
    {"webPublishing", "网页发布设置"},
    {"fileRecoveryPr", nullptr}, // whether recovery copies are kept; the rest is the last load's
    {"webPublishObjects", "网页发布设置"},
    {"extLst", nullptr},
};

} // namespace qm::xls

// The .xlsx writer's sheet and workbook settings filled from the model: names, print settings,
// breaks, protection and outline.
#pragma once

#include "spreadsheet/formats/ooxml/XLSXWriter.h"

namespace qm::xls {

XlsxExtras XlsxExtrasFromModel(TXLSWorkbook& book);

} // namespace qm::xls

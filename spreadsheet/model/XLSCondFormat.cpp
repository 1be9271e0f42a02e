#include "spreadsheet/model/XLSCondFormat.h"

TCondFormatter::~TCondFormatter() = default;

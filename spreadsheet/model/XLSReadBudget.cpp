#include "spreadsheet/model/XLSReadBudget.h"

namespace qm::xls {

// The ceilings a file's size can't lift its account past. Memory: a real office table of 1,048,576
// rows by four columns (a name, an account, an amount, a day) charges about 420 MB as read (its
// parts' text and its cells) and its import about the same again on its own account; 512 MB lets
// it through with room, where 48 times the size of a 20 MB file would allow a gigabyte. Work: the
// same table takes about 15 million steps; twice the floor (about two seconds of the slowest steps
// on an ordinary machine) leaves it eight times that and stops a file that only buys minutes.
uint64_t& XLSReadAccount::Ceiling() {
    static uint64_t ceiling = uint64_t(512) << 20;
    return ceiling;
}

uint64_t& XLSReadAccount::WorkCeiling() {
    static uint64_t ceiling = 2 * kWorkFloor;
    return ceiling;
}

// A node compiled (or decoded) is an allocation, a parse of its token and a look-up of its name or
// reference, kept and evaluated later: about a microsecond, some sixty of the simple steps (a cell
// walked). A million one-reference formulas (a running total down a column) are then 192 million
// steps, past the ceiling: refused as "文件过大：公式" instead of costing seconds and 440 MB.
const uint64_t XLSReadAccount::kCompileStepsPerNode = 64;

} // namespace qm::xls

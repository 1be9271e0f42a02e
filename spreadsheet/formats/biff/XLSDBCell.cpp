#include "spreadsheet/formats/biff/XLSDBCell.h"

#include "spreadsheet/model/XLSBlob.h"

#include <algorithm>

TXLSDBCell::TXLSDBCell(int32_t FirstRow, uint32_t FirstRowPos) : FFirstRow(FirstRow), FFirstRowPos(FirstRowPos) {}

void TXLSDBCell::SetRowOffset(int32_t Row, uint32_t Pos) {
    int32_t i = Row - FFirstRow;
    if (i < 0 || i >= RowsPerBlock) return;
    FOffsets[size_t(i)] = Pos;
    if (!FUsed[size_t(i)]) {
        FUsed[size_t(i)] = true;
        ++FUsedCount;
    }
    if (FFirstUsed < 0 || Row < FFirstUsed) FFirstUsed = Row;
    if (Row > FLastUsed) FLastUsed = Row;
}

std::unique_ptr<TXLSBlob> TXLSDBCell::BuildRecord() const {
    auto b = std::make_unique<TXLSBlob>(uint32_t(8 + 2 * FUsedCount));
    b->AddWord(RecordId);
    b->AddWord(static_cast<uint16_t>(4 + 2 * FUsedCount));
    if (FUsedCount == 0) {
        b->AddDWord(0);
        return b;
    }
    b->AddDWord(FRecordPos - FFirstRowPos);
    uint32_t ref = FFirstRowPos + 20; // end of the block's first ROW record
    bool overflow = false;
    for (int i = 0; i < RowsPerBlock; ++i) {
        if (!FUsed[size_t(i)]) continue;
        uint32_t at = FOffsets[size_t(i)];
        if (!overflow && (at < ref || at - ref > 65535)) overflow = true;
        b->AddWord(overflow ? 0 : static_cast<uint16_t>(at - ref));
        ref = at;
    }
    return b;
}

void TXLSDBCellIndex::AddDBCell(int32_t FirstRow, int32_t LastRow, uint32_t Pos) {
    if (Count() >= MaxBlocks) return;
    FPositions.push_back(Pos);
    if (FFirstRow < 0 || FirstRow < FFirstRow) FFirstRow = FirstRow;
    if (LastRow > FLastRow) FLastRow = LastRow;
}

uint32_t TXLSDBCellIndex::GetRecordSize(int Version) const {
    if (FPositions.empty()) return 0;
    return (Version == 1 ? 16u : 20u) + 4u * uint32_t(FPositions.size());
}

std::unique_ptr<TXLSBlob> TXLSDBCellIndex::BuildRecord(int Version, uint32_t BaseOffset) const {
    uint32_t size = GetRecordSize(Version);
    if (size == 0) return nullptr;
    auto b = std::make_unique<TXLSBlob>(size);
    b->AddWord(RecordId);
    b->AddWord(static_cast<uint16_t>(size - 4));
    b->AddDWord(0);
    if (Version == 1) {
        b->AddWord(static_cast<uint16_t>(std::clamp<int32_t>(FFirstRow, 0, 65535)));
        b->AddWord(static_cast<uint16_t>(std::clamp<int32_t>(FLastRow + 1, 0, 65535)));
    } else {
        b->AddDWord(static_cast<uint32_t>(FFirstRow));
        b->AddDWord(static_cast<uint32_t>(FLastRow + 1));
    }
    b->AddDWord(0);
    for (uint32_t p : FPositions) b->AddDWord(p + BaseOffset);
    return b;
}

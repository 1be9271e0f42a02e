// Row-block index of a BIFF worksheet: a DBCELL record after every block of 32 rows gives the
// offsets of each row's first cell record, and the sheet's INDEX record lists the stream
// positions of all DBCELL records. Both builders return finished records (header and body).
#pragma once

#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TXLSBlob;

class TXLSDBCell {
public:
    static constexpr uint16_t RecordId = qm::xls::rtDBCELL;
    static constexpr int RowsPerBlock = 32;

    // FirstRowPos: stream position of the block's first ROW record (a ROW record is 20 bytes).
    TXLSDBCell(int32_t FirstRow, uint32_t FirstRowPos);

    int32_t FirstRow() const { return FFirstRow; }
    // First and last row with cells; -1 while none.
    int32_t FirstUsedRow() const { return FFirstUsed; }
    int32_t LastUsedRow() const { return FLastUsed; }
    int UsedRows() const { return FUsedCount; }

    // Stream position of the row's first cell record. Rows outside the block are ignored.
    void SetRowOffset(int32_t Row, uint32_t Pos);
    // Stream position of the DBCELL record itself.
    void SetRecordPosition(uint32_t Pos) { FRecordPos = Pos; }
    // DBCELL: offset from the DBCELL back to the first ROW record, then per used row the distance
    // from the previous reference point (end of the first ROW record, then the previous row's
    // first cell) to the row's first cell; distances past 65535 end the list with zeros.
    std::unique_ptr<TXLSBlob> BuildRecord() const;

private:
    int32_t FFirstRow;
    uint32_t FFirstRowPos;
    uint32_t FRecordPos = 0;
    int32_t FFirstUsed = -1, FLastUsed = -1;
    std::array<uint32_t, RowsPerBlock> FOffsets{};
    std::array<bool, RowsPerBlock> FUsed{};
    int FUsedCount = 0;
};

class TXLSDBCellIndex {
public:
    static constexpr uint16_t RecordId = qm::xls::rtINDEX;
    static constexpr int MaxBlocks = 2049;

    int Count() const { return static_cast<int>(FPositions.size()); }
    int32_t FirstRow() const { return FFirstRow; }
    int32_t LastRow() const { return FLastRow; }
    // One DBCELL at Pos covering rows FirstRow..LastRow. Beyond MaxBlocks the call is ignored.
    void AddDBCell(int32_t FirstRow, int32_t LastRow, uint32_t Pos);
    // Whole INDEX record size with its header: 0 without DBCELLs, 16 + 4n for version code 1
    // (BIFF5), 20 + 4n for any other code (BIFF8).
    uint32_t GetRecordSize(int Version) const;
    // The INDEX record with every DBCELL position plus BaseOffset; nullptr when the size is 0.
    std::unique_ptr<TXLSBlob> BuildRecord(int Version, uint32_t BaseOffset) const;

private:
    std::vector<uint32_t> FPositions;
    int32_t FFirstRow = -1, FLastRow = -1;
};

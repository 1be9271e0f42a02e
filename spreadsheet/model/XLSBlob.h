// Byte buffers of the spreadsheet library: TXLSBlob (one growable buffer in which records and
// token arrays are built and parsed) and TXLSBlobList (a long byte stream kept in 4048-byte
// blocks, read as one logical run of bytes).
//
// Writers grow the buffer to exactly the bytes they need. Readers never look past the data
// length: a reader whose bytes are not all there returns false (numbers read as 0, texts as
// empty) and moves no position, so a short record from a damaged file is an error result and
// never a read past the end.
//
// Texts are UTF-8 std::string. "Wide" texts go into the buffer as UTF-16LE; 8-bit texts in
// BIFF strings are code page 1252.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ISequentialStream; // XLSSeams.h

class TXLSBlob {
public:
    // Allocates ASize bytes when ASize > 0; the data length starts at 0.
    explicit TXLSBlob(uint32_t ASize = 0);

    // nullptr when nothing is allocated.
    uint8_t* GetBuff() { return Buf.empty() ? nullptr : Buf.data(); }
    const uint8_t* GetBuff() const { return Buf.empty() ? nullptr : Buf.data(); }
    uint32_t GetBuffSize() const { return static_cast<uint32_t>(Buf.size()); }
    uint32_t GetDataLength() const { return DataLength; }
    // The data length becomes the smaller of the capacity and N.
    void SetDataLength(uint32_t N);
    // Grows the buffer to exactly Offset + Count when that exceeds the capacity (new bytes 0).
    // A size past 4 GiB - 1 throws std::length_error (a 32-bit record offset cannot address it).
    void EnsureSize(uint32_t Offset, uint32_t Count);

    // When set, 16-, 32- and 64-bit numbers are written and read most significant byte first.
    // Bytes and texts ignore it. Nothing in the model sets it.
    bool GetBigEndian() const { return BigEndian; }
    void SetBigEndian(bool Value) { BigEndian = Value; }

    // --- writers at the data length (grow, then advance the data length) ---
    void AddByte(uint8_t Value);
    void AddWord(uint16_t Value);
    void AddDWord(uint32_t Value);
    void AddDouble(double Value);
    // The bytes as they are: no length, no terminator.
    void AddString(std::string_view Bytes);
    // UTF-16LE code units of the text (never byte-swapped); AddWideString(utf8) converts first.
    void AddWideString(std::string_view Utf8);
    void AddWideString(std::u16string_view Text);
    // A BIFF8 string: character count (a byte when ByteLength, else a word), option byte 1,
    // the text as UTF-16LE. A text longer than the count field can hold is cut to 255 / 65535
    // code units (never inside a surrogate pair). Returns the number of code units written.
    uint32_t AddBIFF8String(std::string_view Utf8, bool ByteLength);
    // A BIFF5 string: character count (byte or word), the text in code page 1252 ('?' for what
    // 1252 lacks), cut to what the count field can hold. Returns the number of bytes of text.
    uint32_t AddBIFF5String(std::string_view Utf8, bool ByteLength);

    // --- writers at an offset (grow to fit; the data length is not changed) ---
    void SetByte(uint8_t Value, uint32_t Offset);
    void SetWord(uint16_t Value, uint32_t Offset);
    void SetDWord(uint32_t Value, uint32_t Offset);
    void SetDouble(double Value, uint32_t Offset);
    void SetStringAt(std::string_view Bytes, uint32_t Offset);
    void SetWideStringAt(std::string_view Utf8, uint32_t Offset);
    void SetWideStringAt(std::u16string_view Text, uint32_t Offset);

    // --- readers (inside the data length only; false when the bytes are not all there) ---
    bool GetByte(uint32_t Offset, uint8_t& Value) const;
    bool GetWord(uint32_t Offset, uint16_t& Value) const;
    bool GetDWord(uint32_t Offset, uint32_t& Value) const;
    bool GetDouble(uint32_t Offset, double& Value) const;
    // Count raw bytes, cut before the first NUL byte (Raw: not cut).
    bool GetString(uint32_t Offset, uint32_t Count, std::string& Bytes) const;
    bool GetRawString(uint32_t Offset, uint32_t Count, std::string& Bytes) const;
    // ByteCount / 2 UTF-16LE code units as UTF-8, cut before the first NUL unit (Raw: not cut).
    bool GetWideString(uint32_t Offset, uint32_t ByteCount, std::string& Utf8) const;
    bool GetRawWideString(uint32_t Offset, uint32_t ByteCount, std::string& Utf8) const;
    bool GetWideString16(uint32_t Offset, uint32_t ByteCount, std::u16string& Text) const;
    // A BIFF string at Pos: character count (a byte when ByteLength, else a word), the option
    // byte when HasFlags (bit 0: UTF-16 characters, else 8-bit code page 1252 characters), then
    // the characters. On success Pos moves past the characters and Text is UTF-8, cut before the
    // first NUL (Raw: not cut). Rich-text runs and phonetic data (other option bits) are not
    // skipped: the caller skips them. On failure Pos and Text are left as they were.
    bool ReadBIFFString(uint32_t& Pos, bool ByteLength, std::string& Text, bool HasFlags) const;
    bool ReadBIFFStringRaw(uint32_t& Pos, bool ByteLength, std::string& Text, bool HasFlags) const;

    // --- copies between blobs (grow to fit; a source range outside the source's data gives
    // false and copies nothing) ---
    // All data of Source (nothing for nullptr or an empty source).
    void AppendBlob(const TXLSBlob* Source);
    bool AppendBlobPart(const TXLSBlob& Source, uint32_t SrcOffset, uint32_t Count);
    void AppendWholeBlob(const TXLSBlob& Source);
    // Copies to DestOffset; the data length is raised to DestOffset + Count when that is larger.
    bool CopyBlobPartAt(const TXLSBlob& Source, uint32_t SrcOffset, uint32_t Count, uint32_t DestOffset);
    // The same from raw memory: Count bytes from Src + SrcOffset (the caller owns that memory).
    void CopyBytesAt(const void* Src, uint32_t SrcOffset, uint32_t Count, uint32_t DestOffset);
    // Count bytes at Offset set to Value (grown to fit; the data length is not changed).
    void Fill(uint32_t Offset, uint32_t Count, uint8_t Value);
    // Zeroes the whole allocated buffer.
    void FillZero();
    // Data length 0, buffer kept.
    void Reset() { DataLength = 0; }

    // Writes the data through the stream: 1 when every byte was written, else -1.
    int WriteToIStream(ISequentialStream& Stream) const;

    // The data as a byte vector (for tests and writers that want a copy).
    std::vector<uint8_t> Data() const { return {Buf.begin(), Buf.begin() + DataLength}; }

private:
    bool Has(uint32_t Offset, uint64_t Count) const { return uint64_t(Offset) + Count <= DataLength; }
    void PutNumber(uint64_t Bits, unsigned Size, uint32_t Offset);
    bool GetNumber(uint32_t Offset, unsigned Size, uint64_t& Bits) const;
    bool ReadBIFF(uint32_t& Pos, bool ByteLength, std::string& Text, bool HasFlags, bool Cut) const;

    std::vector<uint8_t> Buf; // size() is the capacity
    uint32_t DataLength = 0;
    bool BigEndian = false;
};

// A long byte stream in blocks of 4048 bytes. Appended data fills the last block to 4048 bytes
// before the next block begins, so a record may continue at the start of the next block.
class TXLSBlobList {
public:
    static constexpr uint16_t BlockSize = 4048;

    TXLSBlobList() = default;

    int Count() const { return static_cast<int>(Blocks.size()); }
    uint32_t GetTotalSize() const { return TotalSize; }

    // Adds a block unchanged; the next append starts a new block after it.
    void AddBlob(std::unique_ptr<TXLSBlob> Blob);
    // Adds a new empty block of the block size; 1.
    int NewBlock();
    // Copies the blob's data into the blocks; 1.
    int AppendBlobData(const TXLSBlob& Blob);
    // Copies the blob's data into the blocks and frees the blob; 1.
    int TakeBlob(std::unique_ptr<TXLSBlob> Blob);
    // AppendBlobData of every block of Other in order; 1.
    int AppendList(const TXLSBlobList& Other);
    // The block at Index; nullptr when Index is outside 0 .. Count - 1.
    TXLSBlob* GetBlob(int Index) const;
    // Index = Count appends the blob; 0 <= Index < Count replaces that block (the total size
    // follows the data lengths). Other indexes are ignored.
    void PutBlob(int Index, std::unique_ptr<TXLSBlob> Blob);
    // Appends Count bytes from logical Offset to Dest: 1, or -1 when Offset is not inside the
    // data or the copy would run past the last block (then Dest is unchanged).
    int CopyData(uint32_t Offset, uint32_t Count, TXLSBlob& Dest) const;
    // A new blob of Count bytes from logical Offset: 1, or -1 with Blob nullptr.
    int ExtractBlob(uint32_t Offset, uint32_t Count, std::unique_ptr<TXLSBlob>& Blob) const;
    // A BIFF8 string body at Offset (option byte whose bit 0 means UTF-16, then CharCount
    // characters) across block seams: 1 with ByteCount (data bytes + 1) and the UTF-8 text cut
    // at the first NUL, or -1 with the outputs untouched.
    int ReadUnicodeString(uint32_t Offset, uint32_t CharCount, uint32_t& ByteCount, std::string& Text) const;
    // Every block in order, stopping at the first that fails; 1 for an empty list.
    int WriteToIStream(ISequentialStream& Stream) const;
    // All data as one byte vector.
    std::vector<uint8_t> Data() const;

private:
    std::vector<std::unique_ptr<TXLSBlob>> Blocks;
    uint32_t TotalSize = 0;
    uint16_t LastBlockFill = BlockSize; // BlockSize: the next append starts a new block
};

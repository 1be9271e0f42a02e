/*
 * Implements TXLSBlob, a byte buffer whose data length is kept apart from its capacity, and
 * TXLSBlobList, which keeps a byte stream in fixed-size blocks. Set writers go through EnsureSize,
 * usually by way of PutNumber, so the buffer grows to exactly the bytes written. Add writers call
 * the matching Set at DataLength and then advance it. Readers check Has against the data length,
 * so a short read returns false with zero or empty output. The list keeps TotalSize as the sum of
 * its blocks' data lengths and LastBlockFill as the fill of the last block. AppendBlobData fills
 * that block before starting a new one, and CopyData walks the blocks so that a logical offset may
 * cross a block seam.
 */
#include "spreadsheet/model/XLSBlob.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSStrings.h"

namespace {
// UTF-16 units of a text, cut to at most Max units without splitting a surrogate pair.
std::u16string CutUnits(std::string_view Utf8, size_t Max) {
    std::u16string t = qm::Utf8ToUtf16(Utf8);
    // If the cut leaves a high surrogate as the last unit, that unit goes too. For example, with
    // Max 255, 254 plain units and then a pair give 256 units; t[254] is a high surrogate, so n
    // drops from 255 to 254.
    if (t.size() > Max) {
        size_t n = Max;
        if (n > 0 && t[n - 1] >= 0xD800 && t[n - 1] <= 0xDBFF) --n;
        t.resize(n);
    }
    return t;
}

std::u16string UnitsOf(const uint8_t* p, uint32_t units) {
    std::u16string t(units, u'\0');
    // Pairs are always read low byte first, whatever BigEndian says: the bytes 0x41 0x00 give
    // u'A'.
    for (uint32_t i = 0; i < units; ++i) t[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return t;
}

void CutAtNul(std::u16string& t) {
    auto z = t.find(u'\0');
    if (z != std::u16string::npos) t.resize(z);
}
} // namespace

TXLSBlob::TXLSBlob(uint32_t ASize) {
    // The bytes are zeroed and the data length stays 0, so readers see nothing until data is
    // written or the length is set.
    if (ASize > 0) Buf.assign(ASize, 0);
}

// The length is clamped to the capacity: with capacity 10, N = 20 gives 10.
void TXLSBlob::SetDataLength(uint32_t N) { DataLength = std::min<uint32_t>(N, GetBuffSize()); }

void TXLSBlob::EnsureSize(uint32_t Offset, uint32_t Count) {
    // The sum is taken in 64 bits so that Offset + Count cannot wrap. The largest buffer allowed
    // is UINT32_MAX bytes, and resize zero-fills the new tail.
    uint64_t need = uint64_t(Offset) + Count;
    if (need > UINT32_MAX) throw std::length_error("TXLSBlob: size beyond 4 GiB");
    if (need > Buf.size()) Buf.resize(static_cast<size_t>(need), 0);
}

void TXLSBlob::PutNumber(uint64_t Bits, unsigned Size, uint32_t Offset) {
    EnsureSize(Offset, Size);
    // Byte i is the i-th least significant byte of Bits. It goes to Offset + i in little-endian
    // order, or mirrored in big-endian: 0x1234 with Size 2 gives 34 12, or 12 34.
    for (unsigned i = 0; i < Size; ++i) {
        uint8_t b = static_cast<uint8_t>(Bits >> (8 * i));
        Buf[Offset + (BigEndian ? Size - 1 - i : i)] = b;
    }
}

bool TXLSBlob::GetNumber(uint32_t Offset, unsigned Size, uint64_t& Bits) const {
    // Bits is cleared before the check, so a failed read yields 0.
    Bits = 0;
    if (!Has(Offset, Size)) return false;
    for (unsigned i = 0; i < Size; ++i) Bits |= uint64_t(Buf[Offset + (BigEndian ? Size - 1 - i : i)]) << (8 * i);
    return true;
}

void TXLSBlob::AddByte(uint8_t Value) {
    // Writes at the data length, which may lie below the capacity; bytes already there are
    // overwritten.
    SetByte(Value, DataLength);
    ++DataLength;
}
void TXLSBlob::AddWord(uint16_t Value) {
    SetWord(Value, DataLength);
    DataLength += 2;
}
void TXLSBlob::AddDWord(uint32_t Value) {
    SetDWord(Value, DataLength);
    DataLength += 4;
}
void TXLSBlob::AddDouble(double Value) {
    SetDouble(Value, DataLength);
    DataLength += 8;
}
void TXLSBlob::AddString(std::string_view Bytes) {
    SetStringAt(Bytes, DataLength);
    DataLength += static_cast<uint32_t>(Bytes.size());
}
void TXLSBlob::AddWideString(std::string_view Utf8) { AddWideString(qm::Utf8ToUtf16(Utf8)); }
void TXLSBlob::AddWideString(std::u16string_view Text) {
    SetWideStringAt(Text, DataLength);
    DataLength += static_cast<uint32_t>(2 * Text.size());
}

uint32_t TXLSBlob::AddBIFF8String(std::string_view Utf8, bool ByteLength) {
    // The count field holds code units after the cut. The option byte is always 1, since this
    // writer never emits the 8-bit form.
    std::u16string t = CutUnits(Utf8, ByteLength ? 0xFF : 0xFFFF);
    if (ByteLength) AddByte(static_cast<uint8_t>(t.size()));
    else AddWord(static_cast<uint16_t>(t.size()));
    AddByte(1);
    AddWideString(t);
    return static_cast<uint32_t>(t.size());
}

uint32_t TXLSBlob::AddBIFF5String(std::string_view Utf8, bool ByteLength) {
    std::string t = qm::Utf8ToCp1252(Utf8);
    size_t max = ByteLength ? 0xFF : 0xFFFF;
    // Code page 1252 uses one byte per character, so cutting bytes cuts characters, and the count
    // equals the bytes written.
    if (t.size() > max) t.resize(max);
    if (ByteLength) AddByte(static_cast<uint8_t>(t.size()));
    else AddWord(static_cast<uint16_t>(t.size()));
    AddString(t);
    return static_cast<uint32_t>(t.size());
}

void TXLSBlob::SetByte(uint8_t Value, uint32_t Offset) {
    EnsureSize(Offset, 1);
    Buf[Offset] = Value;
}
void TXLSBlob::SetWord(uint16_t Value, uint32_t Offset) { PutNumber(Value, 2, Offset); }
void TXLSBlob::SetDWord(uint32_t Value, uint32_t Offset) { PutNumber(Value, 4, Offset); }
void TXLSBlob::SetDouble(double Value, uint32_t Offset) {
    uint64_t bits;
    std::memcpy(&bits, &Value, 8);
    PutNumber(bits, 8, Offset);
}
void TXLSBlob::SetStringAt(std::string_view Bytes, uint32_t Offset) {
    // The size is checked before it is narrowed to 32 bits for EnsureSize.
    if (Bytes.size() > UINT32_MAX) throw std::length_error("TXLSBlob: text beyond 4 GiB");
    EnsureSize(Offset, static_cast<uint32_t>(Bytes.size()));
    if (!Bytes.empty()) std::memcpy(Buf.data() + Offset, Bytes.data(), Bytes.size());
}
void TXLSBlob::SetWideStringAt(std::string_view Utf8, uint32_t Offset) {
    SetWideStringAt(qm::Utf8ToUtf16(Utf8), Offset);
}
void TXLSBlob::SetWideStringAt(std::u16string_view Text, uint32_t Offset) {
    // The limit keeps 2 * size within 32 bits.
    if (Text.size() > UINT32_MAX / 2) throw std::length_error("TXLSBlob: text beyond 4 GiB");
    EnsureSize(Offset, static_cast<uint32_t>(2 * Text.size()));
    for (size_t i = 0; i < Text.size(); ++i) {
        Buf[Offset + 2 * i] = static_cast<uint8_t>(Text[i]);
        Buf[Offset + 2 * i + 1] = static_cast<uint8_t>(Text[i] >> 8);
    }
}

bool TXLSBlob::GetByte(uint32_t Offset, uint8_t& Value) const {
    Value = 0;
    if (!Has(Offset, 1)) return false;
    Value = Buf[Offset];
    return true;
}
bool TXLSBlob::GetWord(uint32_t Offset, uint16_t& Value) const {
    uint64_t b;
    bool ok = GetNumber(Offset, 2, b);
    Value = static_cast<uint16_t>(b);
    return ok;
}
bool TXLSBlob::GetDWord(uint32_t Offset, uint32_t& Value) const {
    uint64_t b;
    bool ok = GetNumber(Offset, 4, b);
    Value = static_cast<uint32_t>(b);
    return ok;
}
bool TXLSBlob::GetDouble(uint32_t Offset, double& Value) const {
    uint64_t b;
    bool ok = GetNumber(Offset, 8, b);
    // On failure b is 0, so Value becomes +0.0.
    std::memcpy(&Value, &b, 8);
    return ok;
}

bool TXLSBlob::GetRawString(uint32_t Offset, uint32_t Count, std::string& Bytes) const {
    Bytes.clear();
    if (!Has(Offset, Count)) return false;
    Bytes.assign(reinterpret_cast<const char*>(Buf.data()) + Offset, Count);
    return true;
}
bool TXLSBlob::GetString(uint32_t Offset, uint32_t Count, std::string& Bytes) const {
    if (!GetRawString(Offset, Count, Bytes)) return false;
    auto z = Bytes.find('\0');
    if (z != std::string::npos) Bytes.resize(z);
    return true;
}
bool TXLSBlob::GetWideString16(uint32_t Offset, uint32_t ByteCount, std::u16string& Text) const {
    Text.clear();
    if (!Has(Offset, ByteCount)) return false;
    // Has checks all ByteCount bytes, but an odd count drops its last byte.
    Text = UnitsOf(Buf.data() + Offset, ByteCount / 2);
    return true;
}
bool TXLSBlob::GetRawWideString(uint32_t Offset, uint32_t ByteCount, std::string& Utf8) const {
    std::u16string t;
    bool ok = GetWideString16(Offset, ByteCount, t);
    // On failure t is empty, so Utf8 becomes empty.
    Utf8 = qm::Utf16ToUtf8(t);
    return ok;
}
bool TXLSBlob::GetWideString(uint32_t Offset, uint32_t ByteCount, std::string& Utf8) const {
    std::u16string t;
    bool ok = GetWideString16(Offset, ByteCount, t);
    CutAtNul(t);
    Utf8 = qm::Utf16ToUtf8(t);
    return ok;
}

bool TXLSBlob::ReadBIFF(uint32_t& Pos, bool ByteLength, std::string& Text, bool HasFlags, bool Cut) const {
    // All work is done on the copy p, and Pos and Text are written only at the end, so any early
    // return leaves both untouched.
    uint32_t p = Pos;
    uint32_t count = 0;
    if (ByteLength) {
        uint8_t b;
        if (!GetByte(p, b)) return false;
        count = b;
        p += 1;
    } else {
        uint16_t w;
        if (!GetWord(p, w)) return false;
        count = w;
        p += 2;
    }
    uint8_t options = 0;
    if (HasFlags) {
        if (!GetByte(p, options)) return false;
        p += 1;
    }
    // Set bit 0 doubles the bytes: a count of 5 means 10 bytes as UTF-16, or 5 bytes without it.
    // The count is at most 0xFFFF, so this cannot overflow.
    uint32_t bytes = (options & 1) ? 2 * count : count;
    if (!Has(p, bytes)) return false;
    std::string out;
    if (options & 1) {
        std::u16string t = UnitsOf(Buf.data() + p, count);
        if (Cut) CutAtNul(t);
        out = qm::Utf16ToUtf8(t);
    } else {
        std::string_view raw(reinterpret_cast<const char*>(Buf.data()) + p, count);
        // find returns npos when there is no NUL, and substr(0, npos) keeps the whole run.
        if (Cut) raw = raw.substr(0, raw.find('\0'));
        out = qm::Cp1252ToUtf8(raw);
    }
    Text = std::move(out);
    Pos = p + bytes;
    return true;
}
bool TXLSBlob::ReadBIFFString(uint32_t& Pos, bool ByteLength, std::string& Text, bool HasFlags) const {
    return ReadBIFF(Pos, ByteLength, Text, HasFlags, true);
}
bool TXLSBlob::ReadBIFFStringRaw(uint32_t& Pos, bool ByteLength, std::string& Text, bool HasFlags) const {
    return ReadBIFF(Pos, ByteLength, Text, HasFlags, false);
}

void TXLSBlob::AppendBlob(const TXLSBlob* Source) {
    if (Source && Source->DataLength) AppendWholeBlob(*Source);
}
bool TXLSBlob::AppendBlobPart(const TXLSBlob& Source, uint32_t SrcOffset, uint32_t Count) {
    // Writes at the current data length, and CopyBlobPartAt raises the length past the copied
    // bytes.
    if (!CopyBlobPartAt(Source, SrcOffset, Count, DataLength)) return false;
    return true;
}
void TXLSBlob::AppendWholeBlob(const TXLSBlob& Source) { AppendBlobPart(Source, 0, Source.DataLength); }

bool TXLSBlob::CopyBlobPartAt(const TXLSBlob& Source, uint32_t SrcOffset, uint32_t Count, uint32_t DestOffset) {
    // Has checks the source's data length, not its capacity. A zero count inside the range
    // succeeds and copies nothing.
    if (!Source.Has(SrcOffset, Count)) return false;
    if (Count == 0) return true;
    EnsureSize(DestOffset, Count);
    // memmove: Source may be this blob.
    std::memmove(Buf.data() + DestOffset, Source.Buf.data() + SrcOffset, Count);
    // Copying inside the existing data never shrinks the data length.
    DataLength = std::max(DataLength, DestOffset + Count);
    return true;
}

// Src is not bounds-checked: Src + SrcOffset must have Count readable bytes.
void TXLSBlob::CopyBytesAt(const void* Src, uint32_t SrcOffset, uint32_t Count, uint32_t DestOffset) {
    if (Count == 0 || !Src) return;
    EnsureSize(DestOffset, Count);
    std::memmove(Buf.data() + DestOffset, static_cast<const uint8_t*>(Src) + SrcOffset, Count);
    DataLength = std::max(DataLength, DestOffset + Count);
}

void TXLSBlob::Fill(uint32_t Offset, uint32_t Count, uint8_t Value) {
    if (Count == 0) return;
    EnsureSize(Offset, Count);
    // The data length is left as it was, even when the buffer grows.
    std::memset(Buf.data() + Offset, Value, Count);
}

void TXLSBlob::FillZero() { std::fill(Buf.begin(), Buf.end(), uint8_t(0)); }

int TXLSBlob::WriteToIStream(ISequentialStream& Stream) const {
    uint32_t written = 0;
    // A failed write or a short write both give -1.
    if (!Stream.Write(Buf.data(), DataLength, written)) return -1;
    return written == DataLength ? 1 : -1;
}

// ---------------------------------------------------------------------------------------------

void TXLSBlobList::AddBlob(std::unique_ptr<TXLSBlob> Blob) {
    if (!Blob) return;
    // The block counts toward the total size with its data length. Setting the fill to BlockSize
    // makes the next append start a fresh block.
    TotalSize += Blob->GetDataLength();
    Blocks.push_back(std::move(Blob));
    LastBlockFill = BlockSize; // never write into a block of someone else's size
}

int TXLSBlobList::NewBlock() {
    // The capacity is preallocated at BlockSize with a data length of 0.
    Blocks.push_back(std::make_unique<TXLSBlob>(BlockSize));
    LastBlockFill = 0;
    return 1;
}

int TXLSBlobList::AppendBlobData(const TXLSBlob& Blob) {
    uint32_t n = Blob.GetDataLength(), copied = 0;
    while (copied < n) {
        // Example: with a fill of 4000 and a 100-byte blob, the first pass copies 48 bytes to
        // reach 4048, and the second opens a new block and copies 52.
        if (LastBlockFill >= BlockSize || Blocks.empty()) NewBlock();
        TXLSBlob& last = *Blocks.back();
        uint32_t room = BlockSize - LastBlockFill;
        uint32_t k = std::min(room, n - copied);
        // The append point of the last block is set back to the fill, so AppendBlobPart writes
        // right after the bytes this list put there.
        last.SetDataLength(LastBlockFill);
        last.AppendBlobPart(Blob, copied, k);
        copied += k;
        LastBlockFill = static_cast<uint16_t>(LastBlockFill + k);
        TotalSize += k;
    }
    return 1;
}

int TXLSBlobList::TakeBlob(std::unique_ptr<TXLSBlob> Blob) {
    if (Blob) AppendBlobData(*Blob);
    return 1;
}

int TXLSBlobList::AppendList(const TXLSBlobList& Other) {
    if (&Other == this) {
        // Appending a list to itself: copy what is there now, not what is being added.
        std::vector<uint8_t> all = Data();
        TXLSBlob b;
        b.CopyBytesAt(all.data(), 0, static_cast<uint32_t>(all.size()), 0);
        return AppendBlobData(b);
    }
    for (const auto& b : Other.Blocks) AppendBlobData(*b);
    return 1;
}

TXLSBlob* TXLSBlobList::GetBlob(int Index) const {
    if (Index < 0 || Index >= Count()) return nullptr;
    return Blocks[static_cast<size_t>(Index)].get();
}

void TXLSBlobList::PutBlob(int Index, std::unique_ptr<TXLSBlob> Blob) {
    if (!Blob || Index < 0 || Index > Count()) return;
    if (Index == Count()) {
        AddBlob(std::move(Blob));
        return;
    }
    auto& slot = Blocks[static_cast<size_t>(Index)];
    // The total swaps the old block's data length for the new one's.
    TotalSize = TotalSize - slot->GetDataLength() + Blob->GetDataLength();
    slot = std::move(Blob);
    // The replacing block may have any size, so a later append must not write into it.
    if (Index == Count() - 1) LastBlockFill = BlockSize;
}

int TXLSBlobList::CopyData(uint32_t Offset, uint32_t Count, TXLSBlob& Dest) const {
    // "XLSBlobList overflow": an offset outside the data or a copy past the last block.
    if (Offset >= TotalSize || uint64_t(Offset) + Count > TotalSize) return -1;
    size_t i = 0;
    uint32_t start = 0;
    // start is the logical offset of block i. With two full blocks, Offset 5000 stops at i = 1
    // with inner = 952.
    for (; i < Blocks.size(); ++i) {
        uint32_t len = Blocks[i]->GetDataLength();
        if (Offset < start + len) break;
        start += len;
    }
    if (i == Blocks.size()) return -1;
    uint32_t inner = Offset - start, remaining = Count;
    while (remaining > 0) {
        if (i >= Blocks.size()) return -1; // cannot happen while the total size is right
        const TXLSBlob& b = *Blocks[i];
        // This copies at most the rest of the current block, then moves to the next block from its
        // start.
        uint32_t k = std::min(b.GetDataLength() - inner, remaining);
        Dest.AppendBlobPart(b, inner, k);
        remaining -= k;
        ++i;
        inner = 0;
    }
    return 1;
}

int TXLSBlobList::ExtractBlob(uint32_t Offset, uint32_t Count, std::unique_ptr<TXLSBlob>& Blob) const {
    Blob.reset();
    // The buffer is preallocated only for a count that can be present; CopyData still checks the
    // range.
    auto b = std::make_unique<TXLSBlob>(Count <= TotalSize ? Count : 0);
    int r = CopyData(Offset, Count, *b);
    if (r != 1) return r;
    Blob = std::move(b);
    return 1;
}

int TXLSBlobList::ReadUnicodeString(uint32_t Offset, uint32_t CharCount, uint32_t& ByteCount, std::string& Text) const {
    std::unique_ptr<TXLSBlob> opt;
    int r = ExtractBlob(Offset, 1, opt);
    if (r != 1) return r;
    uint8_t o = 0;
    opt->GetByte(0, o);
    // The sizes are kept in 64 bits so that the range check cannot wrap before narrowing.
    uint64_t bytes = (o & 1) ? 2 * uint64_t(CharCount) : CharCount;
    if (uint64_t(Offset) + 1 + bytes > TotalSize) return -1;
    std::unique_ptr<TXLSBlob> data;
    r = ExtractBlob(Offset + 1, static_cast<uint32_t>(bytes), data);
    // An empty text is valid even at the very end of the data, where the zero-length extract
    // fails.
    if (r != 1 && bytes > 0) return r;
    std::string t;
    if (bytes > 0) {
        if (o & 1) {
            data->GetWideString(0, static_cast<uint32_t>(bytes), t);
        } else {
            data->GetString(0, static_cast<uint32_t>(bytes), t);
            t = qm::Cp1252ToUtf8(t);
        }
    }
    // The byte count includes the option byte.
    ByteCount = static_cast<uint32_t>(bytes) + 1;
    Text = std::move(t);
    return 1;
}

int TXLSBlobList::WriteToIStream(ISequentialStream& Stream) const {
    for (const auto& b : Blocks) {
        int r = b->WriteToIStream(Stream);
        if (r != 1) return r;
    }
    return 1;
}

std::vector<uint8_t> TXLSBlobList::Data() const {
    std::vector<uint8_t> out;
    // TotalSize equals the sum of the blocks' data lengths, so one reserve covers the whole copy.
    out.reserve(TotalSize);
    for (const auto& b : Blocks) {
        const uint8_t* p = b->GetBuff();
        if (p) out.insert(out.end(), p, p + b->GetDataLength());
    }
    return out;
}

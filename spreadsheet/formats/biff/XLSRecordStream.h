#pragma once
// The BIFF record stream of a workbook file (a compound file with a "Workbook" or "Book" stream,
// or a bare BIFF file), the file stream used by the file readers and writers, and small helpers.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SafeFile.h"
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/model/XLSSeams.h"

class TXLSBlob;

// Records whose bodies the format never encrypts: read and written in the clear in a protected file.
bool XLSRecordBodyIsPlain(uint16_t id);

// Key stream of a protected workbook. The concrete decrypters (RC4, XOR) derive from this.
class TXLSDecrypter {
public:
    virtual ~TXLSDecrypter() = default;
    // Checks the password against the FILEPASS body; 1 or a decryption error code.
    virtual int Verify(const TXLSBlob& FilePass, std::u16string_view Password) = 0;
    // Advances the key stream by Count bytes without touching data.
    virtual void Skip(uint32_t Count) = 0;
    // Decrypts the first Count bytes of Blob in place.
    virtual void Decrypt(TXLSBlob& Blob, uint32_t Count) = 0;
};

class TXLSReadStream {
public:
    explicit TXLSReadStream(std::u16string Password = {});
    ~TXLSReadStream();
    TXLSReadStream(const TXLSReadStream&) = delete;
    TXLSReadStream& operator=(const TXLSReadStream&) = delete;

    // 1, or -3 when the file is neither a compound file with a workbook stream nor bare BIFF.
    // A file that cannot be read at all gives -3 as well (ErrorText says why).
    int Open(const std::filesystem::path& FileName);
    // The same for a file already held in memory.
    int OpenFromBytes(std::vector<uint8_t> Bytes);
    // The same without taking the bytes: a bare BIFF file is copied, and a compound file's
    // workbook stream too unless its sectors lie in one run; then it is read in place and the
    // caller keeps the bytes while reading (ReadsInPlace()).
    int OpenFromBytes(const uint8_t* P, size_t N);
    bool ReadsInPlace() const { return InPlace; }
    // For a stream read in place from bytes the caller will not read again: the whole huge
    // pages (2 MB) that the reader has passed may be handed back to the system (they read as
    // zeros afterwards), so that memory the reader needs next reuses them.
    void SetDiscardable(bool Value) { Discardable = Value && InPlace; }
    // Hands back the passed pages before stream position Pos when discardable.
    void DiscardBefore(uint32_t Pos);
    // Opens a compound file held in a blob (a kept VBA project): 1 or -2.
    int OpenStorageFromBlob(const TXLSBlob& Blob);

    // 1, or 100 at the end of the stream (fewer than 4 bytes left).
    int ReadHeader(uint16_t& Id, uint16_t& Length);
    // 1 with the body (nullptr for an empty record), or -1 when the stream ends early.
    int ReadBody(uint16_t Length, std::unique_ptr<TXLSBlob>& Blob);
    // The same into the blob given, when there is one (its buffer is kept and grown as needed),
    // so that a reader going through many records does not allocate one blob per record.
    int ReadBodyReusing(uint16_t Length, std::unique_ptr<TXLSBlob>& Blob);
    // The same without copying: P and N give the body where the stream holds it (valid until the
    // stream is closed; P is nullptr for an empty record). A body that must be decrypted, or a
    // FILEPASS body, is read into Scratch as ReadBodyReusing does and P points there.
    int ReadBodyView(uint16_t Length, const uint8_t*& P, uint32_t& N, std::unique_ptr<TXLSBlob>& Scratch);

    // The records from the stream position on, for a reader that walks plain records itself
    // (Left: the bytes there); nullptr while decrypting or without a stream. Advance moves the
    // position past the records so read (at most Left bytes).
    const uint8_t* PlainRecords(uint32_t& Left) const {
        if (Decrypting || !Records || Position >= RecordsSize) return nullptr;
        Left = static_cast<uint32_t>(RecordsSize - Position);
        return Records + Position;
    }
    void Advance(uint32_t Count);

    // Releases the record stream (and the bytes of a bare file).
    void Close();
    // Releases the compound file; nothing for a bare file.
    void CloseStorage();

    // Switches decryption on with a verified decrypter, positioned at the current stream position.
    // From then on every body is decrypted except those of the records the format leaves plain
    // (BOF, FILEPASS, USREXCL, FILELOCK, INTERFACEHDR, RRDINFO, RRDHEAD) and the sheet's stream
    // position at the start of BOUNDSHEET; the key stream still advances over them.
    void StartDecryption(std::unique_ptr<TXLSDecrypter> Decrypter);
    void StopDecryption();
    // Checks the password against a FILEPASS body and switches decryption on: 1, or -1001 too
    // short, -1002 unknown method, -1003 no password given, -1004 password too long,
    // -1005 wrong password (decryption then stays off; ErrorText says why). Reading a FILEPASS body already does
    // this, right after the record, so that a record read ahead of the reader's call is decrypted
    // too; the call for that same body then returns the result without starting again.
    int SetupDecryption(const TXLSBlob& FilePass);
    bool IsDecrypting() const { return Decrypting; }
    const std::u16string& GetPassword() const { return Password; }
    // The password that opened the file (the user's or a default one) after a set-up that succeeded.
    const std::u16string& GetOpeningPassword() const { return OpeningPassword; }

    // The opened compound file (for the kept VBA parts); nullptr for a bare file or after
    // CloseStorage.
    qm::CompoundFile* GetStorage() { return Storage.get(); }
    bool IsBareBIFF() const { return Bare; }
    uint32_t GetPosition() const { return Position; }
    const std::string& ErrorText() const { return Error; }

private:
    int OpenLoaded(std::vector<uint8_t>&& Bytes);
    // Own, when given, holds P .. P + N and may be taken for a bare BIFF file.
    int OpenLoaded(const uint8_t* P, size_t N, std::vector<uint8_t>* Own);
    int SetupDecryptionAt(const TXLSBlob& FilePass);
    int VerifyAndStart(const TXLSBlob& FilePass);
    uint32_t Take(void* Dest, uint32_t Count);

    std::u16string Password;
    std::u16string OpeningPassword;
    std::unique_ptr<qm::CompoundFile> Storage;
    const uint8_t* Records = nullptr; // the workbook stream, or BareBytes
    size_t RecordsSize = 0;
    bool InPlace = false; // Records lie in the bytes given to OpenFromBytes
    bool Discardable = false;
    uintptr_t DiscardedTo = 0; // address up to which pages were handed back
    std::vector<uint8_t> BareBytes;
    bool Bare = false;
    uint32_t Position = 0;
    std::unique_ptr<TXLSDecrypter> Decrypter;
    bool Decrypting = false;
    uint16_t BodyId = 0;    // id of the header last read
    int FilePassResult = 0; // set-up result of the FILEPASS body last read (0: none pending)
    std::vector<uint8_t> FilePassBody;
    std::string Error;
};

// Appends what is written to a stream of a compound file (the workbook's BIFF save writes its
// record lists through this).
class XLSCompoundStreamWriter : public ISequentialStream {
public:
    explicit XLSCompoundStreamWriter(qm::CompoundEntry& Stream) : Target(Stream) {}
    bool Write(const void* Data, uint32_t Count, uint32_t& Written) override;

private:
    qm::CompoundEntry& Target;
};

namespace qm {
// Raised by TWFileStream when a file cannot be created or opened.
class FileStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
} // namespace qm

// A file stream opened by name. Mode 0xFFFF creates the file: the bytes go to a save of the
// program's save layer (a temporary beside the target), which Commit() syncs and renames over it, so that an
// interrupted or failed write never leaves half a file; without a successful Commit() the target is left as it was.
// Other modes open an existing file: the low two bits give the access (0 read, 1 write, 2 read
// and write; 3 is refused); the sharing bits have no meaning here.
class TWFileStream : public ISequentialStream {
public:
    static constexpr uint32_t fmCreate = 0xFFFF;

    TWFileStream(const std::filesystem::path& FileName, uint32_t Mode);
    ~TWFileStream() override;
    TWFileStream(const TWFileStream&) = delete;
    TWFileStream& operator=(const TWFileStream&) = delete;

    bool Write(const void* Data, uint32_t Count, uint32_t& Written) override;
    // Bytes read (0 at the end or on an error).
    uint32_t Read(void* Data, uint32_t Count);
    bool Seek(uint64_t Offset);
    uint64_t Size();
    // Created files only: false (and the target untouched) when any write or the rename failed.
    bool Commit(std::string* Error = nullptr);

private:
    std::filesystem::path Target;
    std::unique_ptr<qm::SafeFileWriter> Save; // created files
    int Fd = -1;
    bool Creating = false;
    bool Failed = false;
};

// Every occurrence of Pattern in Source, left to right without overlap, replaced; an empty
// pattern leaves the source unchanged.
std::u16string WideStringReplace(std::u16string_view Source, std::u16string_view Pattern,
                                 std::u16string_view Replacement);
// Writes the bytes of an 8-bit string; true when all were written.
bool WriteStringBytes(ISequentialStream& Stream, std::string_view Bytes);

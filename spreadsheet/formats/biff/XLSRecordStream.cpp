#include "spreadsheet/formats/biff/XLSRecordStream.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/model/XLSReadBudget.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "spreadsheet/formats/XLSAtomicSave.h"
#include "spreadsheet/model/XLSBlob.h"

using namespace qm::xls;

namespace {

bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char buf[65536];
    while (in) {
        in.read(buf, sizeof buf);
        bytes.insert(bytes.end(), buf, buf + in.gcount());
    }
    return !in.bad();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TXLSReadStream

TXLSReadStream::TXLSReadStream(std::u16string APassword) : Password(std::move(APassword)) {}

TXLSReadStream::~TXLSReadStream() = default;

int TXLSReadStream::Open(const std::filesystem::path& FileName) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(FileName, bytes)) {
        Close();
        CloseStorage();
        Error = "无法读取文件：" + FileName.string();
        return -3;
    }
    return OpenLoaded(std::move(bytes));
}

int TXLSReadStream::OpenFromBytes(std::vector<uint8_t> Bytes) { return OpenLoaded(std::move(Bytes)); }

int TXLSReadStream::OpenFromBytes(const uint8_t* P, size_t N) { return OpenLoaded(P, N, nullptr); }

int TXLSReadStream::OpenLoaded(std::vector<uint8_t>&& Bytes) { return OpenLoaded(Bytes.data(), Bytes.size(), &Bytes); }

int TXLSReadStream::OpenLoaded(const uint8_t* P, size_t N, std::vector<uint8_t>* Own) {
    Close();
    CloseStorage();
    Error.clear();
    Position = 0;
    Discardable = false;
    DiscardedTo = 0;
    StopDecryption();
    BodyId = 0;
    FilePassResult = 0;
    FilePassBody.clear();

    // A compound file with a "Workbook" (BIFF8) or "Book" (BIFF5) stream.
    auto cf = std::make_unique<qm::CompoundFile>();
    std::string cfError;
    // Without bytes of our own, a workbook stream lying in one run is read where it is.
    const bool loaded = Own ? cf->load(P, N, &cfError) : cf->loadInPlace(P, N, {u"workbook", u"book"}, &cfError);
    // Storages nested past the reader's depth: too large, as over-deep drawings and XML are.
    if (!loaded && cf->loadOverLimit()) throw XLSReadRefused(cfError);
    if (loaded) {
        const qm::CompoundEntry* s = cf->root().openStream(u"workbook");
        if (!s) s = cf->root().openStream(u"book");
        if (s) {
            if (s->size() > UINT32_MAX) {
                Error = "工作簿流太大";
                return -3;
            }
            InPlace = s->inPlaceData() != nullptr;
            Records = InPlace ? s->inPlaceData() : s->data().data();
            RecordsSize = s->size();
            Storage = std::move(cf);
            return 1;
        }
        Error = "文件中没有工作簿流";
        return -3;
    }

    // A bare BIFF file: it starts with a BOF record of a plausible length.
    if (N >= 4 && N <= UINT32_MAX) {
        uint16_t id = uint16_t(P[0] | (P[1] << 8));
        uint16_t len = uint16_t(P[2] | (P[3] << 8));
        if (id == rtBOF && len >= 4 && len <= 30) {
            if (Own) BareBytes = std::move(*Own);
            else BareBytes.assign(P, P + N);
            Records = BareBytes.data();
            RecordsSize = BareBytes.size();
            Bare = true;
            return 1;
        }
    }
    Error = qm::CompoundFile::hasSignature(P, N) ? cfError : "不是 .xls 工作簿文件";
    return -3;
}

int TXLSReadStream::OpenStorageFromBlob(const TXLSBlob& Blob) {
    Close();
    CloseStorage();
    auto cf = std::make_unique<qm::CompoundFile>();
    const uint8_t* p = Blob.GetBuff();
    if (!p || !cf->load(p, Blob.GetDataLength(), &Error)) return -2;
    Storage = std::move(cf);
    return 1;
}

uint32_t TXLSReadStream::Take(void* Dest, uint32_t Count) {
    if (!Records) return 0;
    uint64_t left = RecordsSize > Position ? RecordsSize - Position : 0;
    auto n = uint32_t(std::min<uint64_t>(left, Count));
    if (n) std::memcpy(Dest, Records + Position, n);
    Position += n;
    return n;
}

void TXLSReadStream::Advance(uint32_t Count) {
    XLSReadAccount::Spend(Count, XLSReadKind::Record);
    Position += Count;
}

int TXLSReadStream::ReadHeader(uint16_t& Id, uint16_t& Length) {
    uint8_t h[4];
    uint32_t n = Take(h, 4);
    if (Decrypting && n) Decrypter->Skip(n); // headers are never encrypted
    if (n < 4) return 100;
    Id = uint16_t(h[0] | (h[1] << 8));
    Length = uint16_t(h[2] | (h[3] << 8));
    BodyId = Id;
    // Every record walked is work the file's size must pay for (a substream named twice is read twice).
    XLSReadAccount::Spend(4u + Length, XLSReadKind::Record);
    return 1;
}

bool XLSRecordBodyIsPlain(uint16_t id) {
    switch (id) {
    case rtBOF:
    case rtFILEPASS:
    case rtUSREXCL:
    case rtFILELOCK:
    case rtINTERFACEHDR:
    case rtRRDINFO:
    case rtRRDHEAD: return true;
    default: return false;
    }
}

int TXLSReadStream::ReadBody(uint16_t Length, std::unique_ptr<TXLSBlob>& Blob) {
    Blob.reset();
    return ReadBodyReusing(Length, Blob);
}

void TXLSReadStream::DiscardBefore(uint32_t Pos) {
    if (!Discardable || !Records || Pos > RecordsSize) return;
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    const auto start = reinterpret_cast<uintptr_t>(Records);
    if (DiscardedTo == 0) DiscardedTo = (start + huge - 1) & ~(huge - 1);
    const uintptr_t to = (start + Pos) & ~(huge - 1);
    if (to <= DiscardedTo) return;
    (void)::madvise(reinterpret_cast<void*>(DiscardedTo), to - DiscardedTo, MADV_DONTNEED);
    DiscardedTo = to;
}

int TXLSReadStream::ReadBodyView(uint16_t Length, const uint8_t*& P, uint32_t& N, std::unique_ptr<TXLSBlob>& Scratch) {
    P = nullptr;
    N = 0;
    if (Decrypting || BodyId == rtFILEPASS) {
        const int r = ReadBodyReusing(Length, Scratch);
        if (r == 1 && Scratch) {
            P = Scratch->GetBuff();
            N = Scratch->GetDataLength();
        }
        return r;
    }
    BodyId = 0;
    if (Length == 0) return 1;
    const uint64_t left = Records && RecordsSize > Position ? RecordsSize - Position : 0;
    if (left < Length) {
        Position = static_cast<uint32_t>(RecordsSize);
        return -1;
    }
    P = Records + Position;
    N = Length;
    Position += Length;
    return 1;
}

int TXLSReadStream::ReadBodyReusing(uint16_t Length, std::unique_ptr<TXLSBlob>& Blob) {
    const uint16_t id = BodyId;
    BodyId = 0;
    if (Length == 0) {
        Blob.reset();
        return 1;
    }
    if (Blob) Blob->EnsureSize(0, Length);
    else Blob = std::make_unique<TXLSBlob>(Length);
    TXLSBlob& body = *Blob;
    uint32_t n = Take(body.GetBuff(), Length);
    body.SetDataLength(n);
    if (Decrypting && n) {
        if (XLSRecordBodyIsPlain(id)) {
            Decrypter->Skip(n);
        } else if (id == rtBOUNDSHEET) {
            // The sheet's stream position (first 4 bytes) is stored plain. The body is decrypted
            // as a whole and those bytes put back, because the XOR method's array index depends
            // on the whole body's size.
            uint8_t head[4];
            const uint32_t plain = std::min<uint32_t>(n, 4);
            std::memcpy(head, body.GetBuff(), plain);
            Decrypter->Decrypt(body, n);
            std::memcpy(body.GetBuff(), head, plain);
        } else {
            Decrypter->Decrypt(body, n);
        }
    }
    if (n < Length) {
        Blob.reset();
        return -1;
    }
    if (id == rtFILEPASS) {
        // Set up right after the record, before anything that follows it is read.
        FilePassResult = SetupDecryptionAt(body);
        FilePassBody.assign(body.GetBuff(), body.GetBuff() + n);
    }
    return 1;
}

void TXLSReadStream::StartDecryption(std::unique_ptr<TXLSDecrypter> ADecrypter) {
    Decrypter = std::move(ADecrypter);
    Decrypting = Decrypter != nullptr;
    if (Decrypting) Decrypter->Skip(Position);
}

void TXLSReadStream::StopDecryption() {
    Decrypter.reset();
    Decrypting = false;
}

void TXLSReadStream::Close() {
    Records = nullptr;
    RecordsSize = 0;
    InPlace = false;
    BareBytes.clear();
    BareBytes.shrink_to_fit();
    Bare = false;
}

void TXLSReadStream::CloseStorage() {
    if (Records && !Bare) {
        Records = nullptr;
        RecordsSize = 0;
        InPlace = false;
    }
    Storage.reset();
}

// ---------------------------------------------------------------------------------------------

bool XLSCompoundStreamWriter::Write(const void* Data, uint32_t Count, uint32_t& Written) {
    Written = 0;
    if (Count == 0) return true;
    if (!Data) return false;
    Target.append(Data, Count);
    Written = Count;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TWFileStream

TWFileStream::TWFileStream(const std::filesystem::path& FileName, uint32_t Mode) : Target(FileName) {
    if (Mode == fmCreate) {
        Creating = true;
        Save = std::make_unique<qm::SafeFileWriter>();
        if (!Save->Open(Target.string())) throw qm::FileStreamError("Cannot create file " + Target.string());
        Fd = Save->Fd();
        return;
    }
    int flags;
    switch (Mode & 3) {
    case 0: flags = O_RDONLY; break;
    case 1: flags = O_WRONLY; break;
    case 2: flags = O_RDWR; break;
    default: throw qm::FileStreamError("Cannot open file " + Target.string());
    }
    std::error_code ec;
    if (std::filesystem::is_directory(Target, ec)) throw qm::FileStreamError("Cannot open file " + Target.string());
    Fd = ::open(Target.c_str(), flags | O_CLOEXEC);
    if (Fd < 0) throw qm::FileStreamError("Cannot open file " + Target.string());
}

TWFileStream::~TWFileStream() {
    // A created file belongs to its save, which is dropped unless committed.
    if (!Creating && Fd >= 0) ::close(Fd);
}

bool TWFileStream::Write(const void* Data, uint32_t Count, uint32_t& Written) {
    Written = 0;
    if (Fd < 0 || Failed) return false;
    auto p = static_cast<const uint8_t*>(Data);
    while (Written < Count) {
        ssize_t n = ::write(Fd, p + Written, Count - Written);
        if (n < 0) {
            if (errno == EINTR) continue;
            Failed = true;
            if (Save) Save->Fail(errno);
            return false;
        }
        Written += uint32_t(n);
    }
    return true;
}

uint32_t TWFileStream::Read(void* Data, uint32_t Count) {
    if (Fd < 0) return 0;
    uint32_t done = 0;
    auto p = static_cast<uint8_t*>(Data);
    while (done < Count) {
        ssize_t n = ::read(Fd, p + done, Count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += uint32_t(n);
    }
    return done;
}

bool TWFileStream::Seek(uint64_t Offset) { return Fd >= 0 && ::lseek(Fd, off_t(Offset), SEEK_SET) == off_t(Offset); }

uint64_t TWFileStream::Size() {
    struct stat st {};
    if (Fd < 0 || ::fstat(Fd, &st) != 0) return 0;
    return uint64_t(st.st_size);
}

bool TWFileStream::Commit(std::string* Error) {
    if (!Creating || !Save || !Save->IsOpen()) {
        if (Error) *Error = "Nothing to commit for " + Target.string();
        return false;
    }
    Fd = -1;
    if (Save->Commit()) return true;
    if (Error) *Error = qm::xls::SaveFailureText(Target.string(), Save->Errno());
    return false;
}

// ---------------------------------------------------------------------------------------------

std::u16string WideStringReplace(std::u16string_view Source, std::u16string_view Pattern,
                                 std::u16string_view Replacement) {
    if (Pattern.empty()) return std::u16string(Source);
    std::u16string out;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = Source.find(Pattern, from);
        if (at == std::u16string_view::npos) break;
        out.append(Source.substr(from, at - from));
        out.append(Replacement);
        from = at + Pattern.size();
    }
    out.append(Source.substr(from));
    return out;
}

bool WriteStringBytes(ISequentialStream& Stream, std::string_view Bytes) {
    if (Bytes.size() > UINT32_MAX) return false;
    uint32_t written = 0;
    return Stream.Write(Bytes.data(), uint32_t(Bytes.size()), written) && written == Bytes.size();
}

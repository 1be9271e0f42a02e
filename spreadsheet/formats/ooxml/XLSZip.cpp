#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSBigMemory.h"
#include "spreadsheet/model/XLSReadBudget.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace qm::xls {

const char* const kZip64Message = "不支持读取 ZIP64 格式的压缩包（超过 4 GB 或由特殊程序生成的文件），"
                                  "请用表格程序另存为 .xlsx 后再导入。";

namespace {

void ZipPut16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void ZipPut32(std::string& s, uint32_t v) {
    ZipPut16(s, v & 0xFFFF);
    ZipPut16(s, v >> 16);
}
uint16_t Get16(const char* b, uint64_t p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[p]) | (static_cast<uint8_t>(b[p + 1]) << 8));
}
uint32_t Get32(const char* b, uint64_t p) { return Get16(b, p) | (uint32_t(Get16(b, p + 2)) << 16); }

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

} // namespace

std::string PartTooLarge(const std::string& name, uint64_t limit) {
    const std::string amount =
        limit >= (uint64_t(1) << 20) ? std::to_string(limit >> 20) + " MB" : std::to_string(limit) + " 字节";
    return "文件过大：其中的部件“" + name + "”解压后超过 " + amount + "，无法读取。";
}

namespace {

std::string Trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

} // namespace

// ---- sinks -------------------------------------------------------------------------------------

void MemorySink::Write(const void* data, size_t size) { Bytes.append(static_cast<const char*>(data), size); }

void MemorySink::Patch(uint64_t pos, const void* data, size_t size) {
    if (pos + size > Bytes.size()) throw ZipError("Invalid patch position");
    std::memcpy(Bytes.data() + pos, data, size);
}

// ---- names -------------------------------------------------------------------------------------

std::string NormalizeZipName(std::string_view name) {
    std::string s(name);
    std::replace(s.begin(), s.end(), '\\', '/');
    const size_t drive = s.find(":/");
    if (drive != std::string::npos && drive > 0) s.erase(0, drive + 2);
    if (!s.empty() && s[0] == '/') s.erase(0, 1);
    return s;
}

// ---- writer ------------------------------------------------------------------------------------

struct ZipWriter::ZState {
    z_stream Z{};
    bool Init = false;
};

ZipWriter::ZipWriter(ByteSink& out, int level) : FOut(out), FZ(std::make_unique<ZState>()) {
    FOutBuf.resize(1 << 16);
    if (deflateInit2(&FZ->Z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ZipError("Compression error: init");
    FZ->Init = true;
}

ZipWriter::~ZipWriter() {
    if (FZ->Init) deflateEnd(&FZ->Z);
}

uint32_t ZipWriter::now() const {
    if (FHasFixedTime) return FFixedTime;
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    const int year = std::max(tm.tm_year + 1900, 1980);
    const uint32_t date = uint32_t((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    const uint32_t time = uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return date << 16 | time;
}

bool ZipWriter::has(const std::string& key) const { return std::find(FKeys.begin(), FKeys.end(), key) != FKeys.end(); }

void ZipWriter::writeLocalHeader(Entry& e) {
    e.Offset = FOut.Position();
    std::string h;
    h.reserve(30 + e.Name.size());
    ZipPut32(h, 0x04034B50);
    ZipPut16(h, 20);
    ZipPut16(h, 0);
    ZipPut16(h, e.Method);
    ZipPut32(h, e.Time);
    ZipPut32(h, e.Crc);
    ZipPut32(h, e.Compressed);
    ZipPut32(h, e.Size);
    ZipPut16(h, static_cast<uint32_t>(e.Name.size()));
    ZipPut16(h, 0);
    h += e.Name;
    FOut.Write(h.data(), h.size());
}

void ZipWriter::BeginEntry(std::string_view rawName) {
    if (FOpen || FFinished) throw ZipError("Invalid operation!");
    const std::string t = Trimmed(rawName);
    if (t.empty()) throw ZipError("Invalid file name");
    const std::string name = NormalizeZipName(t);
    const size_t slash = name.rfind('/');
    if (Trimmed(std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1)).empty())
        throw ZipError("Invalid file name");
    if (name.size() > 0xFFFF) throw ZipError("Invalid file name");
    if (FEntries.size() + 64 > 0xFFFF) throw ZipError("Too many entries");
    if (has(Lower(name))) throw ZipError("file already exist");
    const uint32_t stamp = now();
    for (size_t p = name.find('/'); p != std::string::npos; p = name.find('/', p + 1)) {
        const std::string folder = name.substr(0, p + 1);
        if (has(Lower(folder))) continue;
        Entry f;
        f.Name = folder;
        f.Method = 0;
        f.Time = stamp;
        f.Attributes = 0x10;
        writeLocalHeader(f);
        FEntries.push_back(f);
        FKeys.push_back(Lower(folder));
    }
    Entry e;
    e.Name = name;
    e.Time = stamp;
    writeLocalHeader(e);
    FEntries.push_back(e);
    FKeys.push_back(Lower(name));
    deflateReset(&FZ->Z);
    FIn = FCompressed = 0;
    FCrc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    FOpen = true;
}

void ZipWriter::deflateChunk(const void* data, size_t size, int flush) {
    z_stream& z = FZ->Z;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = static_cast<uInt>(size);
    for (;;) {
        z.next_out = FOutBuf.data();
        z.avail_out = static_cast<uInt>(FOutBuf.size());
        const int r = deflate(&z, flush);
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
            throw ZipError(std::string("Compression error: ") + (z.msg ? z.msg : "deflate"));
        const size_t produced = FOutBuf.size() - z.avail_out;
        if (produced) {
            FOut.Write(FOutBuf.data(), produced);
            FCompressed += produced;
        }
        if (flush == Z_FINISH ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
    }
}

void ZipWriter::Write(const void* data, size_t size) {
    if (!FOpen) throw ZipError("Invalid operation!");
    const char* p = static_cast<const char*>(data);
    while (size) {
        const size_t chunk = std::min<size_t>(size, 1u << 30);
        FCrc = static_cast<uint32_t>(crc32(FCrc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(chunk)));
        deflateChunk(p, chunk, Z_NO_FLUSH);
        FIn += chunk;
        p += chunk;
        size -= chunk;
    }
}

void ZipWriter::EndEntry() {
    if (!FOpen) throw ZipError("Invalid operation!");
    deflateChunk(nullptr, 0, Z_FINISH);
    FOpen = false;
    if (FIn > 0xFFFFFFFFu || FCompressed > 0xFFFFFFFFu) throw ZipError("Entry too large");
    Entry& e = FEntries.back();
    e.Crc = FCrc;
    e.Compressed = static_cast<uint32_t>(FCompressed);
    e.Size = static_cast<uint32_t>(FIn);
    std::string p;
    ZipPut32(p, e.Crc);
    ZipPut32(p, e.Compressed);
    ZipPut32(p, e.Size);
    FOut.Patch(e.Offset + 14, p.data(), p.size());
}

void ZipWriter::Finish() {
    if (FOpen) throw ZipError("Invalid operation!");
    if (FFinished) return;
    FFinished = true;
    const uint64_t start = FOut.Position();
    std::string d;
    for (const Entry& e : FEntries) {
        if (e.Offset > 0xFFFFFFFFu) throw ZipError("Archive too large");
        ZipPut32(d, 0x02014B50);
        ZipPut16(d, 20);
        ZipPut16(d, 20);
        ZipPut16(d, 0);
        ZipPut16(d, e.Method);
        ZipPut32(d, e.Time);
        ZipPut32(d, e.Crc);
        ZipPut32(d, e.Compressed);
        ZipPut32(d, e.Size);
        ZipPut16(d, static_cast<uint32_t>(e.Name.size()));
        ZipPut16(d, 0);
        ZipPut16(d, 0);
        ZipPut16(d, 0);
        ZipPut16(d, 0);
        ZipPut32(d, e.Attributes);
        ZipPut32(d, static_cast<uint32_t>(e.Offset));
        d += e.Name;
    }
    if (start > 0xFFFFFFFFu) throw ZipError("Archive too large");
    const uint32_t dirSize = static_cast<uint32_t>(d.size());
    ZipPut32(d, 0x06054B50);
    ZipPut16(d, 0);
    ZipPut16(d, 0);
    ZipPut16(d, static_cast<uint32_t>(FEntries.size()));
    ZipPut16(d, static_cast<uint32_t>(FEntries.size()));
    ZipPut32(d, dirSize);
    ZipPut32(d, static_cast<uint32_t>(start));
    ZipPut16(d, 0);
    FOut.Write(d.data(), d.size());
}

// ---- reader ------------------------------------------------------------------------------------

ZipReader ZipReader::FromFile(const std::string& path, uint64_t maxEntrySize) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw ZipError("Can't open zip archive: cannot read " + path);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return ZipReader(std::move(bytes), maxEntrySize);
}

ZipReader::ZipReader(std::string bytes, uint64_t maxEntrySize)
    : FBytes(std::move(bytes)), FSize(FBytes.size()), FMax(maxEntrySize) {
    readDirectory();
}

ZipReader::ZipReader(FileBuffer bytes, size_t size, uint64_t maxEntrySize)
    : FOwned(std::move(bytes)), FSize(FOwned ? size : 0), FMax(maxEntrySize) {
    readDirectory();
}

void ZipReader::readDirectory() {
    const auto fail = [](const char* why) { throw ZipError(std::string("Can't open zip archive: ") + why); };
    const char* const bytes = data();
    const uint64_t n = FSize;
    if (n <= 22) fail("no end record");
    // The end record is the last "PK\5\6" within the final 65,535 + 22 bytes (a comment may follow).
    const uint64_t lowest = n > 65557 ? n - 65557 : 0;
    uint64_t eocd = UINT64_MAX;
    for (uint64_t p = n - 22 + 1; p-- > lowest;) {
        if (bytes[p] == 'P' && bytes[p + 1] == 'K' && bytes[p + 2] == 5 && bytes[p + 3] == 6) {
            eocd = p;
            break;
        }
    }
    if (eocd == UINT64_MAX) fail("no end record");
    const uint32_t total = Get16(bytes, eocd + 10);
    const uint32_t dirSize = Get32(bytes, eocd + 12);
    const uint32_t dirOffset = Get32(bytes, eocd + 16);
    // A ZIP64 archive keeps its true counts and offsets in records of its own, behind a locator
    // just before the end record: sound, but not read here.
    if ((eocd >= 20 && Get32(bytes, eocd - 20) == 0x07064B50) || total == 0xFFFF || dirSize == 0xFFFFFFFFu ||
        dirOffset == 0xFFFFFFFFu)
        throw ZipNotSupported(kZip64Message);
    if (uint64_t(dirOffset) + dirSize > eocd) fail("directory outside the file");
    if (uint64_t(total) * 46 > dirSize) fail("entry count larger than the directory");
    uint64_t p = dirOffset;
    const uint64_t dirEnd = uint64_t(dirOffset) + dirSize;
    FEntries.reserve(total);
    for (uint32_t i = 0; i < total; ++i) {
        if (p + 46 > dirEnd) fail("truncated directory");
        if (Get32(bytes, p) != 0x02014B50) fail("bad central header");
        ZipEntryInfo e;
        e.Flags = Get16(bytes, p + 8);
        e.Method = Get16(bytes, p + 10);
        e.Crc = Get32(bytes, p + 16);
        e.CompressedSize = Get32(bytes, p + 20);
        e.Size = Get32(bytes, p + 24);
        const uint32_t nameLen = Get16(bytes, p + 28), extraLen = Get16(bytes, p + 30),
                       commentLen = Get16(bytes, p + 32);
        e.Attributes = Get32(bytes, p + 38);
        const uint32_t local = Get32(bytes, p + 42);
        if (p + 46 + nameLen + extraLen + commentLen > dirEnd) fail("truncated directory");
        if (e.CompressedSize == 0xFFFFFFFFu || e.Size == 0xFFFFFFFFu || local == 0xFFFFFFFFu)
            throw ZipNotSupported(kZip64Message);
        e.Name.assign(bytes + p + 46, nameLen);
        p += 46 + uint64_t(nameLen) + extraLen + commentLen;
        if (uint64_t(local) + 30 > n || Get32(bytes, local) != 0x04034B50) fail("bad local header");
        const uint64_t data = uint64_t(local) + 30 + Get16(bytes, local + 26) + Get16(bytes, local + 28);
        // Sizes come from the central directory: a local header followed by a data descriptor has 0.
        if (data + e.CompressedSize > n) fail("entry data outside the file");
        e.DataOffset = data;
        FKeys.push_back(Lower(NormalizeZipName(e.Name)));
        FEntries.push_back(std::move(e));
    }
    // One name twice: other programs show the last copy, Find would give the first, so a table
    // checked elsewhere would import with other values. Only an empty entry named as a folder is
    // passed over: the folder bit is no reason, other programs read an entry carrying it as a file.
    std::unordered_set<std::string_view> seen;
    seen.reserve(FKeys.size());
    FIndex.reserve(FKeys.size());
    for (size_t i = 0; i < FKeys.size(); ++i) {
        const ZipEntryInfo& e = FEntries[i];
        FIndex.emplace(FKeys[i], static_cast<long>(i)); // the first of a name, as a walk would find
        const bool emptyFolder = e.Size == 0 && !FKeys[i].empty() && FKeys[i].back() == '/';
        if (!emptyFolder && !seen.insert(FKeys[i]).second)
            throw ZipError("文件已损坏：压缩包中的部件“" + FEntries[i].Name + "”出现了不止一次，无法确定该读哪一份。");
    }
}

long ZipReader::Find(std::string_view name) const {
    const std::string key = Lower(NormalizeZipName(name));
    const auto it = FIndex.find(key);
    return it == FIndex.end() ? -1 : it->second;
}

uint32_t ZipReader::EntrySize(std::string_view name) const {
    const long i = Find(name);
    return i < 0 ? 0 : FEntries[static_cast<size_t>(i)].Size;
}

std::string ZipReader::Read(size_t index) const {
    const ZipEntryInfo& e = FEntries.at(index);
    if (e.IsFolder() && e.Size == 0) throw ZipError("Can't get the stream for folder");
    if (e.Flags & 1) throw ZipError("Unsupported feature: encrypted entry");
    if (e.Size > FMax) throw XLSReadRefused(PartTooLarge(e.Name, FMax));
    // Held whole: its declared size is charged before any of it is inflated (more is damage).
    if (XLSReadAccount* a = XLSReadAccount::Current()) a->Charge(e.Size, XLSReadKind::Part, e.Name);
    const char* src = data() + e.DataOffset;
    std::string out;
    if (e.Method == 0) {
        if (e.CompressedSize != e.Size) throw ZipError("Decompression error: stored sizes differ");
        out.assign(src, e.CompressedSize);
    } else if (e.Method == 8) {
        // A large part (a sheet's XML) fills tens of MB at once: huge pages spare a fault per 4 KB.
        out.reserve(e.Size);
        AdviseHugePages(out.data(), out.capacity());
        out.resize(e.Size);
        z_stream z{};
        if (inflateInit2(&z, -15) != Z_OK) throw ZipError("Decompression error: init");
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
        z.avail_in = e.CompressedSize;
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = e.Size;
        int r = Z_OK;
        // An empty output buffer still lets inflate see the end marker of an empty stream.
        unsigned char spare = 0;
        if (e.Size == 0) {
            z.next_out = &spare;
            z.avail_out = 1;
        }
        r = inflate(&z, Z_FINISH);
        const bool produced_too_much = e.Size == 0 && z.avail_out == 0;
        const uLong total = z.total_out;
        const std::string msg = z.msg ? z.msg : "";
        inflateEnd(&z);
        if (r != Z_STREAM_END || produced_too_much || total != e.Size)
            throw ZipError("Decompression error: " + (msg.empty() ? std::string("truncated or damaged data") : msg));
    } else {
        throw ZipError("Unsupported compression method");
    }
    const uint32_t crc = static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())));
    if (crc != e.Crc) throw ZipError("CRC error");
    return out;
}

bool ZipReader::Read(std::string_view name, std::string& out) const {
    const long i = Find(name);
    if (i < 0) return false;
    out = Read(static_cast<size_t>(i));
    return true;
}

// ---- an entry piece by piece -------------------------------------------------------------------

struct ZipEntryStream::ZState {
    z_stream Z{};
    bool Init = false;
};

ZipEntryStream::ZipEntryStream(const ZipReader& zip, size_t index)
    : FEntry(zip.FEntries.at(index)), FSrc(zip.data() + FEntry.DataOffset), FZ(std::make_unique<ZState>()),
      FAccount(XLSReadAccount::Current()) {
    const ZipEntryInfo& e = FEntry;
    if (e.IsFolder() && e.Size == 0) throw ZipError("Can't get the stream for folder");
    if (e.Flags & 1) throw ZipError("Unsupported feature: encrypted entry");
    if (e.Size > zip.FMax) throw XLSReadRefused(PartTooLarge(e.Name, zip.FMax));
    if (e.Method == 0) {
        if (e.CompressedSize != e.Size) throw ZipError("Decompression error: stored sizes differ");
    } else if (e.Method == 8) {
        if (inflateInit2(&FZ->Z, -15) != Z_OK) throw ZipError("Decompression error: init");
        FZ->Init = true;
        FZ->Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(FSrc));
        FZ->Z.avail_in = e.CompressedSize;
    } else {
        throw ZipError("Unsupported compression method");
    }
    FCrc = static_cast<uint32_t>(crc32(0, nullptr, 0));
}

ZipEntryStream::~ZipEntryStream() {
    if (FZ->Init) inflateEnd(&FZ->Z);
}

void ZipEntryStream::fail(const std::string& why) {
    FDone = true;
    throw ZipError(why);
}

void ZipEntryStream::atEnd() {
    FDone = true;
    if (FGiven != FEntry.Size) fail("Decompression error: truncated or damaged data");
    if (FCrc != FEntry.Crc) fail("CRC error");
}

size_t ZipEntryStream::Read(char* dest, size_t size) {
    if (FDone) return 0;
    size = std::min<size_t>(size, 1u << 30);
    size_t produced = 0;
    if (FEntry.Method == 0) {
        produced = static_cast<size_t>(std::min<uint64_t>(size, FEntry.Size - FGiven));
        std::memcpy(dest, FSrc + FGiven, produced);
    } else {
        z_stream& z = FZ->Z;
        z.next_out = reinterpret_cast<Bytef*>(dest);
        z.avail_out = static_cast<uInt>(size);
        const int r = inflate(&z, Z_NO_FLUSH);
        produced = size - z.avail_out;
        const auto damaged = [&] {
            fail(std::string("Decompression error: ") + (z.msg ? z.msg : "truncated or damaged data"));
        };
        if (r != Z_STREAM_END && r != Z_OK && r != Z_BUF_ERROR) damaged();
        // More than the declared size, or input gone before the end marker.
        if (FGiven + produced > FEntry.Size || (r != Z_STREAM_END && z.avail_out > 0)) damaged();
        if (r == Z_STREAM_END) FDone = true;
    }
    // Given piece by piece: charged as it comes, so a part that inflates past the budget stops there.
    if (FAccount && produced) FAccount->Charge(produced, XLSReadKind::Part, FEntry.Name);
    FCrc = static_cast<uint32_t>(crc32(FCrc, reinterpret_cast<const Bytef*>(dest), static_cast<uInt>(produced)));
    FGiven += produced;
    if (FEntry.Method == 0 ? FGiven == FEntry.Size : FDone) atEnd();
    return produced;
}

void ZipEntryStream::Finish() {
    char buf[16384];
    while (Read(buf, sizeof buf) > 0) {}
}

} // namespace qm::xls

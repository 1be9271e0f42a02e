/*
 * Writes zip archives of whole files and wraps one-shot zlib compression and inflation. TZipWriter
 * opens the archive in its constructor, AddFile reads each file into memory and stores it as one
 * deflated entry, and Close (also run by the destructor) writes the central directory. With a
 * password, AddFile deflates and encrypts the entry itself through rawDeflate, ZipKeys and
 * traditionalEncrypt, then hands minizip the finished bytes as a raw entry. DecompressBuffer and
 * CompressBuffer work on in-memory zlib streams, and GetDefaultCharset maps the locale's code set
 * to a charset number.
 */
#include "crash/core/Zip.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::crash {

// Any existing file is removed first, so the archive starts empty; when zipOpen64 fails zip_ stays
// null, ok() reports false and AddFile refuses every file.
TZipWriter::TZipWriter(const std::string& fileName, std::string password) : password_(std::move(password)) {
    ::unlink(fileName.c_str());
    zip_ = zipOpen64(fileName.c_str(), APPEND_STATUS_CREATE);
}

TZipWriter::~TZipWriter() { Close(); }

// Close runs at most once: zip_ is cleared even when zipClose fails, so the destructor's call
// after an explicit Close just returns true.
bool TZipWriter::Close() {
    if (!zip_) return true;
    int rc = zipClose(static_cast<zipFile>(zip_), nullptr);
    zip_ = nullptr;
    return rc == ZIP_OK;
}

namespace {

// Compresses the whole input in one deflate call; the negative window bits give a bare deflate
// stream with no zlib header or checksum, the form a zip entry holds. It returns false unless that
// single call finished the stream.
bool rawDeflate(const std::string& in, std::string& out) {
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&zs, static_cast<uLong>(in.size())) + 16);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END;
}

// Traditional PKWARE stream cipher: 12-byte header whose last byte is the CRC's high byte.
struct ZipKeys {
    uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
    static uint32_t crcByte(uint32_t c, uint8_t b) {
        static const z_crc_t* table = get_crc_table();
        return table[(c ^ b) & 0xFF] ^ (c >> 8);
    }
    void update(uint8_t c) {
        k0 = crcByte(k0, c);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = crcByte(k2, static_cast<uint8_t>(k1 >> 24));
    }
    uint8_t stream() const {
        uint32_t t = (k2 | 2) & 0xFFFF;
        return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
    }
    // The keystream byte is taken before the keys advance with the plaintext byte; a reader that
    // decrypts does the same after recovering each plaintext byte, so swapping the two steps makes
    // the entry unreadable.
    uint8_t encode(uint8_t c) {
        uint8_t t = stream();
        update(c);
        return static_cast<uint8_t>(c ^ t);
    }
};

// Returns the encrypted 12-byte header followed by the encrypted compressed data, or an empty
// string when no random bytes could be had; a good result is never empty, so AddFile treats empty
// as failure.
std::string traditionalEncrypt(const std::string& packed, const std::string& password, uint32_t crc) {
    uint8_t head[12];
    if (getentropy(head, 10) != 0) return {};
    // Bytes 10 and 11 hold bits 16 to 23 and 24 to 31 of the plaintext CRC, which a reader checks
    // after decrypting the header to test the password.
    head[10] = static_cast<uint8_t>(crc >> 16);
    head[11] = static_cast<uint8_t>(crc >> 24);
    ZipKeys keys;
    for (unsigned char c : password) keys.update(c);
    std::string out;
    out.reserve(packed.size() + 12);
    for (uint8_t b : head) out += static_cast<char>(keys.encode(b));
    for (unsigned char b : packed) out += static_cast<char>(keys.encode(b));
    return out;
}

} // namespace

// Only regular files are taken, and each is read whole, with its size taken from stat; a read
// shorter than that size fails the entry. Returns false when the archive is not open.
bool TZipWriter::AddFile(const std::string& fileName, const std::string& nameInZip) {
    if (!zip_) return false;
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    std::string data(static_cast<size_t>(st.st_size), '\0');
    if (!data.empty() && !in.read(data.data(), static_cast<std::streamsize>(data.size()))) return false;

    // The entry date is the file's modification time in local time, with the year written in full
    // because struct tm counts years from 1900.
    zip_fileinfo info{};
    struct tm lt {};
    time_t mtime = st.st_mtime;
    localtime_r(&mtime, &lt);
    info.tmz_date.tm_sec = static_cast<uInt>(lt.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(lt.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(lt.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(lt.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(lt.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(lt.tm_year + 1900);
    auto* zf = static_cast<zipFile>(zip_);
    if (password_.empty()) {
        if (zipOpenNewFileInZip3_64(zf, nameInZip.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0,
                                    -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    data.size() >= 0xFFFFFFFFu) != ZIP_OK)
            return false;
        bool ok = zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK;
        // Closing here (not by the next entry) lets a failed close count against this file.
        return zipCloseFileInZip(zf) == ZIP_OK && ok;
    }
    // Debian's minizip reads zlib's 32-bit CRC table through 64-bit pointers when it encrypts, so its
    // archives do not open anywhere else. The entry is deflated and encrypted here and stored raw.
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    std::string packed;
    if (!rawDeflate(data, packed)) return false;
    std::string body = traditionalEncrypt(packed, password_, static_cast<uint32_t>(crc));
    if (body.empty()) return false;
    // raw is 1 and no password is passed, so minizip writes the bytes as given; flagBase 1 sets
    // the encrypted bit in the entry header.
    if (zipOpenNewFileInZip4_64(zf, nameInZip.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1,
                                -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 20, 1 /* encrypted */,
                                data.size() >= 0xFFFFFFFFu) != ZIP_OK)
        return false;
    bool ok = zipWriteInFileInZip(zf, body.data(), static_cast<unsigned>(body.size())) == ZIP_OK;
    // In raw mode minizip cannot compute the uncompressed size and the CRC, so both are passed to
    // the raw close.
    return zipCloseFileInZipRaw64(zf, data.size(), crc) == ZIP_OK && ok;
}

namespace {
std::string zlibMessage(int code) {
    switch (code) {
    case Z_STREAM_END: return "stream end";
    case Z_ERRNO: return "file error";
    case Z_STREAM_ERROR: return "stream error";
    case Z_DATA_ERROR: return "data error";
    case Z_MEM_ERROR: return "insufficient memory";
    case Z_BUF_ERROR: return "buffer error";
    case Z_VERSION_ERROR: return "incompatible version";
    default: return "zlib error " + std::to_string(code);
    }
}
} // namespace

std::string DecompressBuffer(const void* in, size_t inSize, size_t maxOut) {
    // Output grows in steps of the input size rounded up to 256, as the stored blocks expect.
    size_t step = (inSize + 255) / 256 * 256;
    if (step == 0) step = 256;
    std::string out(step, '\0');
    z_stream zs{};
    zs.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(in));
    zs.avail_in = static_cast<uInt>(inSize);
    int rc = inflateInit(&zs);
    if (rc < 0) throw EZLibError(zlibMessage(rc));
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(out.data()) + zs.total_out;
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK && zs.avail_out == 0) {
            // The buffer grows to at most maxOut + 1 bytes, so a stream longer than maxOut fills
            // it and is refused here. Example: with maxOut 1000 and 300 input bytes the step is
            // 512, so the buffer grows from 512 to 1001; if that fills as well, 1001 > 1000
            // throws.
            if (out.size() > maxOut) {
                inflateEnd(&zs);
                throw EZLibError("output too large");
            }
            out.resize(std::min(out.size() + step, maxOut + 1));
            continue;
        }
        if (rc == Z_OK) continue;
        // Z_BUF_ERROR with output room left means the input ended early: a truncated stream.
        inflateEnd(&zs);
        throw EZLibError(zlibMessage(rc == Z_BUF_ERROR ? Z_DATA_ERROR : rc));
    }
    out.resize(zs.total_out);
    rc = inflateEnd(&zs);
    // A stream that ends exactly at the grown limit of maxOut + 1 bytes finishes without filling
    // further, so this check is what refuses it.
    if (out.size() > maxOut) throw EZLibError("output too large");
    if (rc < 0) throw EZLibError(zlibMessage(rc));
    return out;
}

std::string CompressBuffer(std::string_view in) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                  static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EZLibError("deflate failed");
    out.resize(size);
    return out;
}

// The code set name is upper-cased before the comparison, so a lower-case name from the locale
// matches too; any code set not listed gives 1.
int GetDefaultCharset() {
    std::string cs = nl_langinfo(CODESET);
    for (auto& c : cs) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (cs == "GBK" || cs == "GB2312" || cs == "GB18030" || cs == "EUC-CN") return 134; // GB2312_CHARSET
    if (cs == "BIG5" || cs == "BIG5-HKSCS") return 136;
    if (cs == "SHIFT_JIS" || cs == "EUC-JP") return 128;
    if (cs == "EUC-KR") return 129;
    return 1; // DEFAULT_CHARSET
}

} // namespace qm::crash

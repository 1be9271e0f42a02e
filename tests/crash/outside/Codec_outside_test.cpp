/*
 * Checks the crash component's codecs against outside tools. Its CRC32 and CRC16 are compared with
 * Python's zlib and crcmod, MD5 and Base64 with md5sum and base64, the block cipher with a Python
 * model of its rounds and chained decryption, and TZipWriter archives with Python's zipfile and
 * unzip. Input bytes come from the seeded sample. They reach the tools as hex on a command line,
 * built by hex, or as files in a TempDir. Each comparison is against the tool's exact stdout,
 * trailing newline included.
 */
#include "Outside.h"
#include "crash/core/Base64.h"
#include "crash/core/Hash.h"
#include "crash/core/Zip.h"
#include "tests/common/TempDir.h"

#include <cstdio>
#include <random>

using namespace qm::crash;
using crashtest::Shell;

namespace {
// Each byte becomes two lowercase hex digits, high nibble first (byte 0xA7 gives "a7"), which is
// the form bytes.fromhex reads in the Python commands.
std::string hex(const std::string& s) {
    static const char h[] = "0123456789abcdef";
    std::string o;
    for (unsigned char c : s) {
        o += h[c >> 4];
        o += h[c & 15];
    }
    return o;
}
// Keeps the low 8 bits of each Mersenne Twister output, so one seed always gives the same bytes
// and a failing size can be rerun.
std::string sample(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}
} // namespace

TEST(CodecOutside, CrcAgainstPythonZlibAndCrcmod) {
    REQUIRE_TOOL("/usr/bin/python3 -c 'import zlib, crcmod'");
    // The seed is n itself; the sizes cover empty input, a single byte and one past 4096.
    for (size_t n : {0u, 1u, 9u, 100u, 4097u}) {
        std::string s = sample(n, static_cast<unsigned>(n));
        // Python prints the 32-bit CRC as eight hex digits and the 16-bit one, from crcmod's
        // predefined 'xmodem' function, as four, with print's newline.
        std::string out =
            Shell("/usr/bin/python3 -c \"import zlib,crcmod,sys; d=bytes.fromhex('" + hex(s) +
                  "'); f=crcmod.predefined.mkCrcFun('xmodem'); print('%08x %04x' % (zlib.crc32(d), f(d)))\"");
        char want[32];
        std::snprintf(want, sizeof want, "%08x %04x\n", CRC32(s), CRC16(s));
        EXPECT_EQ(out, want) << n;
    }
}

TEST(CodecOutside, Md5AgainstMd5sumAndBase64AgainstCoreutils) {
    REQUIRE_TOOL("md5sum --version");
    REQUIRE_TOOL("base64 --version");
    qmtest::TempDir dir;
    // 2 and 3 give Base64 output with and without '=' padding; 55, 56 and 64 sit on MD5's 64-byte
    // block boundary, where 55 bytes still fit with padding and length in one block.
    for (size_t n : {0u, 2u, 3u, 55u, 56u, 64u, 1000u}) {
        std::string s = sample(n, 7 + static_cast<unsigned>(n));
        auto file = dir.write("d" + std::to_string(n), s);
        // md5sum reading stdin prints the hex digest, two spaces and "-".
        EXPECT_EQ(Shell("md5sum < '" + file.string() + "'"),
                  hex(std::string(reinterpret_cast<const char*>(MD5Of(s).data()), 16)) + "  -\n");
        // -w0 turns off wrapping, so there is no newline and the output must equal Base64Encode
        // exactly.
        EXPECT_EQ(Shell("base64 -w0 < '" + file.string() + "'"), Base64Encode(s)) << n;
        auto coded = dir.write("c" + std::to_string(n), Base64Encode(s));
        EXPECT_EQ(Shell("base64 -d < '" + coded.string() + "'"), s) << n;
    }
    // Without -w0 base64 ends with a newline; "abc" is one full 3-byte group, so there is no
    // padding.
    EXPECT_EQ(Shell("printf abc | base64"), Base64Encode("abc") + "\n");
}

TEST(CodecOutside, CipherAgainstPythonModel) {
    // An independent model of the round function and the chained decryption in Python.
    REQUIRE_TOOL("/usr/bin/python3 -c 'import hashlib'");
    BlockCipher c;
    c.SetCipherPassword("secret");
    std::string block = "ABCDEFGH";
    uint8_t enc[8];
    c.EncipherBlock(reinterpret_cast<const uint8_t*>(block.data()), enc);
    // 21 bytes are two whole 8-byte blocks and a 5-byte tail, so both paths of the chained
    // decryption run.
    std::string data = sample(21, 3);
    std::string dec(21, '\0');
    c.DecryptBuffer(reinterpret_cast<const uint8_t*>(data.data()), reinterpret_cast<uint8_t*>(dec.data()), 21);
    // The model takes its key words big-endian from the MD5 of the same password. Each whole block
    // is deciphered and XORed with the previous ciphertext block, the first with eight 0xFF bytes.
    // The tail is XORed with the encipherment of the last ciphertext block.
    const char* py = R"PY(
import hashlib, struct, sys
M = 0xFFFFFFFF
k = struct.unpack('>4I', hashlib.md5(b'secret').digest())
def enc(b):
    y, z = struct.unpack('>2I', b); s = 0
    for _ in range(32):
        s = (s + 0x9E3779B9) & M
        y = (y + (((z << 4) & M) + (z ^ k[0]) + ((z >> 5) ^ s) + k[1])) & M
        z = (z + (((y << 4) & M) + (y ^ k[2]) + ((y >> 5) ^ s) + k[3])) & M
    return struct.pack('>2I', y, z)
def dec(b):
    y, z = struct.unpack('>2I', b); s = 0xC6EF3720
    for _ in range(32):
        z = (z - ((((y << 4) & M) + (y ^ k[2]) + ((y >> 5) ^ s) + k[3]) & M)) & M
        y = (y - ((((z << 4) & M) + (z ^ k[0]) + ((z >> 5) ^ s) + k[1]) & M)) & M
        s = (s - 0x9E3779B9) & M
    return struct.pack('>2I', y, z)
data = bytes.fromhex(sys.argv[1]); chain = b'\xff' * 8; out = b''
i = 0
while i + 8 <= len(data):
    blk = data[i:i+8]; out += bytes(a ^ b for a, b in zip(dec(blk), chain)); chain = blk; i += 8
if i < len(data):
    e = enc(chain); out += bytes(a ^ b for a, b in zip(data[i:], e))
print(enc(b'ABCDEFGH').hex(), out.hex())
)PY";
    qmtest::TempDir dir;
    auto script = dir.write("tea.py", py);
    std::string out = Shell("/usr/bin/python3 '" + script.string() + "' " + hex(data));
    // The script prints enciphered "ABCDEFGH" and the decrypted buffer in hex, separated by a
    // space.
    EXPECT_EQ(out, hex(std::string(reinterpret_cast<char*>(enc), 8)) + " " + hex(dec) + "\n");
}

TEST(CodecOutside, PasswordZipReadByPythonZipfileAndUnzip) {
    REQUIRE_TOOL("/usr/bin/python3 -c 'import zipfile'");
    REQUIRE_TOOL("unzip -v");
    qmtest::TempDir dir;
    std::string a = sample(5000, 1), b = "report text\r\n";
    auto fa = dir.write("a.bin", a);
    auto fb = dir.write("BugReport.txt", b);
    // The empty password gives an unencrypted t.zip, the other tpw.zip; b's CRLF checks text is
    // stored byte for byte.
    for (std::string pw : {"pw", ""}) {
        std::string zipPath = (dir.path() / ("t" + pw + ".zip")).string();
        {
            TZipWriter z(zipPath, pw);
            ASSERT_TRUE(z.ok());
            EXPECT_TRUE(z.AddFile(fa.string(), "a.bin"));
            EXPECT_TRUE(z.AddFile(fb.string(), "BugReport.txt"));
            // A missing source is refused, yet Close still succeeds with the other two entries.
            EXPECT_FALSE(z.AddFile((dir.path() / "missing").string(), "missing"));
            EXPECT_TRUE(z.Close());
        }
        // Each entry prints as name:flag bit 0 (encrypted):compression method (8 is deflate):MD5
        // of its content.
        std::string py = "/usr/bin/python3 -c \"import zipfile,hashlib; z=zipfile.ZipFile('" + zipPath +
                         "'); z.setpassword(b'" + pw +
                         "'); print(' '.join('%s:%d:%d:%s' % (i.filename, i.flag_bits & 1, i.compress_type, "
                         "hashlib.md5(z.read(i)).hexdigest()) for i in z.infolist()))\"";
        std::string enc = pw.empty() ? "0" : "1";
        EXPECT_EQ(Shell(py), "a.bin:" + enc + ":8:" + MD5Hex(a) + " BugReport.txt:" + enc + ":8:" + MD5Hex(b) + "\n")
            << pw;
        int rc = -1;
        Shell("unzip -P '" + pw + "' -t '" + zipPath + "' >/dev/null 2>&1", &rc);
        EXPECT_EQ(rc, 0) << pw;
    }
    // A wrong password is refused by unzip.
    int rc = 0;
    // tpw.zip was written in the "pw" pass.
    Shell("unzip -P nope -t '" + (dir.path() / "tpw.zip").string() + "' >/dev/null 2>&1", &rc);
    EXPECT_NE(rc, 0);
}

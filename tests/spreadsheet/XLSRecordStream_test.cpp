#include "spreadsheet/formats/biff/XLSRecordStream.h"

#include "spreadsheet/model/XLSBlob.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xls_record_stream_test {

using qm::CompoundFile;

namespace {

// A record: id, length, body.
std::string Rec(uint16_t id, const std::string& body) {
    std::string r;
    r += char(id & 0xFF);
    r += char(id >> 8);
    r += char(body.size() & 0xFF);
    r += char(body.size() >> 8);
    return r + body;
}

std::string Bof() { return Rec(0x0809, std::string("\x00\x06\x05\x00", 4) + std::string(12, '\x01')); }

std::vector<uint8_t> CompoundWith(const char* streamName, const std::string& records) {
    CompoundFile cf;
    cf.root().createStream(streamName)->append(records.data(), records.size());
    cf.root().createStream("\x05SummaryInformation")->append("x", 1);
    std::vector<uint8_t> out;
    EXPECT_TRUE(cf.toBytes(out));
    return out;
}

std::vector<uint8_t> V(const std::string& s) { return {s.begin(), s.end()}; }

// Reads all records as "id:body" strings until the end (100) or an error (then "ERR").
std::vector<std::string> ReadAll(TXLSReadStream& rs) {
    std::vector<std::string> out;
    uint16_t id = 0, len = 0;
    while (rs.ReadHeader(id, len) == 1) {
        std::unique_ptr<TXLSBlob> body;
        if (rs.ReadBody(len, body) != 1) {
            out.push_back("ERR");
            break;
        }
        std::string s = std::to_string(id) + ":";
        if (body) {
            auto d = body->Data();
            s.append(d.begin(), d.end());
        }
        out.push_back(s);
    }
    return out;
}

// Adds the position's low byte to every byte; records what it was asked to do.
class ToyDecrypter : public TXLSDecrypter {
public:
    explicit ToyDecrypter(std::string* log) : Log(log) {}
    int Verify(const TXLSBlob&, std::u16string_view) override { return 1; }
    void Skip(uint32_t Count) override {
        *Log += "S" + std::to_string(Count) + " ";
        Pos += Count;
    }
    void Decrypt(TXLSBlob& Blob, uint32_t Count) override {
        *Log += "D" + std::to_string(Count) + " ";
        for (uint32_t i = 0; i < Count; ++i, ++Pos) Blob.GetBuff()[i] = uint8_t(Blob.GetBuff()[i] - uint8_t(Pos));
    }
    std::string* Log;
    uint32_t Pos = 0;
};

} // namespace

TEST(XLSRecordStream, ReadsRecordsFromWorkbookOrBookStreams) {
    const std::string records = Bof() + Rec(0x0042, "ab") + Rec(0x00E1, "") + Rec(0x000A, "");
    for (const char* name : {"Workbook", "Book", "BOOK"}) {
        TXLSReadStream rs;
        ASSERT_EQ(rs.OpenFromBytes(CompoundWith(name, records)), 1) << name;
        EXPECT_FALSE(rs.IsBareBIFF());
        ASSERT_NE(rs.GetStorage(), nullptr);
        auto all = ReadAll(rs);
        ASSERT_EQ(all.size(), 4u) << name;
        EXPECT_EQ(all[1], "66:ab");
        EXPECT_EQ(all[2], "225:");
        EXPECT_EQ(rs.GetPosition(), records.size());
        rs.Close();
        EXPECT_NE(rs.GetStorage(), nullptr); // still there for the kept VBA parts
        rs.CloseStorage();
        EXPECT_EQ(rs.GetStorage(), nullptr);
    }
    // "Workbook" is preferred over "Book".
    CompoundFile both;
    std::string wb = Bof() + Rec(1, "W");
    std::string bk = Bof() + Rec(1, "B");
    both.root().createStream("Book")->append(bk.data(), bk.size());
    both.root().createStream("Workbook")->append(wb.data(), wb.size());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(both.toBytes(bytes));
    TXLSReadStream rs;
    ASSERT_EQ(rs.OpenFromBytes(bytes), 1);
    EXPECT_EQ(ReadAll(rs).back(), "1:W");
}

TEST(XLSRecordStream, EndsAndShortBodies) {
    // A 3-byte workbook stream is at its end at once.
    TXLSReadStream rs;
    ASSERT_EQ(rs.OpenFromBytes(CompoundWith("Workbook", "abc")), 1);
    uint16_t id, len;
    EXPECT_EQ(rs.ReadHeader(id, len), 100);
    // A body cut short is an error.
    ASSERT_EQ(rs.OpenFromBytes(CompoundWith("Workbook", Bof() + Rec(0x42, "abcd").substr(0, 6))), 1);
    EXPECT_EQ(ReadAll(rs).back(), "ERR");
}

TEST(XLSRecordStream, BareBiffAndRefusedFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    };
    const Case cases[] = {
        {"BOF of 16 bytes", Rec(0x0809, std::string(16, '\0')) + Rec(0x0A, ""), 1},
        {"BOF of 4 bytes", Rec(0x0809, std::string(4, '\0')), 1},
        {"BOF of 30 bytes", Rec(0x0809, std::string(30, '\0')), 1},
        {"BOF of 31 bytes", Rec(0x0809, std::string(31, '\0')), -3},
        {"BOF of 3 bytes", Rec(0x0809, std::string(3, '\0')), -3},
        {"other first record", Rec(0x0009, std::string(16, '\0')), -3},
        {"three bytes", "abc", -3},
        {"empty", "", -3},
        {"text", "名称,金额\r\n", -3},
    };
    for (const Case& c : cases) {
        TXLSReadStream rs;
        EXPECT_EQ(rs.OpenFromBytes(V(c.bytes)), c.result) << c.what;
        if (c.result == 1) {
            EXPECT_TRUE(rs.IsBareBIFF());
            EXPECT_EQ(rs.GetStorage(), nullptr);
            EXPECT_EQ(ReadAll(rs).front().substr(0, 5), "2057:") << c.what;
        } else {
            EXPECT_FALSE(rs.ErrorText().empty()) << c.what;
        }
    }
    // A compound file without a workbook stream, a damaged one, a missing file.
    CompoundFile other;
    other.root().createStream("WordDocument")->append("x", 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(other.toBytes(bytes));
    TXLSReadStream rs;
    EXPECT_EQ(rs.OpenFromBytes(bytes), -3);
    bytes.resize(1000);
    EXPECT_EQ(rs.OpenFromBytes(bytes), -3);
    EXPECT_NE(rs.ErrorText().find("复合文档"), std::string::npos);
    qmtest::TempDir dir;
    EXPECT_EQ(rs.Open(dir.path() / "missing.xls"), -3);
    // From a file on disk.
    auto file = dir.write("t.xls", std::string(reinterpret_cast<const char*>(CompoundWith("Workbook", Bof()).data()),
                                               CompoundWith("Workbook", Bof()).size()));
    EXPECT_EQ(rs.Open(file), 1);
}

// Headers are never decrypted but advance the key stream; the bodies the format leaves plain
// (BOF, INTERFACEHDR ..., the first 4 bytes of BOUNDSHEET) stay as they are while the key stream
// still advances over them; every other body after the switch-on is decrypted, the first one too.
TEST(XLSRecordStream, DecryptionSkipsHeadersAndPlainBodies) {
    const std::string boundSheet = std::string("\x01\x02\x03\x04", 4) + "name";
    std::string plain = Bof() + Rec(0x002F, "fp") + Rec(0x0042, "next") + Rec(0x00E1, "ih") + Rec(0x0085, boundSheet) +
                        Bof() + Rec(0x0044, "q");
    // Bodies after FILEPASS are stored "encrypted" by adding the stream position.
    std::string stored = plain;
    auto encrypt = [&](std::size_t from, std::size_t count) {
        for (std::size_t p = from; p < from + count; ++p) stored[p] = char(uint8_t(stored[p]) + uint8_t(p));
    };
    const std::size_t afterFilePass = Bof().size() + Rec(0x2F, "fp").size();
    encrypt(afterFilePass + 4, 4); // "next"
    const std::size_t sheetAt = afterFilePass + Rec(0x42, "next").size() + Rec(0xE1, "ih").size();
    encrypt(sheetAt + 8, 4); // the sheet name, not its stream position
    encrypt(stored.size() - 1, 1);

    TXLSReadStream rs(u"pw");
    ASSERT_EQ(rs.OpenFromBytes(CompoundWith("Workbook", stored)), 1);
    uint16_t id, len;
    std::unique_ptr<TXLSBlob> body;
    ASSERT_EQ(rs.ReadHeader(id, len), 1);
    ASSERT_EQ(rs.ReadBody(len, body), 1);
    ASSERT_EQ(rs.ReadHeader(id, len), 1);
    ASSERT_EQ(rs.ReadBody(len, body), 1);
    EXPECT_FALSE(rs.IsDecrypting()); // "fp" is no FILEPASS the stream knows
    std::string log;
    rs.StartDecryption(std::make_unique<ToyDecrypter>(&log));
    EXPECT_TRUE(rs.IsDecrypting());
    auto rest = ReadAll(rs);
    ASSERT_EQ(rest.size(), 5u);
    EXPECT_EQ(rest[0], "66:next");
    EXPECT_EQ(rest[1], "225:ih");
    EXPECT_EQ(rest[2], "133:" + boundSheet);
    EXPECT_EQ(rest[3].substr(0, 5), "2057:");
    EXPECT_EQ(rest[4], "68:q");
    const std::string expected = "S" + std::to_string(afterFilePass) + " S4 D4 S4 S2 S4 D8 S4 S16 S4 D1 ";
    EXPECT_EQ(log, expected);
}

TEST(XLSRecordStream, StorageFromBlobAndBlobListIntoAStream) {
    // The workbook's save writes its blob lists through the stream writer.
    TXLSBlobList list;
    TXLSBlob rec;
    for (int i = 0; i < 3000; ++i) rec.AddDWord(uint32_t(i));
    list.AppendBlobData(rec);
    CompoundFile cf;
    XLSCompoundStreamWriter w(*cf.root().createStream("Workbook"));
    ASSERT_EQ(list.WriteToIStream(w), 1);
    EXPECT_EQ(cf.root().openStream("Workbook")->data(), rec.Data());

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(cf.toBytes(bytes));
    TXLSBlob blob;
    blob.CopyBytesAt(bytes.data(), 0, uint32_t(bytes.size()), 0);
    TXLSReadStream rs;
    ASSERT_EQ(rs.OpenStorageFromBlob(blob), 1);
    ASSERT_NE(rs.GetStorage(), nullptr);
    EXPECT_EQ(rs.GetStorage()->root().openStream("workbook")->size(), 12000u);
    TXLSBlob junk;
    junk.AddString("not a compound file");
    EXPECT_EQ(rs.OpenStorageFromBlob(junk), -2);
    EXPECT_EQ(rs.OpenStorageFromBlob(TXLSBlob()), -2);
}

TEST(XLSRecordStream, FileStreamCreatesAtomically) {
    qmtest::TempDir dir;
    auto target = dir.write("out.csv", "old");
    {
        TWFileStream f(target, TWFileStream::fmCreate);
        EXPECT_TRUE(WriteStringBytes(f, "new,content"));
        EXPECT_EQ(qmtest::TempDir::read(target), "old"); // nothing replaced before the commit
        std::string err;
        ASSERT_TRUE(f.Commit(&err)) << err;
    }
    EXPECT_EQ(qmtest::TempDir::read(target), "new,content");
    {
        TWFileStream f(target, TWFileStream::fmCreate);
        EXPECT_TRUE(WriteStringBytes(f, "abandoned"));
    } // no commit: the old file stays and no temporary file is left
    EXPECT_EQ(qmtest::TempDir::read(target), "new,content");
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);

    TWFileStream r(target, 0x20); // read, share read
    char buf[32] = {};
    EXPECT_EQ(r.Read(buf, sizeof buf), 11u);
    EXPECT_EQ(std::string(buf), "new,content");
    EXPECT_EQ(r.Size(), 11u);
    ASSERT_TRUE(r.Seek(4));
    EXPECT_EQ(r.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "con");

    auto message = [](auto&& f) {
        try {
            f();
        } catch (const qm::FileStreamError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { TWFileStream(dir.path() / "none.csv", 0); }),
              "Cannot open file " + (dir.path() / "none.csv").string());
    EXPECT_EQ(message([&] { TWFileStream(target, 3); }), "Cannot open file " + target.string());
    EXPECT_EQ(message([&] { TWFileStream(dir.path() / "no" / "x.csv", TWFileStream::fmCreate); }),
              "Cannot create file " + (dir.path() / "no" / "x.csv").string());
}

TEST(XLSRecordStream, WideStringReplace) {
    struct Case {
        std::u16string src, pat, rep, want;
    };
    const Case cases[] = {
        {u"a.b.c", u".", u",", u"a,b,c"}, {u"aaa", u"aa", u"b", u"ba"}, // left to right, no overlap
        {u"abc", u"", u"x", u"abc"},      {u"金额金额", u"金额", u"", u""},
        {u"", u"a", u"b", u""},           {u"xyz", u"q", u"b", u"xyz"},
    };
    for (const Case& c : cases) EXPECT_EQ(WideStringReplace(c.src, c.pat, c.rep), c.want);
}

} // namespace xls_record_stream_test

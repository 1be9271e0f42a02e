#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXChartsReader.h"

#include "spreadsheet/formats/ooxml/XLSXKeptParts.h"
#include "spreadsheet/formats/ooxml/XLSXReadParts.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::xls {

namespace {

using namespace xlsxin;

// Parts no reader looked at, by where packages keep them: what they hold in words, or nullptr for
// parts every save makes again (theme, calculation chain) and relationships (named with the part
// they belong to). Document properties, the macro project, custom XML and printer settings are
// kept whole (XLSXKeptPartsReader.cpp): named here only when they could not be.
struct UnreadPart {
    const char* Where;
    const char* Loss;
};
constexpr UnreadPart kUnreadParts[] = {
    {"[Content_Types].xml", nullptr},
    {".rels", nullptr},
    {"docProps/thumbnail", "文件的缩略图"},
    {"docProps/", "文档属性"},
    {"/theme/", nullptr},
    {"calcChain.xml", nullptr},
    {"vbaProject", "宏（VBA 工程）"},
    {"customXml/", "自定义 XML 部件"},
    {"printerSettings/", "打印机设置"},
    {"/tables/", "表格（列表）"},
    {"/pivotTables/", "数据透视表"},
    {"/pivotCache/", "数据透视表"},
    {"/slicers/", "切片器"},
    {"/slicerCaches/", "切片器"},
    {"/timelines/", "日程表"},
    {"/timelineCaches/", "日程表"},
    {"/threadedComments/", "批注的回复（线程批注）"},
    {"/persons/", "批注的回复（线程批注）"},
    {"/externalLinks/", "外部链接"},
    {"/queryTables/", "查询表"},
    {"connections.xml", "数据连接"},
    {"/activeX/", "ActiveX 控件"},
    {"/embeddings/", "嵌入对象"},
    {"/dialogsheets/", "对话框工作表"},
    {"/macrosheets/", "宏表"},
    {"/charts/style", "图表样式"},
    {"/charts/colors", "图表样式"},
    {"/charts/", "图表"},
    {"/drawings/", "图形"},
    // Pictures and control properties a drawing or a control passes over are named by their reader.
    {"/media/", nullptr},
    {"/ctrlProps/", nullptr},
    {"/richData/", "单元格中的图片等富数据"},
    {"/revisions/", "修订记录"},
    {"/customProperty", "自定义属性"},
    {"volatileDependencies.xml", nullptr},
};

void NameUnreadParts(const PackageIn& package, TXLSWorkbook& book) {
    XLSPassedOverList kinds;
    // An embedded object's bytes: named already with the sheet whose object list holds them.
    const std::vector<std::string>& losses = book.LoadLosses();
    const bool objectsNamed = std::any_of(losses.begin(), losses.end(), [](const std::string& l) {
        static constexpr std::string_view kTail = "中的嵌入对象未读入";
        return l.size() > kTail.size() && std::string_view(l).substr(l.size() - kTail.size()) == kTail;
    });
    const ZipReader& zip = package.Zip();
    for (size_t i = 0; i < zip.Count(); ++i) {
        const ZipEntryInfo& e = zip.Entry(i);
        if (e.IsFolder() || package.Seen(i)) continue;
        const std::string name = "/" + e.Name;
        const auto* k = std::find_if(std::begin(kUnreadParts), std::end(kUnreadParts),
                                     [&](const UnreadPart& u) { return name.find(u.Where) != std::string::npos; });
        std::string kind = k == std::end(kUnreadParts) ? "部件 " + e.Name
                           : k->Loss                   ? std::string(k->Loss)
                                                       : std::string();
        if (!kind.empty() && !(objectsNamed && kind == "嵌入对象")) kinds.Add(std::move(kind));
    }
    for (const std::string& k : kinds) book.LoadLosses().push_back("文件中的" + k + "未读入");
    if (kinds.More() > 0) book.LoadLosses().push_back(kinds.MoreLine("文件中"));
}

// The parts in their order: the package and workbook relationships, shared strings, the workbook,
// styles, then every sheet with the parts its relationships name.
// The workbook's own theme: kept whole for an .xlsx save, and the colours the cells' theme
// colours stand for (an .xls save writes those colours). A theme with parts of its own (pictures
// in its fills) is not kept: an .xlsx save writes a theme of its own, and the load says so.
void KeepTheme(PackageIn& package, const std::string& part, TXLSWorkbook& book) {
    std::string xml;
    if (part.empty() || !package.ReadPart(part, xml)) return;
    XlsxThemeColors colors = DefaultXlsxTheme();
    try {
        ReadXlsxThemeColors(xml, colors);
    } catch (const std::exception&) {
        book.LoadLosses().push_back("工作簿的主题无法读入，使用默认主题");
        return;
    }
    // The file lists dark 1, light 1, dark 2, light 2; cell styles number them light 1 first.
    static constexpr int kSlot[12] = {1, 0, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11};
    TXLSThemeColors& theme = book.Colors().ThemeColors();
    for (size_t i = 0; i < colors.size(); ++i) {
        const uint32_t c = colors[i];
        theme.SetSlot(kSlot[i], ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16));
    }
    TXLSXRelations rels;
    package.ReadRelations(part, rels);
    if (rels.Count() > 0) {
        book.LoadLosses().push_back("工作簿主题中的图片等部件未读入，保存为 .xlsx 文件时使用默认主题（颜色不变）");
        return;
    }
    XLSKeptPart kept;
    kept.What = XLSKeptPart::Kind::Theme;
    kept.ContentType = part; // named with the other kept parts
    kept.Bytes = std::move(xml);
    book.KeptParts().push_back(std::move(kept));
}

// The theme part of a theme package: the one its theme manager names.
std::string ThemePartOfPackage(PackageIn& package) {
    TXLSXRelations root, manager;
    package.ReadRelations("", root);
    for (int i = 0; i < root.Count(); ++i) {
        if (!EndsWith(root.Item(i).Type, "/officeDocument")) continue;
        package.ReadRelations(root.Item(i).Target, manager);
        for (int k = 0; k < manager.Count(); ++k)
            if (EndsWith(manager.Item(k).Type, "/theme")) return manager.Item(k).Target;
    }
    return "theme/theme/theme1.xml";
}

void LoadPackage(TXLSWorkbook& book, const ZipReader& zip, const XlsxReadOptions& options) {
    PackageIn package(zip, options);
    // The workbook part: from the package relationships, else the usual name.
    std::string bookPart = "xl/workbook.xml";
    {
        TXLSXRelations root;
        package.ReadRelations("", root);
        for (int i = 0; i < root.Count(); ++i)
            if (EndsWith(root.Item(i).Type, "/officeDocument")) {
                bookPart = root.Item(i).Target;
                break;
            }
    }
    TXLSXRelations bookRels;
    package.ReadRelations(bookPart, bookRels);
    std::string stringsPart = Folder(bookPart) + "sharedStrings.xml", stylesPart = Folder(bookPart) + "styles.xml";
    std::string themePart;
    for (int i = 0; i < bookRels.Count(); ++i) {
        if (EndsWith(bookRels.Item(i).Type, "/sharedStrings")) stringsPart = bookRels.Item(i).Target;
        if (EndsWith(bookRels.Item(i).Type, "/styles")) stylesPart = bookRels.Item(i).Target;
        if (EndsWith(bookRels.Item(i).Type, "/theme") && themePart.empty()) themePart = bookRels.Item(i).Target;
    }
    TXLSCalculator& calc = book.Calculator();
    calc.UseInvariantSeparators();
    struct Restore {
        TXLSCalculator& C;
        ~Restore() { C.RestoreSeparators(); }
    } restore{calc};

    SharedStringsReader strings(book);
    strings.Read(package, stringsPart);
    WorkbookReader workbook(book);
    workbook.Read(package, bookPart);
    StylesReader styles(book);
    styles.Read(package, stylesPart);
    XLSReadBudget::Sheets(workbook.Sheets().size());
    IXLSWorkSheets& sheets = book.GetWorksheets();
    for (const SheetEntry& e : workbook.Sheets()) {
        auto sheet = sheets.Add();
        if (!e.Name.empty()) sheet->SetName(e.Name);
    }
    // Hidden once all are there: a sheet is hidden only while another stays visible.
    for (size_t i = 0; i < workbook.Sheets().size(); ++i) {
        IXLSWorksheet* sheet = sheets.RawItem(static_cast<int>(i) + 1);
        if (workbook.Sheets()[i].Visible != 0 && !sheet->SetVisible(workbook.Sheets()[i].Visible))
            book.LoadLosses().push_back("工作表“" + sheet->GetName() + "”的隐藏未读入：工作簿须有一张可见的工作表");
    }
    workbook.AddNames();
    KeepTheme(package, themePart, book);
    SheetReader sheetReader(book, package, strings, styles);
    sheetReader.SetThemePart(std::move(themePart));
    for (size_t i = 0; i < workbook.Sheets().size(); ++i) {
        const TXLSXRelation* rel = bookRels.ById(workbook.Sheets()[i].RelId);
        if (!rel) continue; // the sheet stays empty
        sheetReader.Read(static_cast<int>(i) + 1, rel->Target, EndsWith(rel->Type, "/chartsheet"));
        // Its cells are read; the dialog or the macros it is for have no place in the model.
        if (EndsWith(rel->Type, "/dialogsheet") || EndsWith(rel->Type, "/macrosheet"))
            book.LoadLosses().push_back("工作表“" + sheets.RawItem(static_cast<int>(i) + 1)->GetName() + "”是" +
                                        (EndsWith(rel->Type, "/dialogsheet") ? "对话框工作表" : "宏表") +
                                        "，只读入了其中的单元格");
    }
    strings.Release();
    KeepSlicerCaches(package, bookRels, workbook.SlicerCaches(), book);
    KeepPackageParts(package, book, bookRels);
    NameUnreadParts(package, book);
    package.Budget().ReportCuts(book.LoadLosses());
    const long long count = static_cast<long long>(workbook.Sheets().size());
    if (workbook.FirstSheet() > 0 && workbook.FirstSheet() < count)
        book.SetFirstVisibleTab(static_cast<int>(workbook.FirstSheet()));
    if (workbook.ActiveTab() >= 0 && workbook.ActiveTab() < count)
        sheets.RawItem(static_cast<int>(workbook.ActiveTab()) + 1)->Activate();
}

} // namespace

// ---- public helpers ----------------------------------------------------------------------------

bool KeepXlsTheme(TXLSWorkbook& book, std::string bytes) {
    const size_t kept = book.KeptParts().size();
    try {
        const ZipReader zip(std::move(bytes));
        PackageIn package(zip, XlsxReadOptions{});
        const std::string part = ThemePartOfPackage(package);
        if (zip.Find(part) < 0) throw ZipError("no theme part");
        KeepTheme(package, part, book);
    } catch (const XLSReadRefused&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        book.LoadLosses().push_back("工作簿的主题无法读入，使用默认主题");
        return false;
    }
    // Named as an .xlsx save writes the theme.
    for (size_t i = kept; i < book.KeptParts().size(); ++i) {
        XLSKeptPart& p = book.KeptParts()[i];
        p.Name = "xl/theme/theme1.xml";
        p.ContentType = "application/vnd.openxmlformats-officedocument.theme+xml";
        p.RelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
    }
    return true;
}

std::string XlsThemePackage(const std::string& themeXml) {
    static constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    static constexpr const char* kRels = "http://schemas.openxmlformats.org/package/2006/relationships";
    static constexpr const char* kOffice = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const auto rels = [&](const char* type, const char* target) {
        return std::string(kHead) + "<Relationships xmlns=\"" + kRels + "\"><Relationship Id=\"rId1\" Type=\"" +
               kOffice + type + "\" Target=\"" + target + "\"/></Relationships>";
    };
    const std::pair<const char*, std::string> parts[] = {
        {"[Content_Types].xml",
         std::string(kHead) +
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/theme/theme/themeManager.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.themeManager+xml\"/>"
             "<Override PartName=\"/theme/theme/theme1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/></Types>"},
        {"_rels/.rels", rels("officeDocument", "theme/theme/themeManager.xml")},
        {"theme/theme/themeManager.xml",
         std::string(kHead) + "<a:themeManager xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>"},
        {"theme/theme/theme1.xml", themeXml},
        {"theme/theme/_rels/themeManager.xml.rels", rels("theme", "theme1.xml")},
    };
    MemorySink sink;
    {
        ZipWriter zip(sink);
        zip.SetTimeStamp(0x00210000); // 1980-01-01: the package says nothing of when it was written
        for (const auto& [name, bytes] : parts) {
            zip.BeginEntry(name);
            zip.Write(bytes);
            zip.EndEntry();
        }
        zip.Finish();
    }
    return std::move(sink.Bytes);
}

std::string ResolveXlsxTarget(std::string_view sourcePart, std::string_view target) {
    std::string path;
    if (!target.empty() && target.front() == '/') {
        path = std::string(target.substr(1));
    } else {
        if (!sourcePart.empty() && sourcePart.front() == '/') sourcePart.remove_prefix(1);
        path = Folder(sourcePart) + std::string(target);
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        const std::string seg = path.substr(from, slash - from);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        from = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

namespace {

// One side of a reference: letters then digits, "$" skipped. -1 for a missing part.
bool ParseRefPart(std::string_view s, int32_t& row, int32_t& col) {
    size_t i = 0;
    int64_t c = 0, r = 0;
    bool letters = false, digits = false;
    if (i < s.size() && s[i] == '$') ++i;
    while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
        const char ch = static_cast<char>(s[i] & ~0x20);
        c = c * 26 + (ch - 'A' + 1);
        if (c > ColumnCount) return false;
        letters = true;
        ++i;
    }
    if (i < s.size() && s[i] == '$') ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        r = r * 10 + (s[i] - '0');
        if (r > RowCount) return false;
        digits = true;
        ++i;
    }
    if (i != s.size() || (!letters && !digits)) return false;
    if (digits && r < 1) return false;
    col = letters ? static_cast<int32_t>(c - 1) : -1;
    row = digits ? static_cast<int32_t>(r - 1) : -1;
    return true;
}

} // namespace

bool ParseXlsxRange(std::string_view text, int32_t& row1, int32_t& col1, int32_t& row2, int32_t& col2) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (!ParseRefPart(text, row1, col1) || row1 < 0 || col1 < 0) return false;
        row2 = row1;
        col2 = col1;
        return true;
    }
    int32_t ra, ca, rb, cb;
    if (!ParseRefPart(text.substr(0, colon), ra, ca) || !ParseRefPart(text.substr(colon + 1), rb, cb)) return false;
    if ((ra < 0) != (rb < 0) || (ca < 0) != (cb < 0)) return false;
    row1 = ra < 0 ? 0 : ra;
    row2 = rb < 0 ? MaxRow : rb;
    col1 = ca < 0 ? 0 : ca;
    col2 = cb < 0 ? MaxColumn : cb;
    if (row1 > row2) std::swap(row1, row2);
    if (col1 > col2) std::swap(col1, col2);
    return true;
}

void SplitHeaderFooter(std::string_view text, std::string& left, std::string& centre, std::string& right) {
    left.clear();
    centre.clear();
    right.clear();
    std::string* part = &centre;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            const char m = text[i + 1];
            if (m == 'L' || m == 'C' || m == 'R') {
                part = m == 'L' ? &left : m == 'C' ? &centre : &right;
                ++i;
                continue;
            }
            // Any other code ("&&", "&P", "&\"font\"") stays in the text whole.
            *part += text[i];
            *part += m;
            ++i;
            continue;
        }
        *part += text[i];
    }
}

bool ParseXlsxNumber(std::string_view s, double& v) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    // Most cell values are short decimals ("12.25"): with the digits an exact integer below 2^53
    // and at most 22 of them after the point, one division by an exact power of ten rounds
    // correctly, to the same double the general parser gives.
    {
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        size_t i = 0;
        const bool negative = s[0] == '-';
        if (negative) ++i;
        uint64_t m = 0;
        size_t intDigits = 0, fracDigits = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && intDigits < 19; ++i, ++intDigits)
            m = m * 10 + static_cast<uint64_t>(s[i] - '0');
        bool plain = intDigits > 0;
        if (plain && i < s.size() && s[i] == '.') {
            ++i;
            for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && intDigits + fracDigits < 19; ++i, ++fracDigits)
                m = m * 10 + static_cast<uint64_t>(s[i] - '0');
            plain = fracDigits > 0;
        }
        if (plain && i == s.size() && m <= (uint64_t(1) << 53) && fracDigits <= 22) {
            const double d = static_cast<double>(m) / kPow10[fracDigits];
            v = negative ? -d : d;
            return true;
        }
    }
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    return res.ec == std::errc() && res.ptr == s.data() + s.size() && std::isfinite(v);
}

std::string DecodeXlsxEscapes(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) && hex(s[i + 3]) && hex(s[i + 4]) &&
            hex(s[i + 5]) && s[i + 6] == '_') {
            const uint32_t cp = Hex(s.substr(i + 2, 4), 0xFFFD);
            if (cp == '_') {
                out += '_';
            } else if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else {
                out +=
                    Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp)));
            }
            i += 6;
            continue;
        }
        out += s[i];
    }
    return out;
}

namespace {

// The loader over the archive makeZip opens; every failure becomes the result code.
template <class MakeZip>
int LoadXLSX(TXLSWorkbook& book, uint64_t packedSize, MakeZip makeZip, std::string* error,
             const XlsxReadOptions& options) {
    try {
        if (book.GetWorksheets().GetCount() > 0) throw std::runtime_error("Workbook is not empty");
        const XLSReadAccount account(packedSize);
        const ZipReader zip = makeZip();
        LoadPackage(book, zip, options);
    } catch (const XLSReadRefused& e) {
        if (error) *error = e.what();
        return xlsFileTooLarge;
    } catch (const ZipNotSupported& e) {
        if (error) *error = e.what();
        return xlsFormNotRead;
    } catch (const std::bad_alloc&) {
        // Only large, not damaged.
        if (error) *error = kFileTooLargeMessage;
        return xlsFileTooLarge;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return xlsxDamaged;
    }
    return xlsOk;
}

} // namespace

int LoadXLSXFromBytes(TXLSWorkbook& book, std::string bytes, std::string* error, const XlsxReadOptions& options) {
    const uint64_t packed = bytes.size();
    return LoadXLSX(
        book, packed, [&] { return ZipReader(std::move(bytes), options.MaxEntrySize); }, error, options);
}

int LoadXLSXFromBuffer(TXLSWorkbook& book, FileBuffer bytes, size_t size, std::string* error,
                       const XlsxReadOptions& options) {
    return LoadXLSX(
        book, size, [&] { return ZipReader(std::move(bytes), size, options.MaxEntrySize); }, error, options);
}

int LoadXLSXFromFile(TXLSWorkbook& book, const std::string& fileName, std::string* error,
                     const XlsxReadOptions& options) {
    // A regular file is read whole in one call into memory nobody zeroes first.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "Cannot open file " + fileName;
        return xlsxDamaged;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        FileBuffer buffer;
        size_t got = 0;
        const bool ok = uint64_t(st.st_size) <= SIZE_MAX && ReadRegularFile(fd, size_t(st.st_size), buffer, got);
        ::close(fd);
        if (!ok) {
            if (error) *error = "Cannot read file " + fileName;
            return xlsxDamaged;
        }
        return LoadXLSXFromBuffer(book, std::move(buffer), got, error, options);
    }
    ::close(fd);
    std::ifstream f(fileName, std::ios::binary);
    if (!f) {
        if (error) *error = "Cannot open file " + fileName;
        return xlsxDamaged;
    }
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return LoadXLSXFromBytes(book, std::move(bytes), error, options);
}

} // namespace qm::xls

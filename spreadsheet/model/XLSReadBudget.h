// What reading one workbook file may cost. Both readers keep these budgets as they go, so a small
// hostile file is refused (or its text cut) early instead of costing gigabytes or minutes; a file
// over a budget, or one the memory cannot hold, is "too large", never "damaged".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace qm::xls {

// Results of opening a file besides damage.
enum : int {
    xlsFileTooLarge = -3010, // over a reading budget, or out of memory
    xlsFileChanged = -3011,  // another program changed the file while it was read
    xlsFormNotRead = -3012,  // a sound file in a form the readers don't take (a ZIP64 package)
};

// The reason given for running out of memory while reading.
inline const char* const kFileTooLargeMessage = "文件过大，内存不足，无法读取。";

// A budget the file goes over: the reason in Chinese (the file's name is added by whoever knows it).
class XLSReadRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Work of one kind went over the account's limit: Placed once the message names where.
enum class XLSWorkKind : uint8_t;
class XLSWorkRefused : public XLSReadRefused {
public:
    XLSWorkRefused(const std::string& message, XLSWorkKind kind, bool placed)
        : XLSReadRefused(message), Kind(kind), Placed(placed) {}
    XLSWorkKind Kind;
    bool Placed;
};

// The user cancelled the work in progress (polled as work is charged).
class XLSReadCancelled : public std::runtime_error {
public:
    XLSReadCancelled() : std::runtime_error("cancelled") {}
};

// Cuts a UTF-8 text to what a cell holds (32,767 UTF-16 units), never inside a character; true
// when it was longer.
inline bool CutToCellText(std::string& s) {
    constexpr size_t kMaxUnits = 32767;
    if (s.size() <= kMaxUnits) return false;
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t len = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const size_t u = len == 4 ? 2 : 1;
        if (units + u > kMaxUnits) {
            s.resize(i);
            return true;
        }
        units += u;
        i += len;
    }
    return false;
}

// What a read keeps or walks through, each charged to the read's account under its kind.
enum class XLSReadKind : uint8_t {
    Part,       // bytes inflated from a package part
    Record,     // bytes of .xls records walked
    Text,       // text of cell strings
    Cell,       // cells
    Formula,    // formula texts compiled (weighted: compiling costs more than reading)
    Link,       // hyperlinks with their targets, locations and tips
    Name,       // defined names with their formulas
    Shape,      // shapes: pictures, notes, charts, controls, groups
    CondFormat, // rule formats
    Validation, // data validations
    // Charged after the read, by what keeps the workbook's data on (the account of an import):
    Result, // texts formulas compute
    Grid,   // the rows an import takes: their texts and cells
    Count
};

// Work a read or an import does, counted as bytes are: each step one unit of work that does not
// grow with anything else (a cell a range walk visits, a character a function builds, a name a
// watcher looks up, a row an import makes, a cell a long format is run over).
enum class XLSWorkKind : uint8_t {
    Lookup,  // names and attributes the passed-over watchers look up
    Walk,    // cells a range walk of the formula engine visits
    Build,   // characters text functions build
    Format,  // characters a number format writes for a cell
    Row,     // rows (and row ranges passed over) an import makes
    Compile, // nodes of formula trees compiled or decoded
    Count
};

// The kind in words, for the message that refuses a file.
inline const char* ReadKindName(XLSReadKind kind) {
    static const char* const names[] = {"部件", "记录", "文字",     "单元格",     "公式",         "超链接",
                                        "名称", "图形", "条件格式", "数据有效性", "公式计算结果", "导入的表格数据"};
    static_assert(std::size(names) == size_t(XLSReadKind::Count));
    return names[static_cast<size_t>(kind)];
}

// What one read may cost, whatever the file holds: every byte a reader inflates or walks through
// and everything the model keeps (cells, objects) is charged to the one account of the read in
// progress on this thread. The account allows a fixed multiple of the packed file size plus a
// floor, never more than a ceiling or a share of the machine's memory; its work (steps) a floor and
// a share per byte, never more than a ceiling: a larger file buys neither more memory nor more time
// than a real table needs. A charge over the limit is refused with
// "文件过大" and the kind of what was charged then.
class XLSReadAccount {
public:
    // Set by measurement (ARCHITECTURE.md, "Reading budgets").
    static constexpr uint64_t kMultiple = 48;
    static constexpr uint64_t kFloor = uint64_t(64) << 20;
    // What a cell costs the store (the 32-byte cell and its share of the row directory).
    static constexpr uint64_t kCellCost = 34;
    // What a compiled formula costs per byte of its text (its tree: a node of about 100 bytes
    // for every few characters).
    static constexpr uint64_t kFormulaWeight = 16;
    // What any object (link, note, shape, rule, name, ...) costs besides its text.
    static constexpr uint64_t kObjectCost = 96;
    // What a node of a formula tree a read keeps costs (with the reference it may hold).
    static constexpr uint64_t kNodeCost = 128;
    // Work: a floor every file may use and a share per packed byte, both in steps.
    static constexpr uint64_t kWorkFloor = uint64_t(60) << 20;
    static constexpr uint64_t kWorkPerByte = 8;
    // Ceilings of memory and of work whatever the file's size: what a real table needs, no more
    // (the values and why are in XLSReadBudget.cpp). Tests and measurements may move them.
    static uint64_t& Ceiling();
    static uint64_t& WorkCeiling();
    // Steps the formula compiler charges for each node of a tree it builds.
    static const uint64_t kCompileStepsPerNode;

    // The limit for a file of that packed size: the multiple plus the floor, at most the ceiling
    // and half the machine's memory.
    static uint64_t LimitFor(uint64_t packedSize) {
        const uint64_t floor = Floor();
        const uint64_t scaled =
            packedSize > (UINT64_MAX - floor) / kMultiple ? UINT64_MAX : packedSize * kMultiple + floor;
        const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
        const uint64_t share = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) / 2 : scaled;
        return std::min({scaled, std::max(floor, Ceiling()), share});
    }

    // The work limit: the floor plus the share, at most the ceiling (never below the floor).
    static uint64_t WorkLimitFor(uint64_t packedSize) {
        const uint64_t floor = WorkFloor();
        const uint64_t ceiling = std::max(floor, WorkCeiling());
        return packedSize > (ceiling - floor) / kWorkPerByte ? ceiling : floor + packedSize * kWorkPerByte;
    }

    // Opens the account of a read for the calling thread. A read inside a read (a package held in
    // a package) charges the outer account.
    explicit XLSReadAccount(uint64_t packedSize) : FLimit(LimitFor(packedSize)), FWorkLimit(WorkLimitFor(packedSize)) {
        if (!Slot()) {
            Slot() = this;
            FInstalled = true;
        }
    }
    ~XLSReadAccount() {
        if (FInstalled) Slot() = nullptr;
    }
    XLSReadAccount(const XLSReadAccount&) = delete;
    XLSReadAccount& operator=(const XLSReadAccount&) = delete;

    // The floor in force: kFloor, unless a test under a sanitizer (where every byte read costs
    // many times more) lowers it to flood its files with less.
    static uint64_t& Floor() {
        static uint64_t floor = kFloor;
        return floor;
    }

    // The work floor in force: kWorkFloor, unless a test lowers it to reach it with small files.
    static uint64_t& WorkFloor() {
        static uint64_t floor = kWorkFloor;
        return floor;
    }

    // The account of the read in progress on this thread; nullptr outside a read.
    static XLSReadAccount* Current() { return Slot(); }
    // Charges the current account, when there is one.
    static void Spend(uint64_t bytes, XLSReadKind kind) {
        if (XLSReadAccount* a = Slot()) a->Charge(bytes, kind);
    }
    // An object with its texts.
    static void SpendObject(XLSReadKind kind, size_t textBytes = 0) { Spend(kObjectCost + textBytes, kind); }
    // A text the model keeps, charged under kind with what keeping it costs besides its bytes, and
    // handed back. For texts a reader keeps apart from the part or record they were read in,
    // above all a copy for each of many objects naming one text (a note's author, a control's
    // part, a link's tip).
    template <class Text>
    static Text Kept(XLSReadKind kind, Text text, uint64_t besides = 0) {
        Spend(besides + text.size() * sizeof(typename Text::value_type), kind);
        return text;
    }

    // detail (a part's name) is named with the kind when the charge is refused.
    void Charge(uint64_t bytes, XLSReadKind kind, std::string_view detail = {}) {
        FUsed += bytes;
        FByKind[static_cast<size_t>(kind)] += bytes;
        if (FUsed > FLimit || FUsed < bytes) Refuse(kind, detail);
    }
    // Work of that kind; over the limit it is refused as Refuse() does, with the work named.
    void Work(uint64_t steps, XLSWorkKind kind) {
        FWork += steps;
        FWorkByKind[static_cast<size_t>(kind)] += steps;
        if (FWork > FWorkLimit || FWork < steps) RefuseWork(kind);
        if (FCancel && (FWork >> kPollShift) != FPolled) {
            FPolled = FWork >> kPollShift;
            if (FCancel()) throw XLSReadCancelled();
        }
    }
    // Asked every few thousand steps whether the user cancelled (true: XLSReadCancelled is thrown
    // from the work in progress, a long formula's too).
    void SetCancel(std::function<bool()> cancelled) {
        FCancel = std::move(cancelled);
        FPolled = FWork >> kPollShift;
    }
    // Charges the current account with work, when there is one.
    static void Step(uint64_t steps, XLSWorkKind kind) {
        if (XLSReadAccount* a = Slot()) a->Work(steps, kind);
    }
    uint64_t Work() const { return FWork; }
    uint64_t Work(XLSWorkKind kind) const { return FWorkByKind[static_cast<size_t>(kind)]; }
    uint64_t WorkLimit() const { return FWorkLimit; }
    // Whoever does the work may name where it is (a formula's sheet and cell) for the refusal.
    void SetWorkPlace(std::string place) { FWorkPlace = std::move(place); }
    uint64_t Used() const { return FUsed; }
    uint64_t Used(XLSReadKind kind) const { return FByKind[static_cast<size_t>(kind)]; }
    uint64_t Limit() const { return FLimit; }

    [[noreturn]] void Refuse(XLSReadKind kind, std::string_view detail) const {
        const uint64_t mb = std::max<uint64_t>(1, FLimit >> 20);
        throw XLSReadRefused("文件过大：其中的" + std::string(ReadKindName(kind)) +
                             (detail.empty() ? std::string() : "“" + std::string(detail) + "”") +
                             "超出了读取上限（按文件大小最多读入 " + std::to_string(mb) + " MB），无法读取。");
    }

    [[noreturn]] void RefuseWork(XLSWorkKind kind) const {
        static const char* const names[] = {"名称查找", "公式计算", "公式计算", "数字格式", "导入的行", "公式"};
        static_assert(std::size(names) == size_t(XLSWorkKind::Count));
        const std::string place = FWorkPlace.empty() ? std::string() : "（" + FWorkPlace + "）";
        throw XLSWorkRefused("文件过大：" + std::string(names[static_cast<size_t>(kind)]) + place +
                                 "超出了计算上限（最多 " + std::to_string(FWorkLimit) + " 步），无法读取。",
                             kind, !FWorkPlace.empty());
    }

private:
    static XLSReadAccount*& Slot() {
        static thread_local XLSReadAccount* current = nullptr;
        return current;
    }
    uint64_t FLimit;
    uint64_t FUsed = 0;
    uint64_t FByKind[size_t(XLSReadKind::Count)] = {};
    uint64_t FWorkLimit;
    uint64_t FWork = 0;
    uint64_t FWorkByKind[size_t(XLSWorkKind::Count)] = {};
    std::string FWorkPlace;
    static constexpr int kPollShift = 14;
    std::function<bool()> FCancel;
    uint64_t FPolled = 0;
    bool FInstalled = false;
};

class XLSReadBudget {
public:
    // Shared strings, whatever their text (each costs the table a slot).
    static constexpr uint64_t kStrings = uint64_t(1) << 21;
    // Formatted runs of one string (a BIFF string holds at most 65,535).
    static constexpr uint64_t kRunsPerString = 65535;
    // Sheets of a workbook.
    static constexpr uint32_t kSheets = 1024;
    // Fonts, number formats and cell formats (with named styles) a file may list.
    static constexpr uint32_t kFonts = 65536, kNumberFormats = 65536, kCellFormats = 65536;

    void Text(size_t bytes) {
        FText += bytes;
        XLSReadAccount::Spend(bytes, XLSReadKind::Text);
    }
    void Strings(uint64_t count) {
        if (count > kStrings) throw XLSReadRefused("文件中的字符串过多（超过 2,097,152 个），无法读取。");
    }
    static void Runs(uint64_t count) {
        if (count > kRunsPerString) throw XLSReadRefused("文件中一段文字的格式段过多（超过 65,535 个），无法读取。");
    }
    static void Sheets(uint64_t count) {
        if (count > kSheets) throw XLSReadRefused("文件中的工作表过多（超过 1,024 个），无法读取。");
    }
    static void Fonts(uint64_t count) {
        if (count > kFonts) throw XLSReadRefused("文件中的字体过多（超过 65,536 个），无法读取。");
    }
    static void NumberFormats(uint64_t count) {
        if (count > kNumberFormats) throw XLSReadRefused("文件中的数字格式过多（超过 65,536 个），无法读取。");
    }
    static void CellFormats(uint64_t count) {
        if (count > kCellFormats) throw XLSReadRefused("文件中的单元格格式过多（超过 65,536 个），无法读取。");
    }
    // The bytes of a cell's text worth keeping while it is read (the rest is cut).
    static constexpr size_t kCellTextBytes = size_t(32767) * 3 + 3;

    // A cell text cut to the cell's limit: named once per sheet in the load losses.
    void TextCut(const std::string& sheet) {
        if (std::find(FCutSheets.begin(), FCutSheets.end(), sheet) == FCutSheets.end()) FCutSheets.push_back(sheet);
    }
    // The load losses for the texts cut.
    void ReportCuts(std::vector<std::string>& losses) const {
        for (const std::string& s : FCutSheets)
            losses.push_back((s.empty() ? std::string("文件中") : "工作表“" + s + "”中") +
                             "超过 32,767 个字符的文字已截断为 32,767 个字符");
    }

private:
    uint64_t FText = 0;
    std::vector<std::string> FCutSheets;
};

} // namespace qm::xls

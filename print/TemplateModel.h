#pragma once
// The current template: field rows, print settings, offsets, currency, category and name.
// The template editor holds one instance and its widgets are views on it; the print engine,
// the printer set-up and the page builders read this model, never widgets.
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// Column indexes of a field row, in the order of the stored heading.
enum FieldColumn : int {
    fcIndex = 0,     // 序号
    fcName = 1,      // 打印项目
    fcPrint = 2,     // 是否打印: "打印" / "不打印"
    fcLeft = 3,      // 距左端, 0.1 mm
    fcTop = 4,       // 距上端, 0.1 mm
    fcWidth = 5,     // 宽度, 0.1 mm
    fcSpacing = 6,   // 间距, 0.1 mm
    fcFontSize = 7,  // 字号, points
    fcFontName = 8,  // 字体
    fcAutoShrink = 9 // 自动缩小: "是" / "否"
};
inline constexpr int kFieldColumnCount = 10;

// The heading line as stored in row 0 of the editor's grid.
inline const QString kFieldHeading =
    QStringLiteral("序号,打印项目,是否打印,距左端,距上端,宽度,间距,字号,字体,自动缩小");

// One row of a template's field table: ten text items.
struct TTemplateFieldRow {
    std::array<QString, kFieldColumnCount> Items;

    const QString& operator[](int col) const { return Items[static_cast<size_t>(col)]; }
    QString& operator[](int col) { return Items[static_cast<size_t>(col)]; }
    QString Name() const { return Items[fcName]; }
    bool Printed() const { return Items[fcPrint] == QStringLiteral("打印"); }
    bool AutoShrink() const { return Items[fcAutoShrink] == QStringLiteral("是"); }
    // Numeric cell; ok=false when the text is no decimal integer.
    int Int(int col, bool* ok = nullptr) const { return Items[static_cast<size_t>(col)].trimmed().toInt(ok); }
    bool operator==(const TTemplateFieldRow&) const = default;
};

// Section "打印设置" of a template's settings file.
struct TemplatePrintSettings {
    int OffsetX = 0;                             // 左右整体偏移
    int OffsetY = 0;                             // 上下整体偏移
    QString PrinterName;                         // 打印机名称
    QString CurrencySign = QStringLiteral("￥"); // 货币符号
    QString CurrencyName;                        // 货币名称
    int FeedDirection = 0;                       // 进纸方向: 0 横向进纸, 1 纵向进纸
    int PaperSize = 0;                           // 纸张尺寸: 0 A4, 1 A3, 2 默认, 3 其他
    QString OtherPaper;                          // 其他纸张索引: "code-name"
    bool ShowBackPicture = true;                 // 预览是否显示背景图片
    QString BackPictureFile;                     // 背景图片文件名 (inside the template folder)
    bool operator==(const TemplatePrintSettings&) const = default;
};

class TemplateModel {
public:
    QString Name;     // template name (also its file name stem)
    int Category = 0; // index into BillCategories
    TemplatePrintSettings Print;

    // Data rows 1..n are Rows[0..n-1]; row 0 is the heading.
    std::vector<TTemplateFieldRow> Rows;

    int RowCount() const { return static_cast<int>(Rows.size()); }
    // 1-based index of the first row whose 打印项目 equals name; 0 when absent.
    int FindFieldRow(const QString& name) const {
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i].Items[fcName] == name) return static_cast<int>(i) + 1;
        return 0;
    }
    // Row by grid index: 0 gives the heading row (never "打印", so nothing draws for it).
    TTemplateFieldRow Row(int gridIndex) const {
        if (gridIndex >= 1 && gridIndex <= RowCount()) return Rows[static_cast<size_t>(gridIndex - 1)];
        return HeadingRow();
    }
    static TTemplateFieldRow HeadingRow() {
        TTemplateFieldRow r;
        const QStringList h = kFieldHeading.split(QLatin1Char(','));
        for (int i = 0; i < kFieldColumnCount; ++i) r.Items[static_cast<size_t>(i)] = h[i];
        return r;
    }
    void Renumber() {
        for (size_t i = 0; i < Rows.size(); ++i) Rows[i].Items[fcIndex] = QString::number(i + 1);
    }
};

#pragma once
// The envelope and waybill pages' print side: their values as plain structs, the two builders,
// their record lines, batch rows and print pages, shaped like the cheque's (PageBuilders,
// PrintPages) so that the print road, the preview and the data window treat them alike.
#include "mainwindow/PrintPages.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

class TemplateModel;
namespace qm {
class Canvas;
}

// The envelope page (信封类).
struct LetterValues {
    QString RecipientZip;                                        // EdtLetterSxrZip
    QString RecipientProvince, RecipientCity, RecipientDistrict; // EdtLetterSxrSs / Ds / Qx
    QString RecipientAddress;                                    // EdtLetterSxrAdd
    QString RecipientUnit;                                       // CmbLetterSxrDw
    QString Recipient;                                           // CmbLetterSxrXm
    QString Department;                                          // CmbLetterSxrBm
    QString FormOfAddress;                                       // CmbLetterSxrCw
    QString ClosingWord;                                         // CmbLetterSxrSy
    QString SenderUnit;                                          // CmbLetterJxrDw
    QString Sender;                                              // CmbLetterJxrMc
    QString SenderProvince, SenderCity, SenderDistrict, SenderAddress;
    QString SenderZip; // EdtLetterJxrZip
    QString Message;   // MmLetterLy
};

// The waybill page (快递单类).
struct EmsValues {
    struct Party {
        QString Name, Unit, Phone, Mobile, Zip;
        QString Province, City, District, Address;
    };
    Party Sender;       // CmbEmsJjrXm, CmbEmsJjDwMc, EdtEmsJjDw...
    Party Recipient;    // CmbEmsSjrXm, CmbEmsSjDwMc, EdtEmsSjDw...
    QString From, To;   // EdtEmsFrom, EdtEmsTo
    QDate Date;         // DTPickerEms
    int DateFormat = 0; // stEmsDateType's Tag: 0 y m d, 1 yyyy-mm-dd, 2 y年m月d日, 3 m d
    QString SenderSignature, HandlerSignature, BillNo; // EdtEmsJjrQm, EdtEmsJbrQm, EdtEmsNo
    QString Goods, Message;                            // CmbEmsWP, CmbEmsLY
    QString Length, Width, Height, VolumeWeight, Count, Weight;
    QString Postage, Freight, UrgentFee, InsuranceFee, TotalFee;
    bool SplitSenderAddress = false;    // ChbEmsFgPrnJjDwAddress
    bool SplitRecipientAddress = false; // ChbEmsFgPrnSjDwAddress
    std::array<bool, 10> Marks{};       // ChbEms1..9 checked (index 1..9)
    std::array<QString, 10> MarkCaptions;
    // The caption of the first checked mark of group 1..3; empty when none is checked.
    QString GroupMark(int group) const;
};

// The marks of each group: boxes 1-2, 3-5, 6-9.
inline constexpr int kEmsGroupFirst[4] = {0, 1, 3, 6};
inline constexpr int kEmsGroupLast[4] = {0, 2, 5, 9};

// The envelope address as printed: province, city/county, district and street, blank-separated.
QString LetterAddressText(const QString& province, const QString& city, const QString& district,
                          const QString& address);
// The waybill date in one of its four print formats, as text (formats 0 and 3 print in parts).
QString EmsDateText(const QDate& date, int format);

void DrawLetter(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const LetterValues& v);
void DrawEms(qm::Canvas& Canvas, bool ToPrinter, const TemplateModel& Template, const EmsValues& v);

PrintedFormRecord LetterPrintedForm(const LetterValues& v, const QString& templateName,
                                    const QDateTime& now = QDateTime::currentDateTime());
PrintedFormRecord EmsPrintedForm(const EmsValues& v, const QString& templateName,
                                 const QDateTime& now = QDateTime::currentDateTime());

namespace qm {

// Batch rows: the envelope's "邮编,省,市县,区,地址,单位名称,部门,收信人,称谓,收件语" and the waybill's
// 28 columns (TskHeader).
QStringList LetterTskFields(const LetterValues& v);
void LoadLetterTskFields(const QStringList& fields, LetterValues& v);
QStringList EmsTskFields(const EmsValues& v);
// Mark columns check the box of their group whose caption is the column's trimmed text; the
// group's other boxes are cleared.
void LoadEmsTskFields(const QStringList& fields, EmsValues& v);

// The envelope: no number, no checks.
class LetterPrintPage : public ValuesPrintPage<LetterValues> {
public:
    PrintKind Kind() const override { return {}; }
    void DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const LetterValues& v) override;
    PrintedFormRecord RecordOf(const LetterValues& v, const QString& name, const TemplateModel& m,
                               bool inBatch) override;
    void RowInto(const QStringList& fields, LetterValues& v) override;
    QStringList RowFields(const LetterValues& v) const override;
};

// The waybill: its number (EdtEmsNo) steps per printed waybill.
class EmsPrintPage : public ValuesPrintPage<EmsValues> {
public:
    PrintKind Kind() const override { return {}; }
    void DrawValues(Canvas& canvas, bool toPrinter, const TemplateModel& m, const EmsValues& v) override;
    PrintedFormRecord RecordOf(const EmsValues& v, const QString& name, const TemplateModel& m, bool inBatch) override;
    void RowInto(const QStringList& fields, EmsValues& v) override;
    QStringList RowFields(const EmsValues& v) const override;
};

} // namespace qm

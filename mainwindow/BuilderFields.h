#pragma once
// What the page builders share: rows looked up by field name, drawn only when marked "打印".
#include "print/PrintEngine.h"
#include "print/ShareU.h"
#include "print/TemplateModel.h"

namespace qm {

// The builders' texts are UTF-8 literals of the source.
inline QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Points the field printers at the template for the time of one builder.
class BuilderFields {
public:
    BuilderFields(qm::Canvas& c, bool toPrinter, const TemplateModel& t)
        : c_(c), p_(toPrinter), t_(t), old_(PrintTemplate()) {
        SetPrintTemplate(&t);
    }
    ~BuilderFields() { SetPrintTemplate(old_); }
    BuilderFields(const BuilderFields&) = delete;
    BuilderFields& operator=(const BuilderFields&) = delete;

    int Row(const QString& name) const { return t_.FindFieldRow(name); }
    // The row of a printed field; 0 when absent or not printed.
    int On(const QString& name) const {
        const int r = Row(name);
        return r > 0 && t_.Row(r).Printed() ? r : 0;
    }
    int Width(int row) const { return GetTemplateFieldValue(QStringLiteral("Width"), row); }

    void InWidth(const QString& name, const QString& text) {
        if (const int r = On(name)) PrintTextFieldInWidth(c_, p_, text, r);
    }
    void Spaced(const QString& name, const QString& text) {
        if (const int r = On(name)) PrintTextField(c_, p_, text, r);
    }
    void Amount(const QString& name, const QString& amount, bool asWords) {
        if (const int r = On(name)) PrintAmountField(c_, p_, amount, r, asWords);
    }
    void Date(const QString& name, const QString& date, bool inWords) {
        if (const int r = On(name)) PrintDateField(c_, p_, date, r, inWords, false);
    }

    qm::Canvas& c_;
    bool p_;
    const TemplateModel& t_;
    const TemplateModel* old_;
};

} // namespace qm

#pragma once
// A print page over values and a template held by the caller, the way a page of the main window
// answers the print road, for printing without a window.
#include "mainwindow/PrintPages.h"
#include "print/TemplateModel.h"

namespace qmtest {

template <class Page, class Values>
class HeldPrintPage : public Page {
public:
    HeldPrintPage(Values& values, const TemplateModel& model) : v_(values), m_(model) {}
    Values Current() const override { return v_; }
    void Show(const Values& v) override { v_ = v; }
    QString TemplateName() const override { return m_.Name; }
    const TemplateModel& PrepareTemplate() override { return m_; }
    void SetBillNumber(const QString& n) override {
        if constexpr (requires { v_.BillNo = n; }) v_.BillNo = n;
    }

private:
    Values& v_;
    const TemplateModel& m_;
};

using HeldChequePage = HeldPrintPage<qm::ChkPrintPage, ChkValues>;

} // namespace qmtest

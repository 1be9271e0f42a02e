#pragma once
// The cheque the outside print tests print, and the first word each printed field starts with.
#include "mainwindow/PageBuilders.h"

namespace qmtest {

inline ChkValues SampleCheque() {
    ChkValues v;
    v.Date = QStringLiteral("2024-03-20");
    v.Payee = QStringLiteral("上海某某贸易有限公司");
    v.Amount = QStringLiteral("1234.56");
    v.Usage = QStringLiteral("货款");
    v.MoreInfo = QStringLiteral("附言");
    v.Password = QStringLiteral("12345678");
    v.PayerName = QStringLiteral("某某实业公司");
    v.PayerBank = QStringLiteral("工商银行上海分行");
    v.PayerAccount = QStringLiteral("1001234567890");
    v.BankId = QStringLiteral("102290012345");
    v.BillNo = QStringLiteral("10203040");
    v.PrintStub = true;
    v.StubUsage = QStringLiteral("备用金");
    return v;
}

} // namespace qmtest

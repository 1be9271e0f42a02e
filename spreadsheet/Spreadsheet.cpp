/*
 * A thin front over the workbook library. It maps the loader's integer result to OpenFailure,
 * hands out a workbook only when it opened, saves in the chosen format and reports either the
 * losses or the error, and passes value formatting through to the text helpers.
 */
#include "spreadsheet/Spreadsheet.h"

#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSDecrypt.h"
#include "spreadsheet/formats/text/XLSNumberText.h"
#include "spreadsheet/formats/text/XLSShownText.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSWorkbook.h"

namespace qm::xls {

namespace {

OpenFailure FailureOf(int result) {
    switch (result) {
    case xlsOk: return OpenFailure::None;
    case xlsDecryptNoPassword: return OpenFailure::NoPassword;
    case xlsDecryptWrongPassword: return OpenFailure::WrongPassword;
    case xlsDecryptPasswordTooLong: return OpenFailure::PasswordTooLong;
    case xlsDecryptUnknownMethod: return OpenFailure::UnknownEncryption;
    case xlsFileTooLarge: return OpenFailure::TooLarge;
    case xlsFileChanged: return OpenFailure::Changed;
    case xlsBiffNotSupported: return OpenFailure::FormatNotSupported;
    case xlsFormNotRead: return OpenFailure::FormNotRead;
    // Any result not listed above becomes Unreadable.
    default: return OpenFailure::Unreadable;
    }
}

} // namespace

// True only for the four password and encryption failures.
bool IsProtected(OpenFailure failure) {
    return failure == OpenFailure::NoPassword || failure == OpenFailure::WrongPassword ||
           failure == OpenFailure::PasswordTooLong || failure == OpenFailure::UnknownEncryption;
}

OpenedWorkbook OpenWorkbook(const std::string& fileName, const std::string& password) {
    OpenedWorkbook r;
    auto book = TXLSWorkbook::Create();
    const int result = LoadWorkbookFromFile(*book, fileName, &r.Reason, password, nullptr);
    r.Failure = FailureOf(result);
    // A workbook that failed may hold part of the file: it is not handed out.
    if (r.Failure == OpenFailure::None) r.Book = std::move(book);
    return r;
}

bool ReadsXls() { return HasBiffLoader(); }

const char* XlsNotSupportedMessage() { return kBiffNotSupportedMessage; }

SavedWorkbook SaveWorkbook(TXLSWorkbook& book, const std::string& fileName, bool xlsx) {
    SavedWorkbook r;
    // Losses are read only after a successful save, and Error only after a failed one.
    r.Ok = book.SaveAsFormat(fileName, xlsx ? xlsFormatXLSX : xlsFormatBIFF8) == xlsOk;
    if (r.Ok) r.Losses = book.GetSaveLosses();
    else r.Error = book.GetLastSaveError();
    return r;
}

std::string ShownText(const XLSVariant& value) { return ValueToText(value, true); }

std::string FormattedText(const XLSVariant& value, const std::string& numberFormat, bool date1904) {
    // Only the Text member of the formatting result is kept.
    return CellShownText(value, numberFormat, date1904).Text;
}

} // namespace qm::xls

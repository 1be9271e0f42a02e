#include "spreadsheet/formats/biff/XLSRecordStream.h"
#include "spreadsheet/model/XLSBlob.h"

// Protected workbooks are not opened yet: every method is unknown.
int TXLSReadStream::SetupDecryption(const TXLSBlob& FilePass) {
    StopDecryption();
    return FilePass.GetDataLength() < 2 ? -1001 : -1002;
}

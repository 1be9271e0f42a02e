// The data window over the real main window as its host: saved tables refill the page's lists at once.
#include "data/FrmData.h"
#include "data/TextTable.h"
#include "mainwindow/Unit1.h"
#include "tests/common/Controls.h"
#include "tests/data/DataFixture.h"

#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>

using namespace qmtest;

namespace {
class MainWindowFollowsTest : public DataFixture {
protected:
    // FrmData points at a window on the test's stack, so it is cleared before that window goes.
    void TearDown() override {
        FrmData = nullptr;
        DataFixture::TearDown();
    }
};

QStringList Items(QComboBox* c) {
    QStringList s;
    for (int i = 0; i < c->count(); ++i) s.append(c->itemText(i));
    return s;
}
} // namespace

TEST_F(MainWindowFollowsTest, SavedTablesRefillTheActivePagesLists) {
    TForm1 f;
    TFrmData data;
    FrmData = &data;
    data.Host = &f;
    data.ShowModalHook = [](TFrmData& d) {
        d.BtnNewClick();
        // Fills column 1 of the new row with the usage text, then saves; the save must refill
        // CmbChkUsage at once.
        d.SgData->SetCell(d.SgData->Row(), 1, Q("新 用途"));
        d.BtnSaveGridClick();
        return 0;
    };
    data.LoadUsageGrid();
    data.setWindowTitle(Q("用途数据"));
    data.ShowModal();
    EXPECT_TRUE(Items(Ctl<QComboBox>(f, "CmbChkUsage")).contains(Q("新 用途")));

    data.ShowModalHook = [](TFrmData& d) {
        d.BtnNewClick();
        d.SgData->SetCell(d.SgData->Row(), 1, Q("新单位"));
        // Grid columns 1 and 3 land in fields 0 and 2 of the 14-field line appended to KhdwList,
        // as the last check shows.
        d.SgData->SetCell(d.SgData->Row(), 3, Q("8888"));
        d.BtnSaveGridClick();
        return 0;
    };
    data.LoadKhdwGrid();
    data.ShowModal();
    EXPECT_TRUE(Items(Ctl<QComboBox>(f, "CmbChkSkr")).contains(Q("新单位")));
    EXPECT_EQ(KhdwList.last(),
              qm::TextTableLine({Q("新单位"), QString(), Q("8888"), QString(), QString(), QString(), QString(),
                                 QString(), QString(), QString(), QString(), QString(), QString(), QString()}));
}

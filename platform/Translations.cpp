#include "platform/Translations.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QTranslator>
#include <QTreeView>

namespace qm {

namespace {

// Texts Qt's Chinese catalogue lacks or says otherwise than a Chinese desktop does: the file type
// column names folders and drives under a context of its own, and the size column is "大小" (the
// catalogue's "体积" is a body's volume). Installed after the catalogue, so asked first.
class MissingQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        static const struct {
            const char* context;
            const char* en;
            const char* zh;
        } kTexts[] = {{"QAbstractFileIconProvider", "Folder", "文件夹"},
                      {"QAbstractFileIconProvider", "Drive", "驱动器"},
                      {"QAbstractFileIconProvider", "File", "文件"},
                      {"QAbstractFileIconProvider", "Alias", "快捷方式"},
                      {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
                      {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
                      {"QFileSystemModel", "Size", "大小"}};
        // The older provider's context carries the same texts.
        const char* ctx = qstrcmp(context, "QFileIconProvider") == 0 ? "QAbstractFileIconProvider" : context;
        for (const auto& t : kTexts)
            if (qstrcmp(ctx, t.context) == 0 && qstrcmp(source, t.en) == 0) return QString::fromUtf8(t.zh);
        return {};
    }
};

// The detail view of Qt's file dialog: 大小, 类型 and 修改日期 as wide as what they show.
class FileDialogColumns final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched)) FitFileDialogColumns(*dialog);
        return false;
    }
};

} // namespace

void FitFileDialogColumns(QFileDialog& dialog) {
    for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
        QHeaderView* h = view->header();
        for (int c = 1; c < h->count(); ++c) h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
}

bool InstallQtChineseTranslations() {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    if (qobject_cast<QApplication*>(app)) app->installEventFilter(new FileDialogColumns(app));
    auto* translator = new QTranslator(app);
    // "qt_zh_CN" pulls in the module files (qtbase_zh_CN ...) beside it.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const bool loaded =
        translator->load(QStringLiteral("qt_zh_CN"), dir) || translator->load(QStringLiteral("qtbase_zh_CN"), dir);
    const bool installed = loaded && QCoreApplication::installTranslator(translator);
    if (!loaded) delete translator;
    QCoreApplication::installTranslator(new MissingQtTexts(app));
    return installed;
}

} // namespace qm

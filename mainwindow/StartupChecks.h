#pragma once
// Checks made before the main window exists: where the program runs from and whether the
// user's rights suffice; and the program's fixed date and time formats.
#include <QString>

namespace qm {

// The program's date and time formats, in its own notation (m = month, n = minute), fixed at
// start-up whatever the system's regional settings say.
inline const QString ShortDateFormat = QStringLiteral("yyyy-mm-dd");
inline const QString LongTimeFormat = QStringLiteral("hh:nn:ss");
inline constexpr QChar DateSeparator = u'-';
inline constexpr QChar TimeSeparator = u':';
// The same formats in Qt's notation, for QDate/QTime::toString.
inline const QString QtShortDateFormat = QStringLiteral("yyyy-MM-dd");
inline const QString QtLongTimeFormat = QStringLiteral("hh:mm:ss");

inline const QString ApplicationTitle = QStringLiteral("Qilmora银行票据支票打印软件");

inline const QString RunFromTempMessage = QStringLiteral("请先把压缩文件解压到一个文件夹里后再运行软件");
inline const QString RunFromDesktopMessage =
    QStringLiteral("不要直接把程序文件复制到桌面上，请把软件相关的文件保存在一个单独的文件夹里使用");
inline const QString NoAdminRightsMessage = QStringLiteral(
    "你的系统是Windows "
    "2000、XP、2003、VISTA系列\r\n\r\n但当前登录Windows系统的用户账号没有管理员权限，所以无法使用软件！");

// The message refusing to run from AppDir, or empty when the program may run there. Refused:
// a folder an archive manager unpacked into below the temporary folder (the program was started
// from inside an archive), a folder the program can't write its settings into, and a folder below
// the desktop folder (leading characters compared without regard to letter case). Any other folder
// below the temporary folder is an ordinary one (a checkout or a copy in /tmp). A folder that holds
// the home folder (a desktop folder equal to the home folder, "/" for an unknown desktop) refuses
// nothing, or every install would be refused.
// A folder that can't be written is named with its reason (WriteWhy) first, then the hint for an
// archive opened in place.
QString StartLocationProblem(const QString& appDir, const QString& tempDir, const QString& desktopDir,
                             const QString& homeDir, bool appDirWritable = true, const QString& writeWhy = QString());
QString ReadOnlyFolderMessage(const QString& appDir, const QString& why);

// Whether a folder name is one an archive manager unpacks a started file into.
bool IsArchiveManagerFolder(const QString& name);

// StartLocationProblem for the program's own folders; shows the message (warning) and returns
// false when the program must end.
bool CheckStartLocation();

// Whether this system asks for administrator rights at all: only the NT-family desktop did; on
// Linux a user account needs no special rights to run the program.
bool AdminRightsCheckApplies();

// Shows the refusal and returns false when the check applies and the user lacks the rights.
bool CheckAdminRights();

} // namespace qm

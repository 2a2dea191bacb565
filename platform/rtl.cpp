/*
 * Thin helpers over Qt for numbers, dates and files. StrToInt parses by hand, so only leading
 * blanks, one sign and decimal digits are accepted. MapDrivePath rewrites an A: path into a folder
 * of this system.
 */
#include "platform/rtl.h"

#include "platform/exceptions.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <limits>

namespace rtl {

QString IntToStr(std::int32_t value)
{
    return QString::number(value);
}

// The digits build up in 64 bits and the sign is applied last. "-2147483648" gives 2147483648,
// then its negative, which fits. "2147483648" stays positive, goes over the 32-bit maximum at the
// last check and throws. Trailing blanks are not digits and throw.
std::int32_t StrToInt(const QString& text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == n)
        throw platform::EConvertError::notAnInteger(text);
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            throw platform::EConvertError::notAnInteger(text);
        value = value * 10 + (c.unicode() - u'0');
        // Stopping just past 2147483648 keeps a long run of digits from overflowing the 64-bit
        // sum.
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            throw platform::EConvertError::notAnInteger(text);
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        throw platform::EConvertError::notAnInteger(text);
    return std::int32_t(value);
}

QString TodayText()
{
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
}

bool FileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool DirectoryExists(const QString& path)
{
    return QFileInfo(path).isDir();
}

bool CreateDir(const QString& path)
{
    return QDir().mkdir(path);
}

QString ProgramFolder()
{
    const QString folder = QCoreApplication::applicationDirPath();
    return folder.isEmpty() ? QString() : folder + u'/';
}

QString MapDrivePath(const QString& drivePath)
{
    QString path = drivePath;
    path.replace(u'\\', u'/');
    // With the variable unset, a:\100dozi.txt becomes "a:/100dozi.txt", its rest is
    // "/100dozi.txt", and the result is "/media/floppy0/100dozi.txt".
    if (path.size() >= 2 && path[1] == u':' && path[0].toLower() == u'a') {
        QString drive = qEnvironmentVariable("HYAKUMASU_DRIVE_A");
        if (drive.isEmpty())
            drive = QStringLiteral("/media/floppy0");
        QString rest = path.mid(2);
        if (!rest.startsWith(u'/'))
            rest.prepend(u'/');
        // Trailing slashes of the folder are dropped, keeping a lone "/", so the join never
        // doubles a separator.
        while (drive.endsWith(u'/') && drive.size() > 1)
            drive.chop(1);
        return drive + rest;
    }
    return path;
}

QString RemoveExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? fileName : fileName.left(dot);
}

} // namespace rtl

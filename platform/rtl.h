#pragma once
// Run-time helpers: number texts, today's date, files and folders, and the
// mapping of drive letters to folders.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace rtl {

// Decimal text of a whole number: digits without leading zeros, a minus sign
// only for negative values.
QString IntToStr(std::int32_t value);

// The text as a 32-bit whole number. Leading blanks and one sign are
// accepted; anything else throws platform::EConvertError
// "'<text>' は整数ではありません".
std::int32_t StrToInt(const QString& text);

// Today's date in the system's short date format.
QString TodayText();

// Something other than a folder at the path: a regular file, or a FIFO or a
// device, which counts as a file that is there but cannot be opened.
bool FileExists(const QString& path);
bool DirectoryExists(const QString& path);
// Makes one folder; false when it could not be made.
bool CreateDir(const QString& path);

// The folder of the program file, ending in a path separator; empty when it
// cannot be found (its path is longer than the system can give).
QString ProgramFolder();

// A path written with a drive letter ("a:\100dozi.txt") as a path of this
// system: drive A: is the folder named by HYAKUMASU_DRIVE_A, or /media/floppy0
// when that is not set or empty.
// Other paths come back with their separators turned to "/".
QString MapDrivePath(const QString& drivePath);

// The file name without its extension (everything from the last "." on).
QString RemoveExtension(const QString& fileName);

} // namespace rtl

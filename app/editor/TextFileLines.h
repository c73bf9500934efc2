#pragma once
// Text files the user edits by hand (template, origin list): OEM code page
// (CP866), lines ended by CR LF, LF or CR.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The lines of the text; a line end after the last line adds no empty line.
QStringList SplitTextLines(const QString &text);
// The file's lines; nullopt when it cannot be opened or read, is no regular
// file or is larger than kMaxTextFileBytes. The name is looked up without
// regard to case.
inline constexpr qint64 kMaxTextFileBytes = qint64(4) << 20;
std::optional<QStringList> ReadTextFileLines(const QString &path);

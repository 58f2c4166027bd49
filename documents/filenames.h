// File names as the system holds them (bytes) and as the program shows them (UTF-16).
// Bytes that are not UTF-8 are kept as lone surrogates U+DC80..U+DCFF (one per byte),
// so any name that the system gives turns back into the same bytes and the file opens.
#pragma once

#include <QByteArray>
#include <QString>

namespace tavolin {

QString DecodeFileName(const QByteArray& bytes);
QByteArray EncodeFileName(const QString& name);

} // namespace tavolin

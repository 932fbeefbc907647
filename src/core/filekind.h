#pragma once

#include <QString>

struct Entry;

// How a kind of file is drawn and named. icon is a short icon name the UI maps to a picture.
struct FileKind {
    QString key;
    QString icon;
    quint32 color;
    QString label;
};

namespace FileKinds {
extern const FileKind pdf;
extern const FileKind doc;
extern const FileKind xls;
extern const FileKind ppt;
extern const FileKind zip;
extern const FileKind audio;
extern const FileKind video;
extern const FileKind image;
extern const FileKind text;
extern const FileKind apk;
extern const FileKind other;
} // namespace FileKinds

const FileKind &kindByName(const QString &name, const QString &mime = {});
const FileKind &kindOf(const Entry &entry);

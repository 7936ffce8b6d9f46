#include "harvest/files/FileTemplates.h"

#include "harvest/files/CountryFiles.h"
#include "harvest/files/PartFiles.h"
#include "harvest/files/RunFile.h"
#include "platform/core/AppError.h"
#include "platform/core/AsideName.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>

namespace kestrine {

namespace {

const QString kFiles = QStringLiteral("files"); // country code -> template of CODE.txt

QString RecordPath(const QString& folder)
{
    return FolderWithSeparator(folder) + QStringLiteral(".kestrine-templates");
}

struct Record {
    bool present = false;
    bool readable = true;
    QJsonObject files;
};

// A link or anything but a regular file where the record should be: refused, as
// every run file is. Absent: an empty record.
int ReadRecord(const QString& path, Record& record)
{
    RunFile file;
    QByteArray bytes;
    int error = file.open(path, O_RDONLY);
    if (error == ENOENT)
        return 0;
    if (error == 0)
        error = file.readAll(bytes, 16 * 1024 * 1024);
    if (error != 0)
        return error;
    record.present = true;
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parsed);
    const QJsonValue files = document.object().value(kFiles);
    record.readable = parsed.error == QJsonParseError::NoError && document.isObject()
                      && (files.isUndefined() || files.isObject());
    record.files = files.toObject();
    return 0;
}

// An unreadable record is kept for the user under a name of its own.
QString SetAside(const QString& path)
{
    const QString aside = AsideName(path, QStringLiteral("unreadable"));
    ReplaceFile(path, aside);
    return aside;
}

} // namespace

QString RecordCommittedTemplate(const QString& folder, const QString& countryCode, const QString& lineTemplate)
{
    const QString path = RecordPath(folder);
    Record record;
    if (const int error = ReadRecord(path, record); error != 0) {
        throw AppError(kPartOpenFailed, kPartFileSource,
                       QStringLiteral("Cannot read the record of the country files' templates \"%1\": %2. %3")
                           .arg(QDir::toNativeSeparators(path), SystemReason(error), AdviceFor(error)));
    }
    QString notice;
    if (record.present && !record.readable) {
        const QString aside = SetAside(path);
        notice = QStringLiteral("The record of the country files' templates \"%1\" could not be read; it was kept as "
                                "\"%2\", and a new record begins with %3. Files harvested before are read with the "
                                "current template until they are harvested again.")
                     .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside), countryCode);
        record.files = {};
    }
    if (!lineTemplate.isEmpty())
        record.files.insert(countryCode, lineTemplate);
    else if (!record.files.contains(countryCode))
        return notice;
    else
        record.files.remove(countryCode);
    // Written beside it and renamed over it: a kill or a full disk leaves the old record whole.
    const QString beside = path + QStringLiteral(".new");
    WriteFileDurably(beside, QJsonDocument(QJsonObject{{kFiles, record.files}}).toJson());
    ReplaceFile(beside, path); // what earlier versions kept beside the files is dropped
    if (const int error = SyncFolder(folder); error != 0)
        ThrowWriteFailed(path, error);
    return notice;
}

QHash<QString, QString> CommittedTemplates(const QString& folder)
{
    QHash<QString, QString> templates;
    Record record;
    if (ReadRecord(RecordPath(folder), record) != 0 || !record.readable)
        return templates;
    for (auto it = record.files.begin(); it != record.files.end(); ++it)
        if (it.value().isString())
            templates.insert(it.key(), it.value().toString());
    return templates;
}

} // namespace kestrine

#include "harvest/files/FileTemplates.h"

#include "harvest/files/CountryFiles.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace kestrine {

namespace {

const QString kSource = QStringLiteral("kestrine.harvest");
constexpr qint32 kRecordWriteFailed = 1030;
const QString kFiles = QStringLiteral("files"); // country code -> template of CODE.txt

QString RecordPath(const QString& folder)
{
    return FolderWithSeparator(folder) + QStringLiteral(".kestrine-templates");
}

QJsonObject ReadRecord(const QString& folder)
{
    QFile file(RecordPath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void WriteRecord(const QString& folder, const QJsonObject& record)
{
    QSaveFile file(RecordPath(folder));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(record).toJson()) < 0 || !file.commit()) {
        throw AppError(kRecordWriteFailed, kSource,
                       QStringLiteral("Cannot write the record of the country files' templates \"%1\": %2. Check "
                                      "that the output folder allows changes.")
                           .arg(QDir::toNativeSeparators(RecordPath(folder)), file.errorString()));
    }
}

} // namespace

void RecordCommittedTemplate(const QString& folder, const QString& countryCode, const QString& lineTemplate)
{
    QJsonObject record = ReadRecord(folder);
    QJsonObject files = record.value(kFiles).toObject();
    if (!lineTemplate.isEmpty())
        files.insert(countryCode, lineTemplate);
    else if (!files.contains(countryCode))
        return;
    else
        files.remove(countryCode);
    WriteRecord(folder, QJsonObject{{kFiles, files}}); // what earlier versions kept beside it is dropped
}

QHash<QString, QString> CommittedTemplates(const QString& folder)
{
    QHash<QString, QString> templates;
    const QJsonObject files = ReadRecord(folder).value(kFiles).toObject();
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it.value().isString())
            templates.insert(it.key(), it.value().toString());
    return templates;
}

} // namespace kestrine

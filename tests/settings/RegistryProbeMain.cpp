// Runs one settings operation in a process of its own and prints the outcome:
//   read <name> <default>              -> "value:<text>"
//   write <name> <text>                -> "ok"
//   write-many <name> <prefix> <count> -> writes <prefix>-0 ... <prefix>-<count-1>, "ok"
//   hold <ms>                          -> locks the store as no reader can pass, prints
//                                         "held", keeps it <ms> milliseconds
// A raised error prints "error:<number>", "source:<source>", "description:<text>" and
// exits with 3.
#include "platform/core/AppError.h"
#include "settings/SettingNames.h"
#include "settings/RegistryStore.h"
#include "settings/SettingsStore.h"
#include "settings/SqliteConnection.h"

#include <QThread>

#include <QString>
#include <cstdio>

using namespace kestrine;

namespace {

void Print(const QString& line) { std::printf("%s\n", line.toUtf8().constData()); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const QString command = QString::fromLocal8Bit(argv[1]);
    if (command == QLatin1String("hold")) {
        SqliteConnection db;
        if (db.open(RegistryStore::DefaultFilePath(), SqliteConnection::Mode::ReadExisting, 5000) != 0
            || db.exec("PRAGMA locking_mode = EXCLUSIVE") != 0 || db.exec("BEGIN EXCLUSIVE") != 0
            || db.exec("SELECT count(*) FROM sqlite_master") != 0)
            return 3;
        Print(QStringLiteral("held"));
        std::fflush(stdout);
        QThread::msleep(QString::fromLocal8Bit(argv[2]).toULong());
        return 0;
    }
    const QString name = QString::fromLocal8Bit(argv[2]);
    try {
        if (command == QLatin1String("read") && argc == 4) {
            const RegValue value = ReadSetting(kSettingsAppKey, kSettingsSection, name, QString::fromLocal8Bit(argv[3]));
            Print(QStringLiteral("value:") + RegValueToText(value));
        } else if (command == QLatin1String("write") && argc == 4) {
            WriteSetting(kSettingsAppKey, kSettingsSection, name, QString::fromLocal8Bit(argv[3]));
            Print(QStringLiteral("ok"));
        } else if (command == QLatin1String("write-many") && argc == 5) {
            const QString prefix = QString::fromLocal8Bit(argv[3]);
            const int count = QString::fromLocal8Bit(argv[4]).toInt();
            for (int i = 0; i < count; ++i)
                WriteSetting(kSettingsAppKey, kSettingsSection, name, prefix + QLatin1Char('-') + QString::number(i));
            Print(QStringLiteral("ok"));
        } else {
            return 2;
        }
    } catch (const AppError& error) {
        Print(QStringLiteral("error:") + QString::number(error.number()));
        Print(QStringLiteral("source:") + error.source());
        Print(QStringLiteral("description:") + error.description());
        return 3;
    }
    return 0;
}

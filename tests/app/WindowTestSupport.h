#pragma once

// Shared by the window tests: a settings store of the test's own, a recorder
// that answers every message box, and reads of the stored values.

#include "app/MessageSink.h"
#include "settings/SettingNames.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QList>
#include <QTemporaryDir>
#include <QtTest>

namespace kestrine::test {

// Points the settings store at a fresh folder for as long as it lives.
class IsolatedSettings {
public:
    IsolatedSettings()
    {
        old_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
    }
    ~IsolatedSettings() { qputenv("XDG_CONFIG_HOME", old_); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
};

// Every message box goes to the list instead of a modal loop.
class MessageRecorder {
public:
    MessageRecorder()
    {
        SetMessageSink([this](const UserMessage& m) { messages.append(m); });
    }
    ~MessageRecorder() { SetMessageSink({}); }
    QList<UserMessage> messages;
};

// The stored text of a setting, or "<absent>".
inline QString Stored(const QString& name)
{
    const RegValue value = ReadSetting(kSettingsAppKey, kSettingsSection, name, RegValue());
    return IsEmpty(value) ? QStringLiteral("<absent>") : SettingToText(value);
}

inline void Store(const QString& name, const QString& text)
{
    WriteSetting(kSettingsAppKey, kSettingsSection, name, RegValue(text));
}

} // namespace kestrine::test

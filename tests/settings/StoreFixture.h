#pragma once

#include "settings/RegistryStore.h"
#include "settings/RegistryTypes.h"

#include <QByteArray>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for Qt values inside a RegValue.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << "bytes " << bytes.toHex(' ').toStdString(); }

namespace kestrine::test {

// Every test gets a store of its own: XDG_CONFIG_HOME points into a fresh temporary
// folder, and numbers use the C locale unless a test picks another.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.isValid());
        savedConfig_ = qgetenv("XDG_CONFIG_HOME");
        hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configDir().toLocal8Bit());
        QLocale::setDefault(QLocale::c());
    }

    void TearDown() override
    {
        if (hadConfig_)
            qputenv("XDG_CONFIG_HOME", savedConfig_);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QLocale::setDefault(QLocale::system());
    }

    QString configDir() const { return temp_.path() + QStringLiteral("/config"); }
    QString storeFile() const { return configDir() + QStringLiteral("/Kestrine/registry.sqlite3"); }

    // What the store holds, read below the class: type and raw bytes.
    struct Stored {
        qint32 status = -1;
        quint32 type = 0;
        QByteArray data;
    };
    Stored stored(quint32 hive, const QString& path, const QString& name) const
    {
        Stored s;
        RegistryStore store(storeFile());
        s.status = store.QueryValue(hive, path, name, s.type, s.data);
        return s;
    }

    // Puts a value into the store the way another program could.
    void storeRaw(quint32 hive, const QString& path, const QString& name, quint32 type, const QByteArray& data)
    {
        RegistryStore store(storeFile());
        ASSERT_EQ(store.CreateKey(hive, path), ERROR_SUCCESS) << store.lastErrorText().toStdString();
        ASSERT_EQ(store.SetValue(hive, path, name, type, data), ERROR_SUCCESS) << store.lastErrorText().toStdString();
    }

    QTemporaryDir temp_;

private:
    QByteArray savedConfig_;
    bool hadConfig_ = false;
};

inline QByteArray Bytes(std::initializer_list<unsigned char> bytes)
{
    QByteArray out;
    for (unsigned char b : bytes)
        out.append(static_cast<char>(b));
    return out;
}

} // namespace kestrine::test

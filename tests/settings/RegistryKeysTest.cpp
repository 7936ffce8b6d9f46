// Keys, enumerations and file type registration.
#include "StoreFixture.h"

#include "platform/core/AppError.h"
#include "settings/cRegistry.h"

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Exercises cRegistry on keys and on file type registration, against the store that StoreFixture
// supplies. At builds a text-typed accessor for one hive, section and value name, and text reads a
// key's unnamed value through it, with a marker standing for absence. The key tests create, list
// and delete keys; the registration tests let CreateEXEAssociation write its tree and then read
// that back through fresh accessors. Order matters within a test, since later expectations rest on
// keys and values that earlier statements made or removed.
class RegistryKeysTest : public StoreFixture {
protected:
    static cRegistry At(quint32 hive, const QString& section, const QString& name = QString())
    {
        cRegistry reg;
        reg.setClassKey(hive);
        reg.setSectionKey(section);
        reg.setValueKey(name);
        reg.setValueType(REG_SZ);
        return reg;
    }
    // The marker default tells a missing value apart from one stored as empty text. std::get
    // throws if the stored value reads back as anything but text, so this helper suits text values
    // only.
    QString text(quint32 hive, const QString& section) const
    {
        cRegistry reg = At(hive, section);
        reg.setDefault(QStringLiteral("<absent>"));
        return std::get<QString>(reg.Value());
    }
};

TEST_F(RegistryKeysTest, KeysCompareWithoutLetterCaseAndKeepTheirSpelling)
{
    cRegistry reg = At(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Orvalis\\Kestrine\\Settings"));
    EXPECT_FALSE(reg.KeyExists());
    // One call makes the missing parents too: the enumeration below finds Kestrine under Orvalis,
    // which nothing else created.
    ASSERT_TRUE(reg.CreateKey());
    EXPECT_TRUE(reg.KeyExists());
    EXPECT_TRUE(At(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\orvalis\\KESTRINE\\settings")).KeyExists());
    EXPECT_FALSE(At(HKEY_CURRENT_USER, QStringLiteral("Software\\Orvalis")).KeyExists()) << "hives are separate";
    EXPECT_TRUE(At(HKEY_CURRENT_USER, QString()).KeyExists()) << "a root key always exists";
    EXPECT_FALSE(At(0, QString()).KeyExists()) << "0 is no root key";

    QStringList sections;
    qint32 count = -1;
    // The section is spelt unlike the created one, yet the subkey must come back in its first
    // spelling. Only direct children count, so Settings, one level further down, is not listed.
    At(HKEY_LOCAL_MACHINE, QStringLiteral("software\\ORVALIS")).EnumerateSections(sections, count);
    EXPECT_EQ(sections, QStringList{QStringLiteral("Kestrine")});
    EXPECT_EQ(count, 1);
}

TEST_F(RegistryKeysTest, CreateEnumerateAndDeleteKeys)
{
    // Top and Top\Beta come into being as parents of Leaf. The names are chosen so that the
    // expected order alpha, Beta, Gamma differs both from the creation order and from a sort by
    // character code, which would put the lower-case alpha last.
    for (const char* path : {"Top\\Beta\\Leaf", "Top\\alpha", "Top\\Gamma"})
        ASSERT_TRUE(At(HKEY_LOCAL_MACHINE, QString::fromLatin1(path)).CreateKey());

    QStringList sections;
    qint32 count = -1;
    cRegistry top = At(HKEY_LOCAL_MACHINE, QStringLiteral("Top"));
    EXPECT_TRUE(top.EnumerateSections(sections, count));
    EXPECT_EQ(sections, (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    EXPECT_EQ(count, 3);

    cRegistry beta = At(HKEY_LOCAL_MACHINE, QStringLiteral("Top\\Beta"));
    beta.setValueKey(QStringLiteral("v"));
    beta.setValue(QStringLiteral("x"));
    // The leaf goes before its parent, and by a lower-case path, so deletion is shown to ignore
    // letter case as well.
    ASSERT_TRUE(At(HKEY_LOCAL_MACHINE, QStringLiteral("top\\beta\\leaf")).DeleteKey());
    ASSERT_TRUE(beta.DeleteKey()) << "deletable once its subkey is gone, values and all";
    EXPECT_FALSE(beta.KeyExists());
    // Without recreating the key the empty list below would prove nothing, as enumerating a key
    // that cannot be opened gives an empty list too.
    EXPECT_TRUE(beta.CreateKey());
    QStringList values;
    beta.EnumerateValues(values, count);
    EXPECT_TRUE(values.isEmpty()) << "values went with the deleted key";

    // A key that cannot be opened has no names, and no error.
    sections = {QStringLiteral("stale")};
    // Both outputs hold stale content before the call, so it has to reset them and not merely
    // leave them untouched.
    count = 9;
    EXPECT_TRUE(At(HKEY_LOCAL_MACHINE, QStringLiteral("Nowhere")).EnumerateSections(sections, count));
    EXPECT_TRUE(sections.isEmpty());
    EXPECT_EQ(count, 0);
}

TEST_F(RegistryKeysTest, ValuesEnumerateInWritingOrderAndDelete)
{
    cRegistry reg = At(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Values"));
    // Five writes give four values: the second zeta replaces the first and keeps its place at the
    // front. The empty name addresses the key's unnamed value, which is listed as an empty string.
    // No CreateKey call comes before this, so the first write also creates the key.
    for (const char* name : {"zeta", "Alpha", "", "mid", "zeta"}) {
        reg.setValueKey(QString::fromLatin1(name));
        reg.setValue(QString::fromLatin1(name));
    }
    QStringList names;
    qint32 count = -1;
    EXPECT_TRUE(reg.EnumerateValues(names, count));
    EXPECT_EQ(names, (QStringList{QStringLiteral("zeta"), QStringLiteral("Alpha"), QString(), QStringLiteral("mid")}));
    EXPECT_EQ(count, 4);

    reg.setValueKey(QStringLiteral("ALPHA"));
    EXPECT_TRUE(reg.DeleteValue());
    reg.EnumerateValues(names, count);
    EXPECT_EQ(names, (QStringList{QStringLiteral("zeta"), QString(), QStringLiteral("mid")}));

    // names still holds three entries from the previous call, so an empty list here shows that
    // they were cleared.
    At(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Nothing")).EnumerateValues(names, count);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(count, 0);
}

TEST_F(RegistryKeysTest, FileTypeRegistrationWritesBothClassTrees)
{
    cRegistry reg;
    // The spaces around the program path must be trimmed before it is quoted. Empty menu texts ask
    // for the built-in ones, and the one for add is made from the extension: kgd gives "&Install
    // kgd". The verb new is switched off, so its text "ignored" must appear nowhere. The final 0
    // becomes the icon index in DefaultIcon.
    reg.CreateEXEAssociation(QStringLiteral("  /opt/kestrine/kestrine  "), QStringLiteral("Kestrine.GeoData"),
                             QStringLiteral("Geographic data"), QStringLiteral("kgd"), QString(), true, QString(),
                             false, QStringLiteral("ignored"), true, QString(), 0);
    EXPECT_EQ(reg.ClassKey(), HKEY_LOCAL_MACHINE);

    const QString cmd = QStringLiteral("\"/opt/kestrine/kestrine\"");
    // Pairs a key with the text of its unnamed value. The row for new expects the marker from
    // text, which checks that nothing was written for the verb that is off.
    const std::vector<std::pair<QString, QString>> expected = {
        {QStringLiteral(".kgd"), QStringLiteral("Kestrine.GeoData")},
        {QStringLiteral("Kestrine.GeoData"), QStringLiteral("Geographic data")},
        {QStringLiteral("Kestrine.GeoData\\shell\\open"), QStringLiteral("&Open")},
        {QStringLiteral("Kestrine.GeoData\\shell\\open\\command"), cmd + QStringLiteral(" \"%1\"")},
        {QStringLiteral("Kestrine.GeoData\\shell\\print"), QStringLiteral("&Print")},
        {QStringLiteral("Kestrine.GeoData\\shell\\print\\command"), cmd + QStringLiteral(" /p \"%1\"")},
        {QStringLiteral("Kestrine.GeoData\\shell\\add"), QStringLiteral("&Install kgd")},
        {QStringLiteral("Kestrine.GeoData\\shell\\add\\command"), cmd + QStringLiteral(" /a \"%1\"")},
        {QStringLiteral("Kestrine.GeoData\\shell\\new"), QStringLiteral("<absent>")},
        {QStringLiteral("Kestrine.GeoData\\DefaultIcon"), cmd + QStringLiteral(",0")},
    };
    // One table serves both trees because they differ only in the SOFTWARE\Classes prefix.
    for (const auto& [key, value] : expected) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(text(HKEY_CLASSES_ROOT, key), value);
        EXPECT_EQ(text(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Classes\\") + key), value);
    }

    // The class key is looked up under the current ClassKey, which the registration left
    // at HKEY_LOCAL_MACHINE: the caller points it back at the class tree first.
    const QStringList verbs = {QStringLiteral("edit"), QStringLiteral("&Edit"), cmd + QStringLiteral(" /e \"%1\"")};
    // Under HKEY_LOCAL_MACHINE the class would have to sit directly at the root of the hive, but
    // the registration put it below SOFTWARE\Classes, so the lookup fails.
    EXPECT_THROW(reg.CreateAdditionalEXEAssociations(QStringLiteral("Kestrine.GeoData"), verbs), AppError);
    reg.setClassKey(HKEY_CLASSES_ROOT);
    reg.CreateAdditionalEXEAssociations(QStringLiteral("Kestrine.GeoData"), verbs);
    for (quint32 hive : {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE}) {
        const QString base = hive == HKEY_LOCAL_MACHINE ? QStringLiteral("Software\\Classes\\") : QString();
        EXPECT_EQ(text(hive, base + QStringLiteral("Kestrine.GeoData\\shell\\edit")), QStringLiteral("&Edit"));
        EXPECT_EQ(text(hive, base + QStringLiteral("Kestrine.GeoData\\shell\\edit\\command")), verbs[2]);
    }
}

TEST_F(RegistryKeysTest, RegistrationWithoutIconAndWithOwnMenuTexts)
{
    cRegistry reg;
    // This path arrives already quoted and has a space inside; the expected commands carry one
    // pair of quotes, not two. Here print and add are off, new is on with a text of its own, and
    // the icon index -1 means that no DefaultIcon key is made.
    reg.CreateEXEAssociation(QStringLiteral("\"/opt/k k/run\""), QStringLiteral("K.Doc"), QStringLiteral("Doc"),
                             QStringLiteral("kd"), QStringLiteral("&Show"), false, QString(), true,
                             QStringLiteral("&Fresh"), false, QString(), -1);
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, QStringLiteral("K.Doc\\shell\\open")), QStringLiteral("&Show"));
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, QStringLiteral("K.Doc\\shell\\open\\command")),
              QStringLiteral("\"/opt/k k/run\" \"%1\""));
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, QStringLiteral("K.Doc\\shell\\new")), QStringLiteral("&Fresh"));
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, QStringLiteral("K.Doc\\shell\\new\\command")),
              QStringLiteral("\"/opt/k k/run\" /n \"%1\""));
    // KeyExists is stricter than text here: a key that exists without an unnamed value would also
    // read as the marker.
    EXPECT_FALSE(At(HKEY_CLASSES_ROOT, QStringLiteral("K.Doc\\shell\\print")).KeyExists());
    EXPECT_FALSE(At(HKEY_CLASSES_ROOT, QStringLiteral("K.Doc\\DefaultIcon")).KeyExists());
}

} // namespace

/*
 * Turns the device's ini catalogue into plain data and passes its row counts and positions on to
 * the parameter state. LoadCatalogueFile runs the load in a fixed order: refusal check, date
 * write, then ReadCatalogue. It does not touch ControlVars, so ApplyCatalogue has to follow a
 * successful load before the new counts and positions take effect.
 */
#include "control/core/Catalogue.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace korvalen {

QString KindSectionName(ParamKind kind) {
    switch (kind) {
    case ParamKind::View:
        return QStringLiteral("View");
    case ParamKind::Signalling:
        return QStringLiteral("Signalling");
    case ParamKind::Alarm:
        return QStringLiteral("Alarm");
    case ParamKind::Coefficient:
        return QStringLiteral("Coefficient");
    case ParamKind::Setting:
        return QStringLiteral("Setting");
    }
    // Reached only by a value outside the enum, as each named kind returns above.
    return QString();
}

QString KindPositionKey(ParamKind kind) {
    switch (kind) {
    case ParamKind::View:
        return QStringLiteral("pVi");
    case ParamKind::Signalling:
        return QStringLiteral("pSi");
    case ParamKind::Alarm:
        return QStringLiteral("pAl");
    case ParamKind::Coefficient:
        return QStringLiteral("pKo");
    case ParamKind::Setting:
        return QStringLiteral("pZa");
    }
    return QString();
}

QStringList Catalogue::cutSections() const {
    QStringList names;
    for (ParamKind k : AllParamKinds)
        if (kind(k).cut()) names.append(KindSectionName(k));
    return names;
}

Catalogue ReadCatalogue(const ProfileFile& ini) {
    Catalogue c;
    c.variables = ini.ReadSection(QStringLiteral("VarSTM"));
    c.modeName1 = ini.ReadString(QStringLiteral("ModeList"), QStringLiteral("1"));
    c.modeName2 = ini.ReadString(QStringLiteral("ModeList"), QStringLiteral("2"));
    for (ParamKind k : AllParamKinds) {
        KindCatalogue& kc = c.kind(k);
        const QString section = KindSectionName(k);
        // Rows are counted by keys whatever their names; a row's label is the
        // key named by its number.
        kc.keyCount = int(ini.ReadSection(section).size());
        // keyCount stays uncapped so that cut() can tell: 22 keys give 19 rows and a section
        // reported as cut.
        const int rows = std::min(kc.keyCount, MaxParamRows);
        // Labels are looked up by number, not by key order. A section with keys 1, 2 and 5 has
        // three rows: the third label is empty and key 5 is not read.
        for (int n = 1; n <= rows; ++n)
            kc.labels.append(ini.ReadString(section, QString::number(n), QString()));
        // A missing position key gives 0, the start of the report's data bytes.
        kc.position = ini.ReadInteger(QStringLiteral("Position"), KindPositionKey(k), 0);
    }
    return c;
}

// Takes rows(), the capped number, and not keyCount, so the counts stay within the panel's row
// slots.
void ApplyCatalogue(const Catalogue& c, ControlVars& v) {
    v.ViewCount = c.kind(ParamKind::View).rows();
    v.SignalCount = c.kind(ParamKind::Signalling).rows();
    v.AlarmCount = c.kind(ParamKind::Alarm).rows();
    v.CoefCount = c.kind(ParamKind::Coefficient).rows();
    v.SettingCount = c.kind(ParamKind::Setting).rows();
    v.PosView = c.kind(ParamKind::View).position;
    v.PosSignal = c.kind(ParamKind::Signalling).position;
    v.PosAlarm = c.kind(ParamKind::Alarm).position;
    v.PosCoef = c.kind(ParamKind::Coefficient).position;
    v.PosSetting = c.kind(ParamKind::Setting).position;
}

QStringList ModeListItems(const Catalogue& c) {
    // An equal name goes after the one already there, as a sorted list box
    // inserts it.
    QStringList items;
    // Insertion sort by the user's collation. With "Рабочий" as the first name and "Наладочный" as
    // the second, the second compares lower and goes in at 0. ModeForListItem goes by position
    // alone, so the order made here decides which mode a choice asks for.
    for (const QString& name : {c.modeName1, c.modeName2}) {
        qsizetype at = 0;
        while (at < items.size() && QString::localeAwareCompare(items.at(at), name) <= 0)
            ++at;
        items.insert(at, name);
    }
    return items;
}

// The system locale may use digits or marks that the catalogue's encoding lacks; DateTheFileHolds
// deals with those before the write.
QString TodayShortDate() {
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
}

namespace {

// The date in a form the catalogue's encoding holds: digits of any script
// become ASCII digits and direction marks go, so "١٤‏/١٢‏/٢٠٢٥" is written as
// "14/12/2025"; anything else the file cannot hold becomes '.'.
QString DateTheFileHolds(const QString& date, const ProfileFile& ini) {
    // A date that fits as a whole is kept exactly, including its own digits and marks.
    if (ini.Holds(date)) return date;
    QString out;
    // Goes by code points, so a character stored as a surrogate pair is judged once and not as two
    // halves.
    for (const char32_t c : date.toUcs4()) {
        // The order of the tests matters: digits are converted and format characters dropped
        // before the encoding is asked, so a direction mark vanishes instead of becoming a dot.
        if (const int digit = QChar::digitValue(c); digit >= 0 && QChar::isDigit(c))
            out += QChar(u'0' + digit);
        else if (QChar::category(c) == QChar::Other_Format)
            continue;
        else if (const QString one = QString::fromUcs4(&c, 1); ini.Holds(one))
            out += one;
        else
            out += u'.';
    }
    return out;
}

} // namespace

// Works from the outcome already held by ini, which must have been made for the same path; path
// itself serves the message and the folder test.
QString CatalogueRefusal(const QString& path, const ProfileFile& ini) {
    const QString head =
        QCoreApplication::translate("Catalogue", "Каталог %1 не прочитан: ").arg(path);
    switch (ini.ReadRefusal()) {
    case ProfileFile::Refusal::NotRegularFile:
        // A folder stays the write's error, as it always was.
        if (QFileInfo(path).isDir()) return {};
        return head + QCoreApplication::translate("Catalogue",
                                                  "это не обычный файл, а устройство или канал.");
    case ProfileFile::Refusal::TooLarge:
        // The shift turns bytes into whole megabytes for the message: 8388608 would show as 8.
        return head + QCoreApplication::translate(
                          "Catalogue", "файл больше %1 МБ; каталог устройства так велик не бывает.")
                          .arg(ProfileFile::MaxBytes >> 20);
    case ProfileFile::Refusal::NotText:
        return head + QCoreApplication::translate("Catalogue", "это не текстовый файл.");
    // Neither case counts as a refusal. An unreadable file goes on to the date write in
    // LoadCatalogueFile, and a failure there supplies the message.
    case ProfileFile::Refusal::Unreadable:
    case ProfileFile::Refusal::None:
        break;
    }
    return {};
}

bool LoadCatalogueFile(const QString& path, const QString& date, Catalogue& catalogue,
                       QString& error) {
    ProfileFile ini(path);
    // Checked before the write, so a refused file is not written to.
    if (const QString refusal = CatalogueRefusal(path, ini); !refusal.isEmpty()) {
        error = refusal;
        return false;
    }
    if (!ini.WriteString(QStringLiteral("Other"), QStringLiteral("Date"),
                         DateTheFileHolds(date, ini))) {
        error = ini.ErrorString();
        return false;
    }
    // Clears any message left from an earlier attempt, so a successful load ends with an empty
    // error.
    error.clear();
    catalogue = ReadCatalogue(ini);
    return true;
}

} // namespace korvalen

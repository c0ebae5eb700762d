#pragma once
// The device catalogue Korvalen.ini as plain data: the variables the device
// can stream, the names of its two modes, and for each parameter kind its row
// labels and its start position in the parameter report.

#include "control/core/ControlVars.h"
#include "control/core/ProfileFile.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace korvalen {

// Always in this order: bands SMB2..SMB6 show them as View, Signalling,
// Alarm, Coefficient, Setting.
enum class ParamKind : int { View = 0, Signalling, Alarm, Coefficient, Setting };
constexpr int ParamKindCount = 5;
constexpr std::array<ParamKind, ParamKindCount> AllParamKinds{
    ParamKind::View, ParamKind::Signalling, ParamKind::Alarm, ParamKind::Coefficient,
    ParamKind::Setting};

// Slot 0 of each row array is the design-time template, so 19 rows at most.
constexpr int MaxParamRows = RowSlots - 1;

QString KindSectionName(ParamKind kind); // "View", "Signalling", ...
QString KindPositionKey(ParamKind kind); // "pVi", "pSi", "pAl", "pKo", "pZa"
constexpr int BandHeight(int rows) {
    return 22 * rows + 55;
}

struct KindCatalogue {
    int keyCount = 0;     // keys in the section as the file has them
    QStringList labels;   // labels of rows 1..rows(), empty for a missing key
    int32_t position = 0; // start in the parameter report's data bytes
    int rows() const { return int(labels.size()); }
    // Keys beyond the 19th get no row.
    bool cut() const { return keyCount > MaxParamRows; }
    // Expanded band height; the band keeps its height when rows() is 0.
    int bandHeight() const { return BandHeight(rows()); }
};

struct Catalogue {
    QStringList variables; // VarSTM key names in file order; index = variable number
    QString modeName1;     // ModeList/1
    QString modeName2;     // ModeList/2
    std::array<KindCatalogue, ParamKindCount> kinds;

    const KindCatalogue& kind(ParamKind k) const { return kinds[int(k)]; }
    KindCatalogue& kind(ParamKind k) { return kinds[int(k)]; }
    // Names of the sections that had more keys than rows, in kind order.
    QStringList cutSections() const;
};

Catalogue ReadCatalogue(const ProfileFile& ini);

// Sets the row counts and start positions of the parameter state.
void ApplyCatalogue(const Catalogue& catalogue, ControlVars& vars);

// The mode list as the operator sees it: the names of ModeList/1 and
// ModeList/2 in the order of the user's collation.
QStringList ModeListItems(const Catalogue& catalogue);

// The mode a parameter write asks for when item `item` of that list is
// chosen. The list is sorted, and with the device's own names "Наладочный"
// comes before "Рабочий": item 0 is the setup mode (2), item 1 the working
// mode (1). 0 for anything else, which asks for no mode.
constexpr uint8_t ModeForListItem(int item) {
    return item == 1 ? 1 : item == 0 ? 2 : 0;
}

// Today in the user's short date format, as the catalogue's Date value.
QString TodayShortDate();

// Why the catalogue file was refused unread (a device, a pipe, a file too
// large or not text), in the operator's words; empty when it was read or is
// missing.
QString CatalogueRefusal(const QString& path, const ProfileFile& ini);

// The load of a device selection: writes Other/Date (creating the file when
// it is missing; with ASCII digits where the file's encoding cannot hold the
// date's own; not at all when it holds that date already) and then reads the
// catalogue. When the file was refused or the date cannot be written,
// returns false with the operator's message in error and leaves catalogue
// untouched.
bool LoadCatalogueFile(const QString& path, const QString& date, Catalogue& catalogue,
                       QString& error);

} // namespace korvalen

// The parameter panel: its rows, built from the catalogue, and their refresh
// from the device's parameter reports.

#include "control/ClickEdit.h"
#include "control/ControlPart.h"
#include "control/engine/DeviceControl.h"
#include "control/ScrollMax.h"
#include "control/ValidateEdit.h"
#include "control/core/Catalogue.h"
#include "control/core/ParamDecode.h"
#include "widgets/Dialogs.h"
#include "widgets/FrameGate.h"
#include "widgets/ListBox.h"
#include "widgets/SpeedButton.h"

#include <QComboBox>
#include <algorithm>

namespace korvalen {

namespace {

constexpr int DesignBandHeight = 60;
constexpr int RowPitch = 26;
constexpr int FieldLeft = 82, FieldWidth = 57, FieldHeight = 23;
constexpr int LabelLeft = 6, LabelDrop = 7;
// Up to the field, so that a long label is cut rather than covering it.
constexpr int LabelWidth = FieldLeft - LabelLeft - 2;
// The rows' text shrinks to this size at most to let the labels fit.
constexpr int SmallestRowFont = 10;

// Rows are tagged so that the next load finds and removes them; the
// templates of design time carry no tag.
const char* const RowTag = "korvalenParamRow";

const char* const RowArrayNames[ParamKindCount] = {"ViewEdits", "SignalEdits", "AlarmEdits",
                                                   "CoefEdits", "SettingEdits"};

void BlackText(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::WindowText, Qt::black);
    w->setPalette(p);
}

void RemoveRows(TScrollMaxBand* band) {
    const auto children = band->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : children)
        if (w->property(RowTag).toBool()) delete w;
}

// The labels have the 76 pixels left of the fields. One size for every row of
// the panel keeps the columns even: the window's own when all labels fit,
// else the largest that lets them fit, down to a still readable size.
QFont RowFont(const QFont& base, const Catalogue& catalogue) {
    QFont font = base;
    int px = base.pixelSize() > 0 ? base.pixelSize() : QFontInfo(base).pixelSize();
    for (; px > SmallestRowFont; --px) {
        font.setPixelSize(px);
        const QFontMetrics metrics(font);
        bool fits = true;
        for (ParamKind kind : AllParamKinds)
            for (const QString& label : catalogue.kind(kind).labels)
                fits = fits && metrics.horizontalAdvance(label) <= LabelWidth;
        if (fits) break;
    }
    font.setPixelSize(px);
    return font;
}

} // namespace

void ControlPart::BuildParamPanel(const Catalogue& catalogue) {
    // Reports decoded by the old catalogue go to the old rows.
    FlushFrame();
    if (ComboBox1->count() == 0) {
        ComboBox1->addItems(ModeListItems(catalogue));
        // Filling selects nothing: the list starts with no item and no text.
        ComboBox1->setCurrentIndex(-1);
    }

    ViewEdits.fill(nullptr);
    SignalEdits.fill(nullptr);
    AlarmEdits.fill(nullptr);
    CoefEdits.fill(nullptr);
    SettingEdits.fill(nullptr);
    ViewEdits[0] = VEdit1;
    SignalEdits[0] = StEdit;
    AlarmEdits[0] = StEdit;
    CoefEdits[0] = VEdit1;
    SettingEdits[0] = VEdit1;

    const QFont rowFont = RowFont(SMB[2]->font(), catalogue);
    QStringList cutNotes;
    for (ParamKind kind : AllParamKinds) {
        const KindCatalogue& kc = catalogue.kind(kind);
        const int k = int(kind);
        TScrollMaxBand* band = SMB[k + 2];
        RemoveRows(band);
        const int rows = kc.rows();
        band->SetExpandedHeight(rows > 0 ? kc.bandHeight() : DesignBandHeight);

        if (kc.cut() && !CatalogCutReported[k] && !closing_) {
            CatalogCutReported[k] = true;
            cutNotes << QStringLiteral("В разделе [%1] каталога %2 ключей: %3. В панели "
                                       "помещается не больше %4 строк, остальные ключи "
                                       "пропущены.")
                            .arg(KindSectionName(kind), CatalogPath)
                            .arg(kc.keyCount)
                            .arg(MaxParamRows);
        }

        for (int n = 1; n <= rows; ++n) {
            const int top = RowPitch * n;
            QLineEdit* field = nullptr;
            switch (kind) {
            case ParamKind::View:
            case ParamKind::Coefficient:
            case ParamKind::Setting: {
                auto* edit = new TValidateEdit(band);
                if (kind == ParamKind::Coefficient) {
                    edit->SetDisplayFormat(TValidateEdit::Float, 3);
                    // Like every other row, blank until the first report.
                    edit->clear();
                }
                if (kind == ParamKind::View)
                    ViewEdits[n] = edit;
                else if (kind == ParamKind::Coefficient)
                    CoefEdits[n] = edit;
                else
                    SettingEdits[n] = edit;
                if (kind != ParamKind::View)
                    connect(edit, &TValidateEdit::Clicked, this, &ControlPart::ZCEditClick);
                field = edit;
                break;
            }
            case ParamKind::Signalling:
            case ParamKind::Alarm:
                field = new QLineEdit(band);
                (kind == ParamKind::Signalling ? SignalEdits : AlarmEdits)[n] = field;
                break;
            }
            field->setObjectName(QString::fromLatin1(RowArrayNames[k]) + QString::number(n));
            field->setProperty(RowTag, true);
            field->setGeometry(FieldLeft, top, FieldWidth, FieldHeight);
            field->setAutoFillBackground(true);
            field->setFont(rowFont);
            BlackText(field);
            const QString label = kc.labels.at(n - 1);
            field->setAccessibleName(label);

            auto* caption = new QLabel(label, band);
            caption->setObjectName(KindSectionName(kind) + QStringLiteral("Label") +
                                   QString::number(n));
            caption->setProperty(RowTag, true);
            caption->setAutoFillBackground(true);
            caption->setFont(rowFont);
            BlackText(caption);
            caption->setToolTip(label);
            caption->adjustSize();
            caption->setGeometry(LabelLeft, top + LabelDrop, LabelWidth, caption->height());
            field->show();
            caption->show();
        }
    }

    engine_->ApplyCatalogue(catalogue);

    // Told only once the panel is whole again: a message box runs events, and
    // a parameter report arriving meanwhile must meet rows and counts that
    // belong together.
    for (const QString& note : cutNotes)
        ShowInfo(dialogParent_, note);
}

void ControlPart::ParamsArrived() {
    // A band shows the reports that came while it was expanded, as if it
    // were refreshed at once.
    for (int k = 1; k <= 6; ++k)
        if (SMB[k] && SMB[k]->Expanded()) bandsDue_ |= 1u << k;
    panelGate_->Request();
}

void ControlPart::FlushFrame() {
    panelGate_->Flush();
}

void ControlPart::ParseParamRX() {
    const ControlVars& c = engine_->Vars();
    emit StatusText(2, QStringLiteral("  Cpar=") + QString::number(c.ParamRxCount));

    const unsigned due = bandsDue_;
    bandsDue_ = 0;
    const auto band = [due](int k) { return (due & (1u << k)) != 0; };
    // Only rows that exist are written, whatever the counts say.
    const auto rows = [](int32_t count) { return std::clamp<int32_t>(count, 0, MaxParamRows); };
    if (band(1)) Edit2->setText(c.ModeText);
    if (band(3))
        for (int n = 1; n <= rows(c.SignalCount); ++n)
            if (SignalEdits[n]) SignalEdits[n]->setText(c.SignalText[n]);
    if (band(4))
        for (int n = 1; n <= rows(c.AlarmCount); ++n)
            if (AlarmEdits[n]) AlarmEdits[n]->setText(c.AlarmText[n]);
    if (band(2))
        for (int n = 1; n <= rows(c.ViewCount); ++n)
            if (ViewEdits[n]) ViewEdits[n]->SetValue(c.ViewValue[n]);
    if (band(6))
        for (int n = 1; n <= rows(c.SettingCount); ++n)
            if (SettingEdits[n]) SettingEdits[n]->SetValue(c.SettingValue[n]);
    if (band(5))
        for (int n = 1; n <= rows(c.CoefCount); ++n)
            if (CoefEdits[n]) CoefEdits[n]->SetValue(c.CoefValue[n]);
}

} // namespace korvalen

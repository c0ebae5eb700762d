// The parameter panel: its rows, built from the catalogue, and their refresh
// from the device's parameter reports; the editor strip that edits a Setting,
// a Coefficient or the mode, and the parameter write that sends it.

#include "control/ParamPanel.h"

#include "control/ClickEdit.h"
#include "control/ScrollMax.h"
#include "control/ValidateEdit.h"
#include "control/core/Catalogue.h"
#include "control/core/ParamDecode.h"
#include "control/core/ParamWrite.h"
#include "control/engine/DeviceControl.h"
#include "widgets/Build.h"
#include "widgets/Dialogs.h"
#include "widgets/FrameGate.h"
#include "widgets/Retranslate.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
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
// How long the note on a refused key stays without another key.
constexpr int NoteMs = 4000;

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

// The words a parameter report decodes to (mode, signal and alarm states)
// are the protocol's own in korvalen-cli's output; the panel shows them in
// the window's language.
QString Shown(const QString& decoded) {
    return QCoreApplication::translate("ParamDecode", decoded.toUtf8().constData());
}

const QString WorkingMode = QStringLiteral("Рабочий");
const QString SetupMode = QStringLiteral("Наладочный");

// The item the mode list stands on. Text typed over it selects nothing,
// unless it is that item's own text.
int SelectedItem(const QComboBox* box) {
    const int i = box->currentIndex();
    if (i < 0 || box->currentText() != box->itemText(i)) return -1;
    return i;
}

} // namespace

ParamPanel::ParamPanel(DeviceControl* engine, QWidget* dialogParent, QObject* parent)
    : QObject(parent), engine_(engine), dialogParent_(dialogParent),
      panelGate_(new FrameGate([this] { ParseParamRX(); }, this)) {
    connect(engine_, &DeviceControl::ParamsDecoded, this, &ParamPanel::ParamsArrived);
}

void ParamPanel::Build(QSplitter* splitter, QWidget* page) {
    JvScrollMax2 = new TScrollMax(QStringLiteral("JvScrollMax2"), nullptr);
    for (int i = 1; i <= 6; ++i) {
        SMB[i] = new TScrollMaxBand(QStringLiteral("SMB%1").arg(i), QString());
        JvScrollMax2->AddBand(SMB[i]);
    }
    splitter->addWidget(JvScrollMax2);
    splitter->setSizes({90, 210});

    Edit2 = Make<TClickEdit>(SMB[1], QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Edit2->setGeometry(82, 26, 120, 23);

    // Design-time templates of the panel rows: never shown.
    Lp1 = Make<QLabel>(SMB[2], QStringLiteral("Lp1"));
    Lp1->setGeometry(6, 33, 70, 16);
    Lp1->hide();
    VEdit1 = Make<TValidateEdit>(SMB[2], QStringLiteral("VEdit1"));
    VEdit1->setGeometry(82, 26, 57, 23);
    VEdit1->hide();
    StEdit = Make<QLineEdit>(SMB[3], QStringLiteral("StEdit"));
    StEdit->setGeometry(82, 26, 57, 23);
    StEdit->hide();

    // Editor strip below the bands.
    JvPanel2 = Make<QFrame>(page, QStringLiteral("JvPanel2"));
    Place(JvPanel2, {0, 302, 294, 30}, akLeft | akRight | akBottom);
    JvValidateEdit1 = Make<TValidateEdit>(JvPanel2, QStringLiteral("JvValidateEdit1"));
    JvValidateEdit1->setGeometry(4, 3, 136, 24);
    JvValidateEdit1->hide();
    ComboBox1 = Make<QComboBox>(JvPanel2, QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(4, 3, 136, 24);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(2);
    ComboBox1->hide();
    Button1 = Make<QPushButton>(JvPanel2, QStringLiteral("Button1"));
    Button1->setGeometry(144, 4, 41, 22);
    Button1->setIcon(page->style()->standardIcon(QStyle::SP_ArrowRight));
    Button1->setDefault(true);
    Button1->setAutoDefault(true);
    Button1->hide();

    // Says what the row takes when the editor refuses a key. A tooltip would
    // vanish as the key is released; this stays until the next accepted
    // change, the write, or a few seconds.
    EntryNote = new QLabel(JvPanel2, Qt::ToolTip);
    EntryNote->setObjectName(QStringLiteral("EntryNote"));
    EntryNote->setForegroundRole(QPalette::ToolTipText);
    EntryNote->setBackgroundRole(QPalette::ToolTipBase);
    EntryNote->setAutoFillBackground(true);
    EntryNote->setFrameStyle(QFrame::Box | QFrame::Plain);
    EntryNote->setMargin(3);
    OnLanguageChange(this, [this] {
        const QString captions[7] = {
            {},           tr("Режим"),   tr("Просмотр"), tr("Сигнализация"),
            tr("Аварии"), tr("Козф-ты"), tr("Задание")};
        for (int i = 1; i <= 6; ++i) {
            SMB[i]->Header()->setText(captions[i]);
            SMB[i]->Header()->setAccessibleName(captions[i]);
        }
        Edit2->setAccessibleName(tr("Режим"));
        JvValidateEdit1->setAccessibleName(tr("Новое значение"));
        ComboBox1->setAccessibleName(tr("Режим устройства"));
        Button1->setAccessibleName(tr("Записать"));
        EntryNote->setAccessibleName(tr("Допустимые значения"));
        // The decoded words and the editor's rule, not only from the next
        // report or click on.
        if (engine_->Vars().ParamRxCount > 0) {
            bandsDue_ |= 1u << 1 | 1u << 3 | 1u << 4;
            ParseParamRX();
        }
        if (!JvValidateEdit1->toolTip().isEmpty()) JvValidateEdit1->setToolTip(EditorRule());
    });
    EntryNote->setWordWrap(true);
    EntryNote->hide();
    noteTimer_ = new QTimer(this);
    noteTimer_->setSingleShot(true);
    noteTimer_->setInterval(NoteMs);
    connect(noteTimer_, &QTimer::timeout, EntryNote, &QWidget::hide);

    ConnectPanel();
}

void ParamPanel::ConnectPanel() {
    // A band the operator opens is scrolled into view, its header first, once
    // the column has taken its new height.
    for (int i = 1; i <= 6; ++i) {
        TScrollMaxBand* band = SMB[i];
        connect(band, &TScrollMaxBand::ExpandedChanged, this, [this, band](bool expanded) {
            if (!expanded) return;
            QTimer::singleShot(0, band, [this, band] {
                const QPoint at = band->mapTo(JvScrollMax2->widget(), QPoint(0, 0));
                JvScrollMax2->ensureVisible(0, at.y() + band->height() - 1, 0, 0);
                JvScrollMax2->ensureVisible(0, at.y(), 0, 0);
            });
        });
    }

    connect(Edit2, &TClickEdit::Clicked, this, &ParamPanel::Edit2Click);
    // The template row never changes; bound only so that it keeps the
    // handler the Setting and Coefficient rows get.
    connect(VEdit1, &QLineEdit::textChanged, this, &ParamPanel::ZCEditClick);

    // Only the operator's own choices count as a change of the mode list:
    // a pick from the list, or text typed into it. Selecting an item from
    // code (Edit2Click) must not show the send button.
    ComboBox1->lineEdit()->setMaxLength(10);
    connect(ComboBox1, &QComboBox::activated, this, &ParamPanel::ComboBox1Change);
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &ParamPanel::ComboBox1Change);

    // Every change of the editor's text counts, also one made by
    // ZCEditClick loading a row's value into it.
    connect(JvValidateEdit1, &QLineEdit::textChanged, this, &ParamPanel::JvValidateEdit1Change);
    // A key the value rule refuses does nothing by itself; the operator is
    // told what the row takes, as korvalen-cli's set says it.
    // A refused key leaves a number that was not typed (70000 stays 7000):
    // the entry as a whole is refused until the operator edits it again.
    connect(JvValidateEdit1, &QLineEdit::inputRejected, this, [this] {
        entryRefused_ = true;
        EntryRefused();
    });
    connect(JvValidateEdit1, &QLineEdit::textEdited, this, [this] {
        entryRefused_ = false;
        EntryNote->hide();
    });
    connect(Button1, &QPushButton::clicked, this, &ParamPanel::Button1Click);

    // Button1 is the window's default button. A shortcut whose parent is the
    // button matches only while the button is visible and enabled, so Enter
    // sends exactly then and reaches the focused control otherwise.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), Button1);
        enter->setContext(Qt::WindowShortcut);
        connect(enter, &QShortcut::activated, Button1, &QPushButton::click);
    }
}

void ParamPanel::BuildParamPanel(const Catalogue& catalogue, const QString& path) {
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
            cutNotes << tr("В разделе [%1] каталога %2 ключей: %3. В панели "
                           "помещается не больше %4 строк, остальные ключи "
                           "пропущены.")
                            .arg(KindSectionName(kind), path)
                            .arg(kc.keyCount)
                            .arg(MaxParamRows);
        }

        // Tab goes from a band's header through its rows, then on.
        QWidget* tabBefore = band->Header();
        for (int n = 1; n <= rows; ++n) {
            const int top = RowPitch * n;
            QLineEdit* field = nullptr;
            switch (kind) {
            case ParamKind::View:
            case ParamKind::Coefficient:
            case ParamKind::Setting: {
                auto* edit = new TValidateEdit(band);
                if (kind == ParamKind::Coefficient) {
                    edit->SetDisplayFormat(TValidateEdit::Float, CoefficientDecimals);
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
                    connect(edit, &TValidateEdit::Clicked, this, &ParamPanel::ZCEditClick);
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
            QWidget::setTabOrder(tabBefore, field);
            tabBefore = field;
        }
    }

    engine_->ApplyCatalogue(catalogue);

    // Told only once the panel is whole again: a message box runs events, and
    // a parameter report arriving meanwhile must meet rows and counts that
    // belong together.
    for (const QString& note : cutNotes)
        ShowInfo(dialogParent_, note);
}

void ParamPanel::ParamsArrived() {
    // A band shows the reports that came while it was expanded, as if it
    // were refreshed at once.
    for (int k = 1; k <= 6; ++k)
        if (SMB[k] && SMB[k]->Expanded()) bandsDue_ |= 1u << k;
    panelGate_->Request();
}

void ParamPanel::Cleared() {
    panelGate_->Cancel();
    bandsDue_ = 0;
}

void ParamPanel::FlushFrame() {
    panelGate_->Flush();
}

void ParamPanel::ParseParamRX() {
    const ControlVars& c = engine_->Vars();
    emit StatusText(2, QStringLiteral("  Cpar=") + QString::number(c.ParamRxCount));

    const unsigned due = bandsDue_;
    bandsDue_ = 0;
    const auto band = [due](int k) { return (due & (1u << k)) != 0; };
    // Only rows that exist are written, whatever the counts say.
    const auto rows = [](int32_t count) { return std::clamp<int32_t>(count, 0, MaxParamRows); };
    if (band(1)) Edit2->setText(Shown(c.ModeText));
    if (band(3))
        for (int n = 1; n <= rows(c.SignalCount); ++n)
            if (SignalEdits[n]) SignalEdits[n]->setText(Shown(c.SignalText[n]));
    if (band(4))
        for (int n = 1; n <= rows(c.AlarmCount); ++n)
            if (AlarmEdits[n]) AlarmEdits[n]->setText(Shown(c.AlarmText[n]));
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

void ParamPanel::ZCEditClick() {
    // The clicked field has taken the keyboard focus before its click is
    // reported; that is how the row is found.
    const ControlVars& c = engine_->Vars();
    for (int i = 1; i <= std::min(c.SettingCount, MaxParamRows); ++i) {
        if (SettingEdits[i] && SettingEdits[i]->hasFocus()) {
            engine_->ChooseSetting(i);
            // The value rule korvalen-cli's set follows too.
            JvValidateEdit1->SetWholeRange(SettingMin, SettingMax);
            JvValidateEdit1->SetDisplayFormat(TValidateEdit::Whole);
            JvValidateEdit1->setToolTip(EditorRule());
            JvValidateEdit1->SetValue(SettingEdits[i]->Value());
        }
    }
    for (int j = 1; j <= std::min(c.CoefCount, MaxParamRows); ++j) {
        if (CoefEdits[j] && CoefEdits[j]->hasFocus()) {
            engine_->ChooseCoefficient(j);
            JvValidateEdit1->SetDisplayFormat(TValidateEdit::Float, CoefficientDecimals);
            JvValidateEdit1->setToolTip(EditorRule());
            JvValidateEdit1->SetValue(CoefEdits[j]->Value());
        }
    }
    entryRefused_ = false;
    JvValidateEdit1->show();
    // The editor and the mode list share one place: the one asked for last
    // is the one the operator sees.
    JvValidateEdit1->raise();
}

QString ParamPanel::EditorRule() const {
    if (JvValidateEdit1->Format() == TValidateEdit::Whole)
        return tr("Целое число от %1 до %2").arg(SettingMin).arg(SettingMax);
    return tr("Число от -3.4028235e38 до 3.4028235e38, не больше %1 знаков "
              "после запятой; десятичный знак — точка или запятая")
        .arg(CoefficientDecimals);
}

void ParamPanel::Edit2Click() {
    ComboBox1->show();
    ComboBox1->raise();
    // Selecting from here is not the operator's change: it is not bound to
    // ComboBox1Change and so does not show the send button.
    const QString mode = Edit2->text();
    if (mode == Shown(WorkingMode)) {
        if (ComboBox1->count() > 1) ComboBox1->setCurrentIndex(1);
        engine_->ChooseMode(ModeForListItem(1));
    } else if (mode == Shown(SetupMode)) {
        if (ComboBox1->count() > 0) ComboBox1->setCurrentIndex(0);
        engine_->ChooseMode(ModeForListItem(0));
    }
}

void ParamPanel::ComboBox1Change() {
    if (const uint8_t mode = ModeForListItem(SelectedItem(ComboBox1))) engine_->ChooseMode(mode);
    Button1->show();
}

void ParamPanel::EntryRefused() {
    EntryNote->setText(JvValidateEdit1->toolTip());
    // As wide as the editor strip, so that a long rule wraps under it
    // instead of running off the window.
    const int width = JvPanel2->width() - JvValidateEdit1->x();
    EntryNote->resize(width, EntryNote->heightForWidth(width));
    EntryNote->move(JvValidateEdit1->mapToGlobal(QPoint(0, JvValidateEdit1->height())));
    EntryNote->show();
    noteTimer_->start();
}

void ParamPanel::JvValidateEdit1Change() {
    Button1->show();
}

void ParamPanel::Button1Click() {
    // A row chosen goes out only with a value the rule reads as shown: an
    // emptied editor, or a sign alone, would reach the device as 0. The
    // strip stays as it is for the operator to finish the entry.
    const ControlVars& c = engine_->Vars();
    const bool rowChosen = c.ParSetIdx != NothingPending || c.ParCoefIdx != NothingPending;
    if (rowChosen && (entryRefused_ || !JvValidateEdit1->hasAcceptableInput())) {
        EntryRefused();
        return;
    }
    // Hiding the focused control of the strip would pass the focus on to the
    // next control in line, a gain spin box, where the next arrow key would
    // change a channel's gain. The strip keeps the focus instead.
    if (QWidget* focus = QApplication::focusWidget(); focus && JvPanel2->isAncestorOf(focus))
        JvPanel2->setFocus();
    WriteParamReport();
    EntryNote->hide();
    JvValidateEdit1->hide();
    ComboBox1->hide();
}

void ParamPanel::WriteParamReport() {
    const EditorValue value = JvValidateEdit1->Format() == TValidateEdit::Whole
                                  ? EditorValue::WholeNumber(JvValidateEdit1->text())
                                  : EditorValue::Floating(JvValidateEdit1->Value());
    if (engine_->WriteParamReport(value)) Button1->hide();
}

} // namespace korvalen

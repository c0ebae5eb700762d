/*
 * Lays out the about page once in the constructor, at fixed coordinates of an 865 by 606 design
 * area, and repaints the background on demand. A language picked in the combo box goes to
 * SetUiLanguage and is then remembered. The handler given to OnLanguageChange fills the translated
 * labels and moves the selection, while the name, version and date stay the same in both
 * languages.
 */
#include "app/AboutPage.h"

#include "app/Translations.h"
#include "widgets/Build.h"
#include "widgets/Retranslate.h"

#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPainter>

namespace korvalen {

AboutPage::AboutPage(QWidget* window) : QWidget(window) {
    constexpr QSize kPageClient(865, 606);
    setObjectName(QStringLiteral("TabSheet3"));
    resize(kPageClient);
    new AnchorLayout(this, kPageClient);

    // The right column ends at x = 845, 20 short of the design width: 812 + 33, 645 + 200 and 525
    // + 320 all give it. Changing a width there means changing its x too.
    const unsigned tr = akTop | akRight;
    auto* picture = Make<QLabel>(this, QStringLiteral("AboutPicture"));
    picture->setPixmap(QIcon(QStringLiteral(":/icons/about_small.svg")).pixmap(33, 33));
    Place(picture, {812, 20, 33, 33}, tr);

    auto* name = Make<QLabel>(this, QStringLiteral("Label7"), QStringLiteral("Korvalen  Demo"));
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(27);
    title.setBold(true);
    name->setFont(title);
    name->setStyleSheet(QStringLiteral("color: #2B6CFF;"));
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Place(name, {445, 18, 360, 36}, tr);

    QFont bold = font();
    bold.setBold(true);
    auto* version = Make<QLabel>(this, QStringLiteral("lblVersion"),
                                 QStringLiteral("Version: " KORVALEN_VERSION));
    version->setFont(bold);
    version->setAlignment(Qt::AlignRight);
    Place(version, {645, 62, 200, 18}, tr);
    auto* date = Make<QLabel>(this, QStringLiteral("Label10"), QStringLiteral("13.07.14"));
    date->setFont(bold);
    date->setAlignment(Qt::AlignRight);
    Place(date, {645, 82, 200, 18}, tr);

    auto rule = [&](const QString& objectName, int y) {
        auto* line = Make<QFrame>(this, objectName);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        Place(line, {525, y, 320, 2}, tr);
    };
    rule(QStringLiteral("Bevel1"), 110);
    // The top of the next row. The three lines take 120, 140 and 160 and leave 180, so the second
    // rule lands at 184 and the language row at 196; another line would push both down by 20.
    int y = 120;
    const std::pair<const char*, const char*> lines[] = {
        {"lblBugs", QT_TR_NOOP("Новосибирск, Россия")},
        {"Label8", QT_TR_NOOP("Лаборатория Korvalen")},
        {"Label9", "support@korvalen.example"},
    };
    // Pairs each label with its source text, so that every language change translates afresh. The
    // pointers are to string literals, which outlive this constructor.
    QList<std::pair<QLabel*, const char*>> texts;
    for (const auto& [objectName, text] : lines) {
        auto* l = Make<QLabel>(this, QString::fromLatin1(objectName));
        l->setAlignment(Qt::AlignRight);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        Place(l, {525, y, 320, 18}, tr);
        texts.append({l, text});
        y += 20;
    }
    rule(QStringLiteral("Bevel2"), y + 4);

    // The languages are named in their own words, so that an operator who
    // cannot read the one shown still finds theirs.
    auto* languageLabel = Make<QLabel>(this, QStringLiteral("LanguageLabel"));
    languageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Place(languageLabel, {525, y + 16, 210, 24}, tr);
    auto* language = Make<QComboBox>(this, QStringLiteral("Language"));
    // The order counts: the language handler below selects by position, 0 for Russian and 1 for
    // English.
    language->addItem(QStringLiteral("Русский"), UiLanguageCode(UiLanguage::Russian));
    language->addItem(QStringLiteral("English"), UiLanguageCode(UiLanguage::English));
    languageLabel->setBuddy(language);
    Place(language, {745, y + 16, 100, 24}, tr);
    // Qt emits activated for the operator's choice and not for setCurrentIndex, so the handler
    // below can move the selection without starting another switch.
    connect(language, &QComboBox::activated, this, [language](int index) {
        const auto chosen = ParseUiLanguage(language->itemData(index).toString());
        if (!chosen || *chosen == CurrentUiLanguage()) return;
        SetUiLanguage(*chosen);
        RememberUiLanguage(*chosen);
    });
    OnLanguageChange(this, [texts, languageLabel, language] {
        for (const auto& [label, text] : texts)
            label->setText(AboutPage::tr(text));
        languageLabel->setText(AboutPage::tr("Язык:"));
        language->setAccessibleName(AboutPage::tr("Язык"));
        language->setCurrentIndex(CurrentUiLanguage() == UiLanguage::English ? 1 : 0);
    });

    auto* image = Make<QLabel>(this, QStringLiteral("Image1"));
    image->setPixmap(QIcon(QStringLiteral(":/icons/about_large.svg")).pixmap(240, 240));
    Place(image, {24, 24, 240, 240});
    image->hide();
}

void AboutPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Built anew for each paint, since it spans the current height and ends in the palette's
    // current window colour.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x5F, 0x5F, 0x5F));
    g.setColorAt(1, palette().color(QPalette::Window));
    p.fillRect(rect(), g);
}

} // namespace korvalen

#include "widgets/Retranslate.h"

#include <QApplication>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>
#include <vector>

namespace korvalen {

namespace {

// Qt names a tab bar's scroll buttons for screen readers once, when the bar
// is made, and never again; they follow the language here, in Qt's own
// words (its translation, not ours: hence no literal for lupdate to take).
QString QtTabBarText(const char* text) {
    static const char* const context = "QTabBar";
    return QCoreApplication::translate(context, text);
}

void RenameTabScrollButtons() {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QTabBar* bar : top->findChildren<QTabBar*>()) {
            if (auto* left = bar->findChild<QToolButton*>(QStringLiteral("ScrollLeftButton")))
                left->setAccessibleName(QtTabBarText("Scroll Left"));
            if (auto* right = bar->findChild<QToolButton*>(QStringLiteral("ScrollRightButton")))
                right->setAccessibleName(QtTabBarText("Scroll Right"));
        }
}

// Installing or removing a translator sends the application one
// LanguageChange; Qt hands it on to the windows, but not to the parts, which
// are plain objects. One listener on the application tells them all, in the
// order they asked.
class LanguageHub : public QObject {
public:
    static LanguageHub* Instance() {
        static QPointer<LanguageHub> hub;
        if (!hub && QCoreApplication::instance()) {
            hub = new LanguageHub(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(hub);
        }
        return hub;
    }

    void Add(QObject* owner, std::function<void()> apply) {
        if (!telling_) Prune();
        listeners_.push_back({owner, std::move(apply)});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::LanguageChange && watched == QCoreApplication::instance()) Tell();
        return false;
    }

private:
    using QObject::QObject;

    void Prune() {
        std::erase_if(listeners_, [](const Listener& l) { return l.owner.isNull(); });
    }

    void Tell() {
        Prune();
        telling_ = true;
        // A text set here may build a control that asks to be told as well:
        // it has its texts already.
        const size_t count = listeners_.size();
        for (size_t i = 0; i < count; ++i)
            if (!listeners_[i].owner.isNull()) {
                const std::function<void()> apply = listeners_[i].apply;
                apply();
            }
        telling_ = false;
        RenameTabScrollButtons();
    }

    struct Listener {
        QPointer<QObject> owner;
        std::function<void()> apply;
    };
    std::vector<Listener> listeners_;
    bool telling_ = false;
};

} // namespace

void OnLanguageChange(QObject* owner, std::function<void()> apply) {
    apply();
    if (LanguageHub* hub = LanguageHub::Instance()) hub->Add(owner, std::move(apply));
}

} // namespace korvalen

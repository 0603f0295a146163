// The native menu bar, rebuilt from the menu model; each menu is filled from the model when it
// is about to open, after the program's set-up call.
#include "platform/qt/qt_menu_bar.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <map>
#include <set>

#include "platform/menus/menus.h"

namespace {

struct BarState {
    QPointer<QMenuBar> bar;
    std::map<int16_t, QPointer<QMenu>> menus;  // every menu built so far, by id
    std::string help_title;                   // empty: no Help menu
    std::vector<host::HelpItem> help_items;
    std::function<void(int)> help_chosen;
    QPointer<QMenu> help_menu;                // built once per set_help, kept across rebuilds
    QPointer<QMenu> extra_menu;               // the hierarchical menus no bar item leads to
    bool dirty = true;
    bool scheduled = false;
};

BarState& st() {
    static BarState s;
    return s;
}

// A menu that closed gives the keyboard back to the main window's screen, where every key of
// the program arrives, whatever became of the focus while the menu was up. Queued, so that
// Qt has finished closing the menu first.
void give_keys_back() {
    if (!st().bar) return;
    QTimer::singleShot(0, st().bar, [] {
        auto* main = st().bar ? qobject_cast<QMainWindow*>(st().bar->window()) : nullptr;
        if (!main) return;
        main->activateWindow();
        if (QWidget* screen = main->centralWidget()) screen->setFocus(Qt::PopupFocusReason);
    });
}

QString label_of(const menus::Item& item) {
    QString text = QString::fromLatin1(item.text.data(), int(item.text.size()));
    text.replace('&', "&&");
    if (item.cmd > 32 && item.cmd < 127 && item.cmd != hMenuCmd)
        text += QStringLiteral("\tCtrl+") + QChar(char(item.cmd));
    return text;
}

constexpr const char* kMenuIdProperty = "tessaroMenuId";
constexpr const char* kItemProperty = "tessaroItem";

void fill(QMenu* menu, int16_t id, bool popup, int depth);

QMenu* submenu(QMenu* parent, const QString& label, int16_t sub_id, bool popup, int depth) {
    auto* sub = new QMenu(label, parent);
    sub->setProperty(kMenuIdProperty, int(sub_id));
    if (!popup) st().menus[sub_id] = sub;
    QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, sub_id, popup, depth] {
        fill(sub, sub_id, popup, depth + 1);
    });
    fill(sub, sub_id, popup, depth + 1);
    return sub;
}

void fill(QMenu* menu, int16_t id, bool popup, int depth) {
    menus::MenuView view;
    for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    menu->clear();
    if (!menus::view(id, &view) || depth > 8) return;  // a submenu cycle ends here
    for (size_t i = 0; i < view.items.size(); ++i) {
        const menus::Item& item = view.items[i];
        int16_t number = int16_t(i + 1);
        if (!item.text.empty() && item.text[0] == '-') {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (item.cmd == hMenuCmd) {
            QMenu* sub = submenu(menu, label_of(item), int16_t(item.mark), popup, depth);
            action = menu->addMenu(sub);
        } else {
            action = menu->addAction(label_of(item));
            if (item.mark) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            if (!popup) {
                QObject::connect(action, &QAction::triggered, action, [id, number] {
                    menus::deliver_choice(id, number);
                });
            }
        }
        action->setProperty(kMenuIdProperty, int(id));
        action->setProperty(kItemProperty, int(number));
        action->setEnabled(view.enabled && item.enabled);
    }
}

void rebuild_if_dirty() {
    if (st().dirty) host::menubar::rebuild();
}

void schedule() {
    auto& s = st();
    s.dirty = true;
    if (s.scheduled || !s.bar) return;
    s.scheduled = true;
    QTimer::singleShot(0, s.bar, [] {
        st().scheduled = false;
        rebuild_if_dirty();
    });
}

// The chain of menus from a bar menu down to `id` through hierarchical items.
bool path_to(int16_t from, int16_t id, std::vector<int16_t>& path, std::set<int16_t>& seen) {
    path.push_back(from);
    if (from == id) return true;
    menus::MenuView view;
    if (seen.insert(from).second && menus::view(from, &view)) {
        for (const auto& item : view.items)
            if (item.cmd == hMenuCmd && path_to(int16_t(item.mark), id, path, seen)) return true;
    }
    path.pop_back();
    return false;
}

// The native Help menu after the program's menus; its items go straight to their handler.
// The bar's clearing keeps the menu, so it is made once and put back on every rebuild.
void add_help_menu() {
    auto& s = st();
    if (s.help_title.empty() || !s.bar) return;
    if (s.help_menu) {
        s.bar->addMenu(s.help_menu);
        return;
    }
    QMenu* menu = s.bar->addMenu(QString::fromStdString(s.help_title));
    s.help_menu = menu;
    QObject::connect(menu, &QMenu::aboutToHide, menu, give_keys_back);
    for (const host::HelpItem& item : s.help_items) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.label));
        action->setEnabled(item.enabled);
        int id = item.id;
        QObject::connect(action, &QAction::triggered, action, [id] {
            if (st().help_chosen) st().help_chosen(id);
        });
    }
}

// The offered hierarchical menus that no bar menu leads to, in the order they were installed.
std::vector<int16_t> orphan_menus() {
    std::vector<int16_t> out;
    for (int16_t id : menus::offered_menu_ids()) {
        bool reached = false;
        for (int16_t top : menus::bar_menu_ids()) {
            std::vector<int16_t> path;
            std::set<int16_t> seen;
            if (path_to(top, id, path, seen)) {
                reached = true;
                break;
            }
        }
        if (!reached) out.push_back(id);
    }
    return out;
}

// Each one a submenu of one extra bar menu, filled from the same records.
void fill_extra(QMenu* extra) {
    for (QMenu* old : extra->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    extra->clear();
    for (int16_t id : orphan_menus()) {
        menus::MenuView view;
        if (!menus::view(id, &view)) continue;
        QString title = QString::fromLatin1(view.title.data(), int(view.title.size()));
        title.replace('&', "&&");
        QMenu* sub = submenu(extra, title, id, false, 0);
        QAction* action = extra->addMenu(sub);
        action->setEnabled(view.enabled);
    }
}

void add_extra_menu() {
    auto& s = st();
    s.extra_menu = nullptr;
    if (!s.bar || orphan_menus().empty()) return;
    QMenu* extra = s.bar->addMenu(QStringLiteral("Palettes"));
    s.extra_menu = extra;
    QObject::connect(extra, &QMenu::aboutToShow, extra, [extra] {
        menus::run_setup_hook();
        fill_extra(extra);
    });
    QObject::connect(extra, &QMenu::aboutToHide, extra, give_keys_back);
    fill_extra(extra);
}

}  // namespace

namespace host::menubar {

void attach(QMenuBar* bar) {
    auto& s = st();
    s.bar = bar;
    s.menus.clear();
    s.help_menu = nullptr;  // the old bar's
    if (!bar) {
        s.help_title.clear();
        s.help_items.clear();
        s.help_chosen = nullptr;
    }
    s.dirty = true;
    menus::set_bar_changed(bar ? std::function<void()>(schedule) : std::function<void()>());
    if (bar) rebuild();
}

void rebuild() {
    auto& s = st();
    s.dirty = false;
    if (!s.bar) return;
    for (auto& [id, menu] : s.menus)
        if (menu && menu->parent() == s.bar) menu->deleteLater();
    s.menus.clear();
    s.bar->clear();
    for (int16_t id : menus::bar_menu_ids()) {
        menus::MenuView view;
        if (!menus::view(id, &view)) continue;
        QString title = QString::fromLatin1(view.title.data(), int(view.title.size()));
        title.replace('&', "&&");
        QMenu* menu = s.bar->addMenu(title);
        menu->setProperty(kMenuIdProperty, int(id));
        menu->menuAction()->setEnabled(view.enabled);
        s.menus[id] = menu;
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, id] {
            // The program brings its menus up to date before any of them shows.
            menus::run_setup_hook();
            fill(menu, id, false, 0);
        });
        QObject::connect(menu, &QMenu::aboutToHide, menu, give_keys_back);
        fill(menu, id, false, 0);
    }
    add_extra_menu();
    add_help_menu();
}

bool choose(short menuID, short item) {
    rebuild_if_dirty();
    std::vector<int16_t> path;
    bool found = false;
    for (int16_t top : menus::bar_menu_ids()) {
        std::set<int16_t> seen;
        path.clear();
        if (path_to(top, menuID, path, seen)) {
            found = true;
            break;
        }
    }
    if (!found && st().extra_menu) {
        for (int16_t top : orphan_menus()) {
            std::set<int16_t> seen;
            path.clear();
            if (path_to(top, menuID, path, seen)) {
                found = true;
                break;
            }
        }
        // The extra menu brings its submenus up to date as it opens.
        if (found) Q_EMIT st().extra_menu->aboutToShow();
    }
    if (!found) return false;
    QMenu* top = st().menus[path.front()];
    if (!top || !top->menuAction()->isEnabled()) return false;
    for (int16_t id : path) {
        QMenu* menu = st().menus[id];
        if (!menu) return false;
        Q_EMIT menu->aboutToShow();
    }
    QMenu* menu = st().menus[menuID];
    if (!menu) return false;
    bool delivered = false;
    for (QAction* action : menu->actions()) {
        if (action->property(kItemProperty).toInt() != item || action->menu()) continue;
        if (!action->isEnabled()) break;
        action->trigger();
        delivered = true;
        break;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if (QMenu* m = st().menus[*it]) Q_EMIT m->aboutToHide();
    if (top->parent() != st().bar && st().extra_menu) Q_EMIT st().extra_menu->aboutToHide();
    return delivered;
}

void set_help(const std::string& title, const std::vector<host::HelpItem>& items,
              std::function<void(int)> chosen) {
    auto& s = st();
    s.help_title = title;
    s.help_items = items;
    s.help_chosen = std::move(chosen);
    if (s.help_menu) s.help_menu->deleteLater();
    s.help_menu = nullptr;
    schedule();
}

int help_menu_count() {
    auto& s = st();
    if (!s.bar) return 0;
    int n = 0;
    for (QMenu* m : s.bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        if (m->title() == QString::fromStdString(s.help_title)) ++n;
    return n;
}

std::vector<std::string> palettes_menu_titles() {
    auto& s = st();
    std::vector<std::string> titles;
    if (!s.extra_menu) return titles;
    fill_extra(s.extra_menu);
    for (QAction* a : s.extra_menu->actions())
        if (a->menu()) titles.push_back(a->menu()->title().toStdString());
    return titles;
}

bool choose_help(int id) {
    auto& s = st();
    for (const host::HelpItem& item : s.help_items) {
        if (item.id != id || id == 0) continue;
        if (!item.enabled || !s.help_chosen) return false;
        s.help_chosen(id);
        return true;
    }
    return false;
}

}  // namespace host::menubar

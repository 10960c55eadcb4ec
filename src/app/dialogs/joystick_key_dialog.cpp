// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/joystick_key_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/settings_sheet.h"
#include "frontend/joystick_names.h"
#include "frontend/settings.h"
#include "frontend/settings_record.h"
#include "host/joystick_keys.h"

namespace kivrel::app {

namespace {
QComboBox* list(QWidget* parent, int id) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("control%1").arg(id));
    return combo;
}

void fillKeyList(QComboBox* combo, int32_t& setting) {
    for (int number = 0; number < joykey::kCount; ++number)
        combo->addItem(QString::fromUtf8(joykey::name(number).data(),
                                         static_cast<qsizetype>(joykey::name(number).size())));
    combo->setCurrentIndex(listSelection(setting, joykey::kCount));
}
} // namespace

JoystickKeyDialog::JoystickKeyDialog(Settings& settings, JoystickNames* joysticks, int joystick,
                                     QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("ジョイスティック キー設定"));
    JoystickKeySettings& keys = settings.joy[static_cast<size_t>(joystick)];
    const bool present = joysticks != nullptr && joysticks->joystickAttached(joystick);
    const int buttons = present ? joysticks->buttonCount(joystick) : 0;

    auto* name = new QLabel(present ? QString::fromStdString(joysticks->joystickName(joystick))
                                    : QStringLiteral("接続されていません"),
                            this);
    name->setObjectName(QStringLiteral("control1071"));

    // The four directions.
    auto* directions = new QGroupBox(QStringLiteral("方向"), this);
    auto* directionGrid = new QGridLayout(directions);
    struct Direction {
        int id;
        const char* arrow;
        int32_t* setting;
    };
    const Direction directionLists[] = {{1063, "↑", &keys.keyUp},
                                        {1064, "←", &keys.keyLeft},
                                        {1065, "→", &keys.keyRight},
                                        {1066, "↓", &keys.keyDown}};
    QComboBox* first = nullptr;
    int place = 0;
    for (const Direction& d : directionLists) {
        QComboBox* combo = list(directions, d.id);
        if (first == nullptr) first = combo;
        directionGrid->addWidget(new QLabel(QString::fromUtf8(d.arrow), directions), place / 2,
                                 (place % 2) * 2);
        directionGrid->addWidget(combo, place / 2, (place % 2) * 2 + 1);
        ++place;
        if (!present) {
            combo->setEnabled(false);
            continue;
        }
        fillKeyList(combo, *d.setting);
        int32_t* setting = d.setting;
        connect(combo, &QComboBox::currentIndexChanged, this, [setting](int index) {
            if (index >= 0) *setting = index;
        });
    }

    // Key buttons 1-4: a host button and the key it types.
    auto* buttonBox = new QGroupBox(QStringLiteral("ボタン"), this);
    auto* buttonGrid = new QGridLayout(buttonBox);
    for (int entry = 1; entry <= 4; ++entry) {
        const size_t e = static_cast<size_t>(entry - 1);
        QComboBox* button = list(buttonBox, 1071 + entry);
        QComboBox* key = list(buttonBox, 1066 + entry);
        buttonGrid->addWidget(new QLabel(QStringLiteral("%1:").arg(entry), buttonBox), entry - 1,
                              0);
        buttonGrid->addWidget(button, entry - 1, 1);
        buttonGrid->addWidget(key, entry - 1, 2);
        if (!present || !keyEntryEnabled(entry, buttons)) {
            button->setEnabled(false);
            key->setEnabled(false);
            continue;
        }
        for (int b = 0; b < buttons; ++b)
            button->addItem(QString::fromStdString(joysticks->buttonName(joystick, b)));
        button->setCurrentIndex(listSelection(keys.keyButton[e], buttons));
        fillKeyList(key, keys.keyCode[e]);
        int32_t* buttonSetting = &keys.keyButton[e];
        int32_t* keySetting = &keys.keyCode[e];
        connect(button, &QComboBox::currentIndexChanged, this, [buttonSetting](int index) {
            if (index >= 0) *buttonSetting = index;
        });
        connect(key, &QComboBox::currentIndexChanged, this, [keySetting](int index) {
            if (index >= 0) *keySetting = index;
        });
    }

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttonsRow = new QHBoxLayout;
    buttonsRow->addStretch();
    buttonsRow->addWidget(ok);
    buttonsRow->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addWidget(directions);
    layout->addWidget(buttonBox);
    layout->addLayout(buttonsRow);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (first->isEnabled()) first->setFocus();
}

bool openJoystickKeyDialog(Settings& settings, JoystickNames* joysticks, int joystick,
                           QWidget* parent) {
    JoystickKeyDialog dialog(settings, joysticks, joystick, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace kivrel::app

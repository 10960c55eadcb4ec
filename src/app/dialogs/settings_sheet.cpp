// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/settings_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

#include "app/dialogs/context_help.h"
#include "frontend/joystick_names.h"
#include "frontend/settings_record.h"

namespace kivrel::app {

namespace {

// The help texts of the string table, by id (0 unused).
const char* const kHelpTexts[] = {
    "",
    "キーボードの配列をSMC用の配列ではなくWindows配列にします",
    "カナLOCK時、ローマ字変換でカナ入力します",
    "ディスクアクセスをした場合に疑似的に処理を遅くします",
    "画面をセーブする時にボーダー領域もビットマップで保存します",
    "BEEP音がおかしい場合にチェックしてみてください",
    "Kivrel起動時に画面中央にスプラッシュ画面を表示します",
    "ウィンドウ表示の画像を256色のパレット画像で持ちます。デスクトップの色数は変わりません。"
    "LEDとスプラッシュの色はパレットの近い色になります",
    "全画面で画像を640×480ではなく640×400の面に置いて画面に合わせて拡大します",
    "SMCとWindowsでのマウス移動量の比率を決めます",
    "PSGの音量を0(無音)～16(最大)の範囲で指定します",
    "FDDの音量を0(無音)～16(最大)の範囲で指定します",
    "BEEPの音量を0(無音)～16(最大)の範囲で指定します",
    "サウンド出力を使用しないのでサウンドカードを必要としません",
    "BEEP音がきれいに鳴らないので音を出しません",
    "ディスクの動作時に音を出しません",
    "サウンドの初期化に失敗した場合、警告ダイアログを表示します",
    "使用ディスクの履歴にフルパスファイル名でなく、タイトル名を使います",
    "全画面の画像を256色のパレット画像ではなくフルカラーで持ちます",
    "画面上にLEDの状態を表示しません",
    "画面左下または左上にLEDの状態を小さいサイズで表示します",
    "画面左下または左上にLEDの状態を大きいサイズで表示します",
    "この環境では効果がありません（画像はいつもシステムメモリにあります）",
};

// A choice the program reads nowhere here: greyed, its value kept in the
// settings file as it is.
const char* const kNoEffectText =
    "この環境では効果がありません。設定ファイルの値はそのまま残ります";

QString helpText(int id) {
    return QString::fromUtf8(kHelpTexts[id]);
}

void identify(QWidget* control, int id, int help = 0) {
    control->setObjectName(QStringLiteral("control%1").arg(id));
    if (help == 0) return;
    control->setWhatsThis(helpText(help));
    control->setToolTip(helpText(help));
}

// A line under a choice saying what it does in a Qt window.
QLabel* note(QWidget* page, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), page);
    label->setWordWrap(true);
    label->setContentsMargins(22, 0, 0, 4);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// The sheet itself. Every page is built when the sheet opens, so the one
// backup taken then covers the changes made on every page.
class SettingsDialog : public QDialog {
  public:
    SettingsDialog(Settings& settings, QWidget* parent, JoystickNames* joysticks,
                   std::vector<HostKeyCommand> hostKeys)
        : QDialog(parent), settings_(settings), joysticks_(joysticks),
          hostKeys_(std::move(hostKeys)), edit_(settings) {
        setWindowTitle(QStringLiteral("Kivrelの設定"));
        auto* tabs = new QTabWidget(this);
        tabs->setObjectName(QStringLiteral("pages"));
        tabs->addTab(generalPage(), QStringLiteral("設定"));
        tabs->addTab(soundPage(), QStringLiteral("サウンド"));
        tabs->addTab(joystickPage(), QStringLiteral("ジョイスティック"));
        if (!hostKeys_.empty()) tabs->addTab(keysPage(), QStringLiteral("キー"));

        auto* buttons = new QDialogButtonBox(
            QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
        apply_ = buttons->button(QDialogButtonBox::Apply);
        apply_->setText(QStringLiteral("適用(&A)"));
        apply_->setObjectName(QStringLiteral("apply"));
        apply_->setEnabled(false);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(apply_, &QPushButton::clicked, this, [this] { applyChanges(); });

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(tabs);
        layout->addWidget(buttons);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        installContextHelp(this);
    }

    // OK: the changes are kept, as with Apply.
    void accept() override {
        applyChanges();
        accepted_ = true;
        QDialog::accept();
    }
    // Cancel or closing the sheet: back to the last Apply, or to the opening.
    void reject() override {
        edit_.cancel();
        QDialog::reject();
    }

    bool applied() const { return applied_; }
    bool accepted() const { return accepted_; }

  private:
    Settings& settings() { return edit_.settings(); }

    void applyChanges() {
        edit_.apply();
        applied_ = true;
        apply_->setEnabled(false);
    }
    void changed() { apply_->setEnabled(true); }

    QCheckBox* check(QWidget* page, int id, const char* text, bool& setting, int help) {
        auto* box = new QCheckBox(QString::fromUtf8(text), page);
        identify(box, id, help);
        box->setChecked(setting);
        bool* value = &setting;
        connect(box, &QCheckBox::toggled, this, [this, value](bool on) {
            *value = on;
            changed();
        });
        return box;
    }

    // A slider with the label showing its value; text formats the value.
    QGroupBox* slider(QWidget* page, const char* title, int id, int labelId, int minimum,
                      int maximum, int32_t& setting, int help, std::string (*text)(int32_t)) {
        auto* group = new QGroupBox(QString::fromUtf8(title), page);
        auto* bar = new QSlider(Qt::Horizontal, group);
        identify(bar, id, help);
        bar->setRange(minimum, maximum);
        bar->setPageStep(maximum - minimum >= 20 ? 5 : 2);
        bar->setTickPosition(QSlider::TicksBelow);
        bar->setTickInterval(maximum - minimum >= 20 ? 5 : 1);
        bar->setValue(setting);
        auto* label = new QLabel(QString::fromStdString(text(setting)), group);
        identify(label, labelId);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("00.0")));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        int32_t* value = &setting;
        connect(bar, &QSlider::valueChanged, this, [this, value, label, text](int position) {
            *value = position;
            label->setText(QString::fromStdString(text(position)));
            changed();
        });
        auto* row = new QHBoxLayout(group);
        row->addWidget(bar, 1);
        row->addWidget(label);
        return group;
    }

    QWidget* generalPage() {
        auto* page = new QWidget;
        Settings& s = settings();
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(slider(page, "マウス速度", 1040, 1041, 1, 40, s.mouseSpeed, 9,
                                 [](int32_t v) { return mouseSpeedText(v); }));
        layout->addWidget(check(page, 1050, "キーボードをWindowsのキー配列にする", s.keyMode, 1));
        layout->addWidget(check(page, 1051, "ローマ字カナ変換を行う", s.romaKana, 2));
        layout->addWidget(check(page, 1052, "ディスクアクセスの処理時間を増やす", s.waitFdd, 3));
        layout->addWidget(check(page, 1053, "画面セーブにボーダー領域を含める", s.saveBorder, 4));
        layout->addWidget(check(page, 1054, "起動時にスプラッシュ画面を表示する", s.dispSplash, 6));
        // The display choices of a Qt window: the desktop's mode never
        // changes; they choose how the picture is held and laid out.
        layout->addWidget(check(page, 1056, "起動時に強制的に256色モードに変更する", s.mode256, 7));
        layout->addWidget(
            note(page, "ウィンドウの画像を256色パレットで持ちます(画面の色数は変えません)"));
        layout->addWidget(check(page, 1055, "全画面で640×400モードを使用する", s.line400, 8));
        layout->addWidget(note(page, "全画面で画像を640×400の面に置き、画面に合わせて拡大します"));
        layout->addWidget(check(page, 1058, "全画面で現在の画面色数を使用する", s.fullMode, 18));
        layout->addWidget(note(page, "全画面の画像を256色パレットでなくフルカラーで持ちます"));
        layout->addWidget(check(page, 1057, "ディスクの履歴を簡易表示する", s.useDiskTitle, 17));
        QCheckBox* surface =
            check(page, 1079, "サーフェスメモリをシステムメモリに作成する", s.surfMemory, 22);
        surface->setEnabled(false);
        surface->setToolTip(QString::fromUtf8(kNoEffectText));
        layout->addWidget(surface);

        auto* led = new QGroupBox(QStringLiteral("LED表示"), page);
        auto* ledRow = new QHBoxLayout(led);
        auto* group = new QButtonGroup(led);
        const struct {
            int id;
            const char* text;
            int help;
        } choices[] = {{1076, "なし", 19}, {1077, "小", 20}, {1078, "大", 21}};
        for (int value = 0; value < 3; ++value) {
            auto* radio = new QRadioButton(QString::fromUtf8(choices[value].text), led);
            identify(radio, choices[value].id, choices[value].help);
            radio->setChecked(s.dispLed == value);
            group->addButton(radio, value);
            ledRow->addWidget(radio);
        }
        ledRow->addStretch();
        connect(group, &QButtonGroup::idClicked, this, [this](int value) {
            settings().dispLed = static_cast<uint8_t>(value);
            changed();
        });
        layout->addWidget(led);
        layout->addStretch();
        return page;
    }

    QWidget* soundPage() {
        auto* page = new QWidget;
        Settings& s = settings();
        auto volume = [](int32_t v) { return std::to_string(v); };
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(slider(page, "PSG音量", 1011, 1012, 0, 16, s.psgVolume, 10, volume));
        layout->addWidget(slider(page, "BEEP音量", 1018, 1019, 0, 16, s.beepVolume, 12, volume));
        layout->addWidget(slider(page, "FDD音量", 1016, 1017, 0, 16, s.fddVolume, 11, volume));
        layout->addWidget(check(page, 1010, "サウンドを使用しない", s.noSound, 13));
        layout->addWidget(check(page, 1014, "BEEP音を出力しない", s.noBeep, 14));
        layout->addWidget(check(page, 1015, "FDD音を出力しない", s.noFdd, 15));
        layout->addWidget(check(page, 1020, "BEEP音の鳴らし方を変える", s.beepMode, 5));
        layout->addWidget(
            check(page, 1013, "起動時のサウンド初期化失敗を警告する", s.dsFailAlert, 16));
        layout->addStretch();
        return page;
    }

    QWidget* joystickPage() {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        for (int joystick = 0; joystick < 2; ++joystick) {
            const bool present = joysticks_ != nullptr && joysticks_->joystickAttached(joystick);
            auto* group = new QGroupBox(QStringLiteral("JoyStick%1").arg(joystick + 1), page);
            auto* grid = new QGridLayout(group);
            auto* name =
                new QLabel(present ? QString::fromStdString(joysticks_->joystickName(joystick))
                                   : QStringLiteral("接続されていません"),
                           group);
            identify(name, 1030 + joystick);
            grid->addWidget(name, 0, 0, 1, 4);
            for (int b = 0; b < 2; ++b) {
                auto* list = new QComboBox(group);
                identify(list, 1032 + 2 * joystick + b);
                grid->addWidget(new QLabel(QStringLiteral("Btn%1:").arg(b + 1), group), 1, 2 * b);
                grid->addWidget(list, 1, 2 * b + 1);
                if (!present) {
                    list->setEnabled(false);
                    continue;
                }
                const int buttons = joysticks_->buttonCount(joystick);
                list->addItem(QStringLiteral("なし"));
                for (int i = 0; i < buttons; ++i)
                    list->addItem(QString::fromStdString(joysticks_->buttonName(joystick, i)));
                int32_t& setting =
                    settings().joy[static_cast<size_t>(joystick)].button[static_cast<size_t>(b)];
                list->setCurrentIndex(joystick_button_list::indexOf(setting, buttons));
                int32_t* value = &setting;
                connect(list, &QComboBox::currentIndexChanged, this, [this, value](int index) {
                    if (index < 0) return;
                    *value = joystick_button_list::valueOf(index);
                    changed();
                });
            }
            auto* keys = new QPushButton(QStringLiteral("キー割付設定"), group);
            identify(keys, 1061 + joystick);
            keys->setAutoDefault(false);
            keys->setEnabled(present);
            grid->addWidget(keys, 2, 3);
            grid->setColumnStretch(1, 1);
            grid->setColumnStretch(3, 1);
            connect(keys, &QPushButton::clicked, this, [this, joystick] {
                // Only OK counts as a change; the dialog's own Cancel keeps
                // its changes, which the sheet's Cancel undoes.
                if (openJoystickKeyDialog(settings_, joysticks_, joystick, this)) changed();
            });
            layout->addWidget(group);
        }
        layout->addStretch();
        return page;
    }

    // The program's own keys: one row per command, the key it has now
    // (typed into the field; its clear button leaves the command without
    // a key) and a button giving it its key out of the box again. A key
    // another command has, or one the program keeps for other work, is
    // refused with a line saying why, and the field shows the key in force.
    QWidget* keysPage() {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(note(page, "Kivrel自身の操作キーを変えます。"
                                     "SMC-777のキー配列は変わりません"));
        auto* grid = new QGridLayout;
        const QString help =
            QStringLiteral("ここでキーを押すとこの操作のキーになります(Shift・Ctrl・Altとの"
                           "組み合わせも可)。×でキーなし、「既定」で初めのキーに戻ります");
        for (size_t row = 0; row < hostKeys_.size(); ++row) {
            const HostKeyCommand& command = hostKeys_[row];
            const int line = static_cast<int>(row);
            grid->addWidget(new QLabel(command.text, page), line, 0);
            auto* edit = new QKeySequenceEdit(page);
            edit->setObjectName(QString::fromStdString("key_" + command.name));
            edit->setClearButtonEnabled(true);
            edit->setToolTip(help);
            edit->setWhatsThis(help);
            edit->setKeySequence(hostKeyInForce(command, settings().hostKeys));
            grid->addWidget(edit, line, 1);
            auto* reset =
                new QPushButton(QStringLiteral("既定(%1)")
                                    .arg(command.defaultKeys.toString(QKeySequence::NativeText)),
                                page);
            reset->setObjectName(QString::fromStdString("defaultKey_" + command.name));
            reset->setAutoDefault(false);
            grid->addWidget(reset, line, 2);
            keyEdits_.push_back(edit);
            connect(edit, &QKeySequenceEdit::editingFinished, this, [this, row, edit] {
                const QKeySequence typed = edit->keySequence();
                assignKey(row, typed.isEmpty() ? QKeySequence() : QKeySequence(typed[0]));
            });
            // The clear button ends no editing: an empty field is "no key".
            connect(edit, &QKeySequenceEdit::keySequenceChanged, this,
                    [this, row](const QKeySequence& keys) {
                        if (keys.isEmpty()) assignKey(row, keys);
                    });
            connect(reset, &QPushButton::clicked, this,
                    [this, row] { assignKey(row, hostKeys_[row].defaultKeys); });
        }
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid);
        keyProblem_ = new QLabel(page);
        keyProblem_->setObjectName(QStringLiteral("keyProblem"));
        keyProblem_->setWordWrap(true);
        layout->addWidget(keyProblem_);
        layout->addStretch();
        return page;
    }

    void assignKey(size_t row, const QKeySequence& keys) {
        const HostKeyCommand& command = hostKeys_[row];
        std::map<std::string, std::string>& userKeys = settings().hostKeys;
        const QString problem = keyProblem(row, keys);
        keyProblem_->setText(problem);
        if (problem.isEmpty()) {
            if (keys == command.defaultKeys)
                userKeys.erase(command.name);
            else
                userKeys[command.name] = hostKeyText(keys);
            changed();
        }
        // The field shows the key in force: the new one, or the old one again.
        const QKeySequence inForce = hostKeyInForce(command, userKeys);
        if (keyEdits_[row]->keySequence() != inForce) keyEdits_[row]->setKeySequence(inForce);
    }

    // Why a command cannot have a key; empty when it can.
    QString keyProblem(size_t row, const QKeySequence& keys) {
        if (keys.isEmpty()) return {};
        const QString text = keys.toString(QKeySequence::NativeText);
        if (reservedHostKey(keys[0]))
            return QStringLiteral("%1 はKivrelが別の働きに使うキーです").arg(text);
        for (size_t other = 0; other < hostKeys_.size(); ++other)
            if (other != row && hostKeyInForce(hostKeys_[other], settings().hostKeys) == keys)
                return QStringLiteral("%1 は「%2」のキーです").arg(text, hostKeys_[other].text);
        return {};
    }

    Settings& settings_;
    JoystickNames* joysticks_;
    std::vector<HostKeyCommand> hostKeys_;
    std::vector<QKeySequenceEdit*> keyEdits_;
    QLabel* keyProblem_ = nullptr;
    SettingsEdit edit_;
    QPushButton* apply_ = nullptr;
    bool applied_ = false;
    bool accepted_ = false;
};

SettingsSheet::SettingsSheet(Settings& settings, QWidget* parent, JoystickNames* joysticks,
                             std::vector<HostKeyCommand> hostKeys)
    : dialog_(new SettingsDialog(settings, parent, joysticks, std::move(hostKeys))) {}

SettingsSheet::~SettingsSheet() {
    delete dialog_.data();
}

bool SettingsSheet::exec() {
    if (dialog_ == nullptr) return false;
    const bool ok = dialog_->exec() == QDialog::Accepted;
    return ok || dialog_->applied();
}

bool SettingsSheet::accepted() const {
    return dialog_ != nullptr && dialog_->accepted();
}

QDialog* SettingsSheet::dialog() const {
    return dialog_.data();
}

} // namespace kivrel::app
